// Exporting a grid: the save dialog as a user meets it, every format read back by a reader
// that shares no code with ours, and the failures a user can run into.
#include "common/memtable.h"
#include "grid/datagrid.h"
#include "grid/gridexport.h"
#include "support/modalanswers.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Reads an exported file and prints its rows as JSON: a list of rows of cells, titles
// first. Numbers stay numbers where the format has them (xls, xlsx).
const char *const Reader = R"(
import csv, io, json, subprocess, sys
from html.parser import HTMLParser
path, kind = sys.argv[1], sys.argv[2]
rows = []
if kind == 'csv':
    with open(path, encoding='utf-8-sig', newline='') as f:
        rows = [row for row in csv.reader(f)]
elif kind == 'txt':
    with open(path, encoding='utf-8-sig', newline='') as f:
        rows = [line.split('\t') for line in f.read().split('\r\n') if line]
elif kind in ('htm', 'rtf'):
    # The RTF converter writes a cell's first characters just before its <td>: text between
    # cells belongs to the next cell.
    class Cells(HTMLParser):
        def __init__(self):
            super().__init__(); self.rows = []; self.cell = None; self.pending = ''
        def handle_starttag(self, tag, attrs):
            if tag == 'tr': self.rows.append([]); self.pending = ''
            if tag in ('td', 'th'):
                self.cell = self.pending if self.pending.strip() else ''; self.pending = ''
        def handle_endtag(self, tag):
            if tag in ('td', 'th'): self.rows[-1].append(self.cell.strip('\n')); self.cell = None
        def handle_data(self, data):
            if self.cell is not None: self.cell += data
            else: self.pending += data
    parser = Cells()
    if kind == 'rtf':  # Debian's RTF converter turns the document into HTML
        parser.feed(subprocess.run(['unrtf', '--html', path], capture_output=True,
                                   check=True).stdout.decode('utf-8'))
    else:
        with open(path, encoding='utf-8') as f: parser.feed(f.read())
    rows = parser.rows
elif kind == 'xls':
    import xlrd
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    rows = [[None if c.ctype == xlrd.XL_CELL_EMPTY else c.value for c in sheet.row(r)]
            for r in range(sheet.nrows)]
elif kind == 'xlsx':
    import openpyxl
    sheet = openpyxl.load_workbook(path).worksheets[0]
    rows = [list(r) for r in sheet.iter_rows(values_only=True)]
print(json.dumps(rows))
)";

// Runs the reader with python3 from /usr/bin if it is there, otherwise python3 found through PATH,
// and waits up to a minute. On a timeout or a non-zero exit it prints the reader's error output
// and returns an empty array; output that is not a JSON array also gives an empty one.
QJsonArray readExport(const QString &file, const QString &kind)
{
    QString python = QStandardPaths::findExecutable(u"python3"_s, {u"/usr/bin"_s});
    if (python.isEmpty())
        python = u"python3"_s;
    QProcess process;
    // With -c, the script runs from its text, and the file and kind become sys.argv[1] and
    // sys.argv[2].
    process.start(python, {u"-c"_s, QString::fromUtf8(Reader), file, kind});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning().noquote() << process.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
}

// A goods list as a page shows it: Chinese texts, a quote and a comma, an empty cell,
// numbers, a hidden column that must not be exported.
struct Goods
{
    TMemTable table;
    TDataGrid grid;
    // The id field is hidden by its definition and goodsnote by the false flag in setColumns,
    // which leaves four exported columns. Row 2 has no price and no note, and row 3's name holds
    // markup characters that must come back as text.
    Goods()
    {
        table.setFieldDefs(
            {{.name = u"id"_s, .kind = TFieldKind::Text, .size = 36, .visible = false},
             {.name = u"goodsno"_s, .kind = TFieldKind::Text, .size = 20},
             {.name = u"goodsname"_s, .kind = TFieldKind::Text, .size = 50},
             {.name = u"goodsnum"_s, .kind = TFieldKind::Float},
             {.name = u"goodspriceout"_s, .kind = TFieldKind::Currency},
             {.name = u"goodsnote"_s, .kind = TFieldKind::Memo}});
        table.appendRecord({u"A1"_s, u"001"_s, u"红茶 \"特级\", 500克"_s, 12, 35.5, u"备注"_s});
        table.appendRecord({u"A2"_s, u"002"_s, u"绿茶"_s, 0.5, QVariant(), QVariant()});
        table.appendRecord({u"A3"_s, u"003"_s, u"<b>&乌龙</b>"_s, 1234567.25, 9.99, u"x"_s});
        grid.setTable(&table);
        grid.setReadOnly(true);
        grid.setColumns({{u"goodsno"_s, u"编号"_s, 60},
                         {u"goodsname"_s, u"品名"_s, 150},
                         {u"goodsnum"_s, u"库存"_s, 60},
                         {u"goodspriceout"_s, u"售价"_s, 60},
                         {u"goodsnote"_s, u"备注"_s, 60, false}});
    }
};

// The titles, then each row as text. Money shows two decimals (35.50), other numbers appear as
// stored (12, 0.5), and the missing price is an empty string.
const QList<QStringList> ExpectedTexts{
    {u"编号"_s, u"品名"_s, u"库存"_s, u"售价"_s},
    {u"001"_s, u"红茶 \"特级\", 500克"_s, u"12"_s, u"35.50"_s},
    {u"002"_s, u"绿茶"_s, u"0.5"_s, QString()},
    {u"003"_s, u"<b>&乌龙</b>"_s, u"1234567.25"_s, u"9.99"_s},
};

// Returns /proc when running as root and an empty string otherwise; the caller then makes a
// read-only folder of its own.
QString tempFolderNoOneCanWrite()
{
    // root may write anywhere a permission forbids; nobody can create files in /proc
    return geteuid() == 0 ? u"/proc"_s : QString();
}

} // namespace

class TestGridExport : public QObject
{
    Q_OBJECT

private slots:
    void dialogStartsInTheDocumentsFolder();
    void filtersAndFileNames_data();
    void filtersAndFileNames();
    void everyFormatReadsBack_data();
    void everyFormatReadsBack();
    void selectedRowsOnly();
    void dialogAsAUserMeetsIt();
    void failuresAreShownAndChangeNothing();

private:
    // One folder for the whole run, deleted with the test object. Files written by one test stay
    // there for later ones.
    QTemporaryDir m_folder;
};

void TestGridExport::filtersAndFileNames_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("written");
    // The format's extension is added unless the name already ends with it in any case. So
    // report.txt becomes report.txt.csv, REPORT.CSV stays, mycsv gets .csv, and a.xls is not taken
    // for .xlsx.
    QTest::newRow("csv after txt")
        << u"report.txt"_s << int(TExportFormat::Csv) << u"report.txt.csv"_s;
    QTest::newRow("upper case kept")
        << u"REPORT.CSV"_s << int(TExportFormat::Csv) << u"REPORT.CSV"_s;
    QTest::newRow("no extension") << u"商品列表"_s << int(TExportFormat::Xls) << u"商品列表.xls"_s;
    QTest::newRow("letters without dot") << u"mycsv"_s << int(TExportFormat::Csv) << u"mycsv.csv"_s;
    QTest::newRow("xls is not xlsx") << u"a.xls"_s << int(TExportFormat::Xlsx) << u"a.xls.xlsx"_s;
    QTest::newRow("htm") << u"a.Htm"_s << int(TExportFormat::Htm) << u"a.Htm"_s;
}

void TestGridExport::filtersAndFileNames()
{
    QFETCH(QString, chosen);
    QFETCH(int, format);
    QFETCH(QString, written);
    QCOMPARE(ExportFileName(chosen, TExportFormat(format)), written);
    // the five formats in the order and with the texts users know, then .xlsx
    const QStringList filters = ExportFilters();
    QCOMPARE(filters.mid(0, 5).join(u'|'),
             u"Excel表格(*.XLS)|HTML文档(*.HTM)|RTF格式(*.RTF)|纯文本文件(*.TXT)|"
             "逗号分隔文本格式(*.CSV)"_s);
    // Filters map to formats by position: the first filter gives format 1, and each later one
    // gives the next number.
    for (int index = 0; index < filters.size(); ++index)
        QCOMPARE(int(ExportFormatOfFilter(filters[index])), index + 1);
}

void TestGridExport::everyFormatReadsBack_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("xls") << int(TExportFormat::Xls);
    QTest::newRow("htm") << int(TExportFormat::Htm);
    QTest::newRow("rtf") << int(TExportFormat::Rtf);
    QTest::newRow("txt") << int(TExportFormat::Txt);
    QTest::newRow("csv") << int(TExportFormat::Csv);
    QTest::newRow("xlsx") << int(TExportFormat::Xlsx);
}

void TestGridExport::everyFormatReadsBack()
{
    QFETCH(int, format);
    const auto kind = TExportFormat(format);
    Goods goods;
    // htm and rtf carry this footer as an extra last row; the other formats leave it out. The
    // stock sum is 12 + 0.5 + 1234567.25 = 1234579.75.
    goods.grid.setFooterText(u"goodsno"_s, u"合计"_s);
    goods.grid.setFooterSum(u"goodsnum"_s);
    const QString extension = ExportExtension(kind);
    const QString file = m_folder.filePath(u"商品列表."_s + extension);
    QString error;
    QVERIFY2(ExportGridToFile(goods.grid, u"商品列表"_s, file, kind, &error), qPrintable(error));
    // The file's extension doubles as the reader's kind.
    const QJsonArray rows = readExport(file, extension);
    QVERIFY(!rows.isEmpty());

    const bool spreadsheet = kind == TExportFormat::Xls || kind == TExportFormat::Xlsx;
    const bool withFooter = kind == TExportFormat::Htm || kind == TExportFormat::Rtf;
    QCOMPARE(rows.size(), ExpectedTexts.size() + (withFooter ? 1 : 0));
    for (qsizetype r = 0; r < ExpectedTexts.size(); ++r) {
        const QJsonArray cells = rows[r].toArray();
        QCOMPARE(cells.size(), 4);
        for (qsizetype c = 0; c < 4; ++c) {
            const QString expected = ExpectedTexts[r][c];
            // r > 0 skips the title row; c >= 2 are 库存 and 售价. Spreadsheets read these back as
            // numbers, with the missing price as an empty cell.
            if (spreadsheet && r > 0 && c >= 2) { // numbers stay numbers
                if (expected.isEmpty())
                    QVERIFY(cells[c].isNull());
                else
                    QCOMPARE(cells[c].toDouble(), expected.toDouble());
                continue;
            }
            QCOMPARE(cells[c].toString(), expected);
        }
    }
    if (withFooter) {
        QCOMPARE(rows.last()[0].toString(), u"合计"_s);
        QCOMPARE(rows.last()[2].toString(), u"1234579.75"_s);
    }
}

void TestGridExport::selectedRowsOnly()
{
    Goods goods;
    // A fourth row, so a full export gives a title plus four rows, five in all.
    goods.table.appendRecord({u"A4"_s, u"004"_s, u"普洱"_s, 1, 1});
    goods.grid.selectRow(0);
    const QString file = m_folder.filePath(u"one.csv"_s);
    // one row selected is only where the cursor stands: every row
    QVERIFY(ExportGridToFile(goods.grid, {}, file, TExportFormat::Csv));
    QCOMPARE(readExport(file, u"csv"_s).size(), 5);
    // rows chosen with the control key: those rows, in grid order
    goods.grid.selectionModel()->select(goods.grid.model()->index(3, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(ExportGridToFile(goods.grid, {}, file, TExportFormat::Csv));
    const QJsonArray rows = readExport(file, u"csv"_s);
    // The title and the two chosen rows, 001 and 004, in grid order.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1][0].toString(), u"001"_s);
    QCOMPARE(rows[2][0].toString(), u"004"_s);
}

// Before any export the save dialog opens in the documents folder, never the program's.
void TestGridExport::dialogStartsInTheDocumentsFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The expected start is the documents location if it exists, and the home folder otherwise.
    if (documents.isEmpty() || !QDir(documents).exists())
        documents = QDir::homePath();
    QCOMPARE(ExportStartFolder(), documents);
    Goods goods;
    ModalAnswers answers;
    QString opened;
    // Handles the next modal dialog: it reads the folder the file dialog opened in, then cancels,
    // so ExportGrid returns false.
    answers.driveNext([&](QDialog &dialog) {
        opened = static_cast<QFileDialog &>(dialog).directory().absolutePath();
        dialog.reject();
    });
    QVERIFY(!ExportGrid(goods.grid, u"列表"_s));
    QCOMPARE(QDir(opened), QDir(documents));
}

void TestGridExport::dialogAsAUserMeetsIt()
{
    Goods goods;
    ModalAnswers answers;
    QString proposed;
    // The dialog proposes the title as the file name in the given folder. Choosing the CSV type
    // and typing report.txt writes report.txt.csv, as ExportFileName does.
    answers.driveNext([&](QDialog &dialog) {
        auto &files = static_cast<QFileDialog &>(dialog);
        proposed = files.selectedFiles().value(0);
        auto *types = files.findChild<QComboBox *>(u"fileTypeCombo"_s);
        auto *name = files.findChild<QLineEdit *>(u"fileNameEdit"_s);
        QVERIFY(types && name);
        types->setCurrentIndex(4); // 逗号分隔文本格式(*.CSV)
        name->selectAll();
        TypeText(name, u"report.txt"_s);
        QTest::keyClick(name, Qt::Key_Return);
    });
    QVERIFY(ExportGrid(goods.grid, u"列表"_s, m_folder.path()));
    QCOMPARE(proposed, m_folder.filePath(u"列表"_s));
    QVERIFY(QFile::exists(m_folder.filePath(u"report.txt.csv"_s)));
    // the person is told where the file went
    QCOMPARE(answers.boxes().size(), 1);
    QCOMPARE(answers.boxes().constFirst().caption, u"提示"_s);
    QCOMPARE(answers.boxes().constFirst().text,
             u"已导出到 "_s + QDir::toNativeSeparators(m_folder.filePath(u"report.txt.csv"_s)));
    QCOMPARE(answers.boxes().constFirst().icon, QMessageBox::Information);
    // the next export opens where this one went
    QCOMPARE(QDir(ExportStartFolder()), QDir(m_folder.path()));

    answers.driveNext([&](QDialog &dialog) { // no title: 未命名; cancelled
        proposed = static_cast<QFileDialog &>(dialog).selectedFiles().value(0);
        dialog.reject();
    });
    QVERIFY(!ExportGrid(goods.grid, {}));
    QCOMPARE(QFileInfo(proposed), QFileInfo(m_folder.filePath(u"未命名"_s)));
    // Cancelling shows no box; the only one is still the box from the first export.
    QCOMPARE(answers.boxes().size(), 1);

    // the same name again: asked about the file that would be replaced
    const QString existing = m_folder.filePath(u"report.txt.csv"_s);
    const auto chooseReport = [](QDialog &dialog) {
        auto &files = static_cast<QFileDialog &>(dialog);
        files.selectNameFilter(ExportFilters().at(4));
        files.selectFile(u"report.txt"_s);
        dialog.accept();
    };
    // Truncated to 0 bytes so that a real replacement shows up as a size above 0.
    QFile::resize(existing, 0);
    answers.driveNext(chooseReport);
    answers.answerNext(QMessageBox::No); // back to the dialog, which is then cancelled
    answers.driveNext([](QDialog &dialog) { dialog.reject(); });
    QVERIFY(!ExportGrid(goods.grid, u"列表"_s, m_folder.path()));
    // The second box is the replace question. Answering No left the file at 0 bytes.
    QCOMPARE(answers.boxes().size(), 2);
    QCOMPARE(answers.boxes().at(1).text, u"report.txt.csv 已存在。\n要替换它吗？"_s);
    QCOMPARE(QFileInfo(existing).size(), 0);
    answers.driveNext(chooseReport);
    answers.answerNext(QMessageBox::Yes);
    QVERIFY(ExportGrid(goods.grid, u"列表"_s, m_folder.path()));
    QVERIFY(QFileInfo(existing).size() > 0);
}

void TestGridExport::failuresAreShownAndChangeNothing()
{
    Goods goods;
    // "held by another program": on this system no program can lock a file against
    // writing, so the target is something nobody can replace: a folder of that name
    const QString held = m_folder.filePath(u"held.xls"_s);
    QVERIFY(QDir().mkpath(held + u"/inside"_s));
    QString unwritable = tempFolderNoOneCanWrite();
    if (unwritable.isEmpty()) {
        unwritable = m_folder.filePath(u"locked"_s);
        QVERIFY(QDir().mkpath(unwritable));
        // Only the owner may read and enter, so no file can be created inside unless the process
        // runs as root.
        QFile::setPermissions(unwritable, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // held gets .xls from the first filter and so names the existing folder held.xls. The second
    // target lies in a folder no one can write to. Each export should fail with one warning and
    // create nothing.
    const QList<QString> targets{m_folder.filePath(u"held"_s), unwritable + u"/商品列表"_s};
    for (const QString &target : targets) {
        // A fresh ModalAnswers for each target, so each expects exactly one box.
        ModalAnswers answers;
        answers.driveNext([&](QDialog &dialog) {
            auto &files = static_cast<QFileDialog &>(dialog);
            files.selectNameFilter(ExportFilters().constFirst());
            files.selectFile(target);
            dialog.accept(); // QFileDialog::accept, as the save button does
        });
        QVERIFY(!ExportGrid(goods.grid, u"商品列表"_s, m_folder.path()));
        QCOMPARE(answers.boxes().size(), 1);
        const ShownBox &box = answers.boxes().constFirst();
        QCOMPARE(box.caption, u"注意"_s);
        QCOMPARE(box.text, u"保存文件发生异常,请检查是否有重名文件并且该文件没有被打开!"_s);
        QCOMPARE(box.icon, QMessageBox::Warning);
    }
    QVERIFY(QFileInfo(held).isDir() && QFileInfo::exists(held + u"/inside"_s));
    QVERIFY(!QFileInfo::exists(unwritable + u"/商品列表.xls"_s));
}

QTEST_MAIN(TestGridExport)
#include "tst_gridexport.moc"
