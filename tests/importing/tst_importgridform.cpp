// The import dialog "导入管理" driven as a user would: workbooks written by an independent
// library, typing, the clipboard, the template read back by that library.
#include "common/memtable.h"
#include "grid/datagrid.h"
#include "importing/importgridform.h"
#include "importing/importrowwriter.h"
#include "importing/importtemplate.h"
#include "support/modalanswers.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The goods list's columns as its grid shows them.
QList<TImportColumn> GoodsGridColumns()
{
    // Sixteen entries in grid order: IsSel, fourteen named fields and one entry with no field.
    // goodsmaterial is marked false as its third member. Only the entries whose field also appears
    // in GoodsFields reach the import grid. That makes eleven here, so goodspy and goodscolor fall
    // out as well.
    return {{u"IsSel"_s, u"选"_s},
            {u"goodsno"_s, u"编号"_s},
            {u"goodsname"_s, u"品名"_s},
            {u"goodsspeci"_s, u"规格"_s},
            {u"goodsunit"_s, u"单位"_s},
            {u"goodsnum"_s, u"库存"_s},
            {u"goodspricein"_s, u"进价"_s},
            {u"goodspriceout"_s, u"售价"_s},
            {u"goodstype"_s, u"分类"_s},
            {u"goodsbarcode"_s, u"条码"_s},
            {u"goodspy"_s, u"拼音码"_s},
            {u"goodscolor"_s, u"颜色"_s},
            {u"goodsmodal"_s, u"型号"_s},
            {u"goodsplace"_s, u"产地"_s},
            {u"goodsmaterial"_s, u"材质"_s, false},
            {QString(), u"无字段"_s}};
}

// The fields the list imports, comma separated, in an order of their own. The import grid's column
// order follows the grid columns, not this string.
const QString GoodsFields =
    u"goodsno, goodsname, goodsspeci, goodsnum, goodspricein, goodspriceout, goodsunit, "
    "goodsmodal, goodsplace, goodstype, goodsbarcode "_s;

// Records what the list would have written.
class RecordingWriter : public TImportRowWriter
{
public:
    void WriteImportRows(TMemTable &rows, TImportDone done) override
    {
        // Every call records the rows first. Only the delivery of the outcome depends on deferred.
        const TImportOutcome outcome = write(rows);
        if (deferred)
            pending = std::move(done); // the service has not answered yet
        else
            done(outcome);
    }

    TImportOutcome write(TMemTable &rows)
    {
        // calls counts every write. written is cleared so it holds only the rows of the latest
        // write.
        ++calls;
        written.clear();
        // The loop walks the table as it is handed over, from first to eof. Each row is recorded
        // as a map from field name to cell text.
        for (rows.first(); !rows.eof(); rows.next()) {
            QVariantMap row;
            for (int f = 0; f < rows.fieldCount(); ++f)
                row.insert(rows.fieldDef(f).name, rows.text(f));
            written << row;
        }
        // A set refusal makes the outcome not saved with zero rows written, carrying the refusal
        // text as its message.
        if (!refusal.isEmpty())
            return {false, 0, refusal};
        return {true, int(written.size()), {}};
    }

    int calls = 0;
    QList<QVariantMap> written;
    QString refusal;
    bool deferred = false;
    TImportDone pending;
};

QString Workbook(const QString &name)
{
    // QUELMOR_TEST_WORKBOOKS is a string macro, so the folder and "/" join at compile time and
    // only name is added at run time.
    return QStringLiteral(QUELMOR_TEST_WORKBOOKS "/") + name;
}

// A copy of a test workbook in a folder of its own (the dialog puts its working copy
// beside the file).
QString CopyOf(const QTemporaryDir &dir, const QString &name)
{
    const QString target = dir.filePath(name);
    // QFile::copy does not overwrite an existing file. Several tests copy the same workbook into
    // the shared m_dir, so without the removal a later copy would fail and leave the earlier file
    // in place.
    QFile::remove(target);
    QFile::copy(Workbook(name), target);
    return target;
}

QStringList Column(TMemTable &table, const QString &field, int rows)
{
    QStringList values;
    // Values are read by row index, so blank rows and rows with no posting come back as empty
    // strings.
    for (int row = 0; row < rows; ++row)
        values << table.text(row, table.fieldIndex(field));
    return values;
}

// Reads a workbook with openpyxl (.xlsx) or xlrd (.xls): {"sheets": [...], "first": [cells
// of the first row of "Grid"]}.
QJsonObject ReadIndependently(const QString &file)
{
    // The workbook is read by Python with openpyxl or xlrd, not by the program's own reader.
    QProcess python;
    // the script reads as Python: one line of it a line here
    // clang-format off
    python.start(QStringLiteral(QUELMOR_SYSTEM_PYTHON),
                 {u"-c"_s,
                  u"import json,sys\n"
                  "if sys.argv[1].endswith('.xls'):\n"
                  "  import xlrd\n"
                  "  b=xlrd.open_workbook(sys.argv[1])\n"
                  "  print(json.dumps({'sheets':b.sheet_names(),'first':b.sheet_by_name('Grid').row_values(0)}))\n"
                  "else:\n"
                  "  import openpyxl\n"
                  "  b=openpyxl.load_workbook(sys.argv[1])\n"
                  "  s=b['Grid']\n"
                  "  print(json.dumps({'sheets':b.sheetnames,'first':[c.value for c in next(s.iter_rows())]}))"_s,
                  file});
    // clang-format on
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {{u"error"_s, QString::fromUtf8(python.readAllStandardError())}};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

class TestImportGridForm : public QObject
{
    Q_OBJECT

private:
    // Both members live as long as the test object. init resets m_writer before each test function
    // and each data row. m_dir keeps every workbook copy for the whole run.
    RecordingWriter m_writer;
    QTemporaryDir m_dir;

    TImportSource GoodsSource(const QList<TImportColumn> &columns = GoodsGridColumns())
    {
        // The form is handed the writer's address, so what it saves lands in m_writer.
        return {columns, u"goodsinfo"_s, GoodsFields, &m_writer};
    }

private slots:
    // Assigning a fresh writer clears calls, written, refusal, deferred and pending between tests.
    void init() { m_writer = RecordingWriter(); }

    void gridMirrorsTheListsImportColumns()
    {
        TImportGridForm form(GoodsSource());
        QCOMPARE(form.windowTitle(), u"导入管理"_s);
        QAbstractItemModel *model = form.grid()->model();
        QStringList titles;
        for (int c = 0; c < model->columnCount(); ++c)
            titles << model->headerData(c, Qt::Horizontal).toString();
        // grid order, only fields of the list, IsSel and hidden or unnamed columns left out
        QCOMPARE(titles,
                 (QStringList{u"编号"_s, u"品名"_s, u"规格"_s, u"单位"_s, u"库存"_s, u"进价"_s,
                              u"售价"_s, u"分类"_s, u"条码"_s, u"型号"_s, u"产地"_s}));
        // The grid starts with 1001 blank rows, and none of them counts as posted until it holds
        // data.
        QCOMPARE(model->rowCount(), 1001);
        // IsPost is a field of the table but is not shown as a grid column.
        QCOMPARE(form.table().fieldDef(form.table().fieldIndex(u"IsPost")).visible, false);
        QCOMPARE(ImportTable::PostedRowCount(form.table()), 0);
        // Column 0 is 编号, the first of the eleven shown columns.
        QCOMPARE(form.grid()->columnWidth(0), 80);

        const QStringList menu = [&] {
            QStringList texts;
            for (QAction *action : form.gridMenu()->actions())
                texts << action->text();
            return texts;
        }();
        // The grid's context menu offers exactly these three actions, in this order.
        QCOMPARE(menu, (QStringList{u"清除数据"_s, u"粘贴全部"_s, u"全部复制"_s}));
    }

    void aListShowingThreeColumnsImportsThreeFields()
    {
        // Only the three given columns become grid columns, even though goods.xlsx has more.
        TImportGridForm form(GoodsSource({{u"goodsno"_s, u"编号"_s},
                                          {u"goodsname"_s, u"品名"_s},
                                          {u"goodspricein"_s, u"进价"_s}}));
        QCOMPARE(form.grid()->model()->columnCount(), 3);

        // ModalAnswers collects the texts of the message boxes shown, so the read can be checked
        // by what it says.
        ModalAnswers answers;
        form.ReadWorkbookFile(CopyOf(m_dir, u"goods.xlsx"_s));
        QCOMPARE(answers.texts(), QStringList{u"读取EXCEL数据完毕!"_s});
        // Prices keep the workbook's digits: 2.1 gets no trailing zero and 12.34567 is not
        // rounded.
        QCOMPARE(Column(form.table(), u"goodspricein"_s, 3),
                 (QStringList{u"1.85"_s, u"2.1"_s, u"12.34567"_s}));
    }

    void readsWorkbooksAndSaves_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << u"goods.xlsx"_s;
        QTest::newRow("xls") << u"goods.xls"_s;
    }

    void readsWorkbooksAndSaves()
    {
        QFETCH(QString, file);
        TImportGridForm form(GoodsSource());
        const QString path = CopyOf(m_dir, file);
        // The file's bytes are taken before reading, so the comparison after reading proves the
        // workbook was not written to.
        const QByteArray before = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();

        ModalAnswers answers;
        form.ReadWorkbookFile(path);
        QCOMPARE(answers.texts(), QStringList{u"读取EXCEL数据完毕!"_s});
        QCOMPARE(ImportTable::PostedRowCount(form.table()), 3);
        // Names keep their quotes and their line break.
        QCOMPARE(Column(form.table(), u"goodsname"_s, 3),
                 (QStringList{u"可口可乐"_s, u"雪碧 \"柠檬\""_s, u"康师傅红烧牛肉面\n五连包"_s}));
        // The thirteen-digit barcode comes through as digits, not in exponent form.
        QCOMPARE(Column(form.table(), u"goodsbarcode"_s, 1), QStringList{u"6901234567890"_s});
        QCOMPARE(Column(form.table(), u"goodsnum"_s, 3), (QStringList{u"24"_s, u"0"_s, u"10.5"_s}));
        // the working copy is gone and the workbook itself untouched
        QCOMPARE(QDir(m_dir.path()).entryList({u"*.tmp.*"_s}, QDir::Files), QStringList());
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);

        // Clearing leaves only the save's message to compare.
        answers.clear();
        form.show();
        QTest::mouseClick(form.findChild<QPushButton *>(u"btnSave"_s), Qt::LeftButton);
        QCOMPARE(m_writer.calls, 1);
        QCOMPARE(m_writer.written.size(), 3);
        // The code keeps its leading zeros, so it travels as text.
        QCOMPARE(m_writer.written[1].value(u"goodsno"_s).toString(), u"000002"_s);
        QCOMPARE(answers.texts(), QStringList{u"成功保存了3条EXCEL数据到数据库!"_s});
        // A save the writer reports as saved accepts the dialog.
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    // A title row with some of the import fields fills those; a second workbook chosen in the
    // same window takes the place of the first one's rows.
    void aSecondWorkbookReplacesTheFirst()
    {
        TImportGridForm form(GoodsSource());
        ModalAnswers answers;
        form.ReadWorkbookFile(CopyOf(m_dir, u"goods.xlsx"_s));
        // goods-gbk.csv is read in the same form after goods.xlsx.
        form.ReadWorkbookFile(CopyOf(m_dir, u"goods-gbk.csv"_s));
        // The CSV has two rows. The third goodsname is empty, so none of goods.xlsx's three rows
        // is left.
        QCOMPARE(ImportTable::PostedRowCount(form.table()), 2);
        QCOMPARE(Column(form.table(), u"goodsname"_s, 3),
                 (QStringList{u"可乐, 大瓶"_s, u"他说\"好\"\n第二行"_s, QString()}));
        // The CSV's titles do not include 规格, so that column stays empty.
        QCOMPARE(Column(form.table(), u"goodsspeci"_s, 2), (QStringList{{}, {}}));
        QCOMPARE(Column(form.table(), u"goodspricein"_s, 2), (QStringList{u"2.5"_s, u"3"_s}));
        // Replacing the rows keeps the table at its 1001 rows.
        QCOMPARE(form.table().rowCount(), 1001);

        form.show();
        QTest::mouseClick(form.findChild<QPushButton *>(u"btnSave"_s), Qt::LeftButton);
        // Only the two CSV rows are written.
        QCOMPARE(m_writer.written.size(), 2);
    }

    // The working copy is made among the program's temporary files: a file of the person's
    // named as a copy beside the workbook would be is left alone.
    void aFileNamedLikeACopyIsKept()
    {
        // A folder of its own, so the final listing holds just these two files.
        QTemporaryDir dir;
        const QString workbook = dir.filePath(u"goods200.xlsx"_s);
        QVERIFY(QFile::copy(Workbook(u"goods.xlsx"_s), workbook));
        QFile own(dir.filePath(u"goods200.tmp.xlsx"_s));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("the person's own file");
        own.close();

        TImportGridForm form(GoodsSource());
        ModalAnswers answers;
        form.ReadWorkbookFile(workbook);
        QCOMPARE(answers.texts(), QStringList{u"读取EXCEL数据完毕!"_s});
        QVERIFY(own.open(QIODevice::ReadOnly));
        QCOMPARE(own.readAll(), QByteArray("the person's own file"));
        // Reading the workbook leaves no new file beside it and does not touch the person's file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 (QStringList{u"goods200.tmp.xlsx"_s, u"goods200.xlsx"_s}));
    }

    // Formulas stored without their results read as empty, and the message names the cells.
    void formulasWithoutResultsAreNamed()
    {
        TImportGridForm form(GoodsSource());
        ModalAnswers answers;
        form.ReadWorkbookFile(CopyOf(m_dir, u"formulas.xlsx"_s));
        // In formulas.xlsx, C2 is goodspricein and D3 is goodspriceout. Sheet row 1 holds the
        // titles, so C2 is table row 0 and D3 is table row 1, matching the empty cells checked
        // below.
        QCOMPARE(answers.texts(),
                 QStringList{u"读取EXCEL数据完毕!\n以下单元格是没有保存计算结果的公式，读作空值，"
                             "请在EXCEL中计算并保存后再导入，或在表格中填写：C2、D3"_s});
        QCOMPARE(Column(form.table(), u"goodspricein"_s, 2), (QStringList{{}, u"2"_s}));
        QCOMPARE(Column(form.table(), u"goodspriceout"_s, 2), (QStringList{u"5"_s, {}}));
    }

    // Five-digit row numbers fit in the row number column.
    void rowNumbersFitTheirDigits()
    {
        TImportGridForm form(GoodsSource());
        // The form is shown and exposed so the vertical header has a real width to measure.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ModalAnswers answers;
        form.ReadWorkbookFile(CopyOf(m_dir, u"rows-10000.xlsx"_s));
        // Events are processed so the header can widen after 10000 rows arrive.
        QCoreApplication::processEvents();
        QHeaderView *numbers = form.grid()->verticalHeader();
        // The header must be wider than the text "10000" plus 4 pixels. On failure the message
        // prints the width it has.
        QVERIFY2(numbers->width() > numbers->fontMetrics().horizontalAdvance(u"10000"_s) + 4,
                 qPrintable(QString::number(numbers->width())));
    }

    // The outcome comes when the service has answered; meanwhile the window stays, and then
    // says what was saved and what was not.
    void theOutcomeWaitsForTheService()
    {
        // While deferred is set, the writer keeps the form's callback in pending instead of
        // answering.
        m_writer.deferred = true;
        TImportGridForm form(GoodsSource());
        form.show();
        ModalAnswers answers;
        form.ReadWorkbookFile(CopyOf(m_dir, u"goods.xlsx"_s));
        answers.clear();
        auto *close = form.findChild<QPushButton *>(u"btnClose"_s);
        QTest::mouseClick(form.findChild<QPushButton *>(u"btnSave"_s), Qt::LeftButton);
        QCOMPARE(m_writer.calls, 1);
        // While the service has not answered, Close is disabled and Escape does not close the
        // window. No message is shown either.
        QVERIFY(!close->isEnabled());
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QCOMPARE(answers.texts(), QStringList());

        // Answering with 2 written, the service's message and 0 waiting. The box joins the success
        // line and that message with a line break.
        m_writer.pending({true, 2, u"服务器没有保存其余1条数据：字段[goodspricein]超出范围"_s, 0});
        QCOMPARE(answers.texts(),
                 QStringList{u"成功保存了2条EXCEL数据到数据库!\n"
                             "服务器没有保存其余1条数据：字段[goodspricein]超出范围"_s});
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(close->isEnabled());
    }

    // Rows kept here for the next synchronisation are counted as such, not as saved.
    void rowsLeftWaitingAreCountedApart()
    {
        m_writer.deferred = true;
        TImportGridForm form(GoodsSource());
        form.show();
        ModalAnswers answers;
        form.ReadWorkbookFile(CopyOf(m_dir, u"goods.xlsx"_s));
        answers.clear();
        QTest::mouseClick(form.findChild<QPushButton *>(u"btnSave"_s), Qt::LeftButton);
        // With 0 written and 3 waiting, only the waiting line is shown, and no success line.
        m_writer.pending({true, 0, {}, 3});
        QCOMPARE(answers.texts(),
                 QStringList{u"3条数据已保存在本机，还没有上传到服务器，下次同步时上传。"_s});
    }

    void saveOnAnUntouchedGridAsksForData()
    {
        TImportGridForm form(GoodsSource());
        form.show();
        ModalAnswers answers;
        // Nothing is posted, so the form asks for data and never calls the writer.
        QTest::mouseClick(form.findChild<QPushButton *>(u"btnSave"_s), Qt::LeftButton);
        QCOMPARE(answers.texts(), QStringList{u"请输入数据！"_s});
        QCOMPARE(m_writer.calls, 0);
        QVERIFY(form.isVisible());
    }

    void threeTypedRowsAreThree()
    {
        TImportGridForm form(GoodsSource());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTableView *grid = form.grid();
        for (int row = 0; row < 3; ++row) {
            // Column 1 is 品名. F2 opens the editor on each of the first three rows.
            grid->setCurrentIndex(grid->model()->index(row, 1));
            QTest::keyClick(grid, Qt::Key_F2);
            QWidget *editor = QApplication::focusWidget();
            QVERIFY(editor && editor != grid);
            TypeText(editor, u"商品%1"_s.arg(row + 1));
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents(); // the view commits the editor from its queue
        }
        // Typing one cell is enough for a row to count as posted.
        QCOMPARE(ImportTable::PostedRowCount(form.table()), 3);

        ModalAnswers answers;
        QTest::mouseClick(form.findChild<QPushButton *>(u"btnSave"_s), Qt::LeftButton);
        QCOMPARE(answers.texts(), QStringList{u"成功保存了3条EXCEL数据到数据库!"_s});
        // Rows are written in grid order, so the third typed row is the third written.
        QCOMPARE(m_writer.written[2].value(u"goodsname"_s).toString(), u"商品3"_s);
    }

    void refusedRowsKeepTheDialogAndItsRows()
    {
        // Any text set here makes the writer refuse the save with that message.
        m_writer.refusal = u"以下编号已经存在，请修改后再导入：000001"_s;
        TImportGridForm form(GoodsSource());
        form.show();
        ModalAnswers answers;
        form.ReadWorkbookFile(CopyOf(m_dir, u"goods.xlsx"_s));
        answers.clear();
        QTest::mouseClick(form.findChild<QPushButton *>(u"btnSave"_s), Qt::LeftButton);
        // The refusal is shown as it is, with no success line.
        QCOMPARE(answers.texts(), QStringList{m_writer.refusal});
        QVERIFY(form.isVisible());
        QCOMPARE(ImportTable::PostedRowCount(form.table()), 3);
        // After the refusal the table is left unfiltered with all 1001 rows, so the person can
        // mend the rows in place.
        QVERIFY(!form.table().filtered());
        QCOMPARE(form.table().rowCount(), 1001);
    }

    void badWorkbooksLeaveTheRows_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a workbook")
            << u"text.xlsx"_s << u"文件不是EXCEL工作簿（.xls、.xlsx）或逗号分隔的文本（.csv）。"_s;
        QTest::newRow("password") << u"encrypted.xlsx"_s
                                  << u"EXCEL文件设有打开密码，请在EXCEL中取消密码后再导入。"_s;
        QTest::newRow("corrupt") << u"truncated.xls"_s << u"EXCEL文件已损坏"_s;
        QTest::newRow("empty sheet")
            << u"empty.xlsx"_s << u"工作表“Sheet”没有标题行：第一行应是列名"_s;
        QTest::newRow("empty xls sheet")
            << u"empty.xls"_s << u"工作表“Sheet1”没有标题行：第一行应是列名"_s;
        QTest::newRow("titles only")
            << u"titles-only.xlsx"_s << u"请检查您的EXCEL文件数据再导入! "_s;
        QTest::newRow("no known title") << u"inline.xlsx"_s << u"EXCEL文件第一行的列名"_s;
    }

    void badWorkbooksLeaveTheRows()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        TImportGridForm form(GoodsSource());
        ModalAnswers answers;
        // goods.xlsx is read first, so the test can show that a bad second file keeps its three
        // rows.
        form.ReadWorkbookFile(CopyOf(m_dir, u"goods.xlsx"_s));
        answers.clear();
        form.ReadWorkbookFile(CopyOf(m_dir, file));
        // Each bad file shows exactly one box.
        QCOMPARE(answers.boxes().size(), 1);
        QVERIFY2(answers.boxes().first().text.startsWith(message),
                 qPrintable(answers.boxes().first().text));
        QCOMPARE(ImportTable::PostedRowCount(form.table()), 3);
        // No working copy is left after a failed read.
        QCOMPARE(QDir(m_dir.path()).entryList({u"*.tmp.*"_s}, QDir::Files), QStringList());
    }

    void tooManyRowsImportsNone()
    {
        QTemporaryDir dir;
        QFile csv(dir.filePath(u"many.csv"_s));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("编号,品名\n");
        // i runs from 0 to MaxSheetRows inclusive, which is one row over the limit. If
        // MaxSheetRows were 100, the file would hold 101 data rows.
        for (int i = 0; i <= TImportGridForm::MaxSheetRows; ++i)
            csv.write(QByteArray::number(i) + ",name\n");
        csv.close();

        TImportGridForm form(GoodsSource());
        ModalAnswers answers;
        form.ReadWorkbookFile(csv.fileName());
        QCOMPARE(answers.texts(),
                 QStringList{u"EXCEL文件的数据超过%1行，请分成几个文件导入。"_s.arg(
                     TImportGridForm::MaxSheetRows)});
        // Going over the limit imports no row at all, not the first MaxSheetRows.
        QCOMPARE(ImportTable::PostedRowCount(form.table()), 0);
    }

    // More rows than the blank grid has are appended, none cut.
    void fiveThousandRowsAllArrive()
    {
        TImportGridForm form(GoodsSource());
        ModalAnswers answers;
        form.ReadWorkbookFile(CopyOf(m_dir, u"rows-5000.xlsx"_s));
        QCOMPARE(ImportTable::PostedRowCount(form.table()), 5000);
        // The table grows from 1001 to exactly 5000 rows, with no blank rows left after the data.
        QCOMPARE(form.table().rowCount(), 5000);
        // Row index 4999 is the 5000th row, whose code is 005000.
        QCOMPARE(form.table().text(4999, form.table().fieldIndex(u"goodsno")), u"005000"_s);
        QCOMPARE(form.grid()->model()->rowCount(), 5000);
    }

    void copyClearAndPasteRoundTrip()
    {
        TImportGridForm form(GoodsSource());
        ModalAnswers answers;
        form.ReadWorkbookFile(CopyOf(m_dir, u"goods.xlsx"_s));
        form.CopyAllClick();
        const QString copied = QGuiApplication::clipboard()->text();
        // The copy starts with a title row of the grid's titles, separated by tabs.
        QVERIFY(copied.startsWith(u"编号\t品名\t规格\t"_s));
        QVERIFY(copied.contains(u"\"雪碧 \"\"柠檬\"\"\""_s)); // quotes doubled inside quotes

        form.ClearDataClick();
        QCOMPARE(ImportTable::PostedRowCount(form.table()), 0);
        // Clearing empties the cells but keeps the 1001 blank rows.
        QCOMPARE(form.table().rowCount(), 1001);

        form.PasteAllClick();
        // The copied title row lets the paste put each value back under its own title.
        QCOMPARE(ImportTable::PostedRowCount(form.table()), 3);
        QCOMPARE(Column(form.table(), u"goodsname"_s, 3),
                 (QStringList{u"可口可乐"_s, u"雪碧 \"柠檬\""_s, u"康师傅红烧牛肉面\n五连包"_s}));

        // cells without a title row go into the columns in order
        QGuiApplication::clipboard()->setText(u"100001\t白糖\t500g\r\n"_s);
        // The pasted cells go to 编号, 品名 and 规格 in that order. They land in the fourth row, index
        // 3, after the three rows already there.
        form.PasteAllClick();
        QCOMPARE(Column(form.table(), u"goodsname"_s, 4).last(), u"白糖"_s);
        QCOMPARE(Column(form.table(), u"goodsspeci"_s, 4).last(), u"500g"_s);
    }

    void templateIsReadByAnIndependentReader_data()
    {
        QTest::addColumn<QString>("name");
        // The names hold non-ASCII characters, so writing and reading a path in that form is
        // tested as well.
        QTest::newRow("xlsx") << u"模板.xlsx"_s;
        QTest::newRow("xls") << u"模板.xls"_s;
    }

    void templateIsReadByAnIndependentReader()
    {
        QFETCH(QString, name);
        TImportGridForm form(GoodsSource());
        const QString file = m_dir.filePath(name);
        ModalAnswers answers;
        form.SaveTemplateFile(file);
        QCOMPARE(answers.texts(), QStringList{u"模板文件已保存到"_s + file + u"中"_s});

        const QJsonObject read = ReadIndependently(file);
        // The template has one sheet, Grid. Its first row holds the eleven grid titles in grid
        // order.
        QCOMPARE(read.value(u"sheets"_s).toArray(), QJsonArray{u"Grid"_s});
        QJsonArray titles;
        for (const QString &title :
             {u"编号"_s, u"品名"_s, u"规格"_s, u"单位"_s, u"库存"_s, u"进价"_s, u"售价"_s,
              u"分类"_s, u"条码"_s, u"型号"_s, u"产地"_s})
            titles << title;
        QCOMPARE(read.value(u"first"_s).toArray(), titles);

        // a workbook that has a "Grid" sheet is refused and left as it was
        const QDateTime written = QFileInfo(file).lastModified();
        answers.clear();
        // Saving again to the same file finds its Grid sheet, refuses, and does not write the
        // file.
        form.SaveTemplateFile(file);
        QCOMPARE(answers.texts(), QStringList{u"“Grid”已经存在。请检查确认！"_s});
        QCOMPARE(QFileInfo(file).lastModified(), written);
    }

    void templateIntoAFolderThatCannotBeWrittenFails()
    {
        TImportGridForm form(GoodsSource());
        ModalAnswers answers;
        // The folder /proc/none cannot be created on Linux, so saving fails with a message.
        form.SaveTemplateFile(u"/proc/none/模板.xlsx"_s);
        QCOMPARE(answers.boxes().size(), 1);
        QVERIFY(answers.boxes().first().text.startsWith(u"生成EXCEL文件失败"_s));
    }

    void theListReopensAfterTheDialogCloses()
    {
        int reopened = 0;
        ModalAnswers answers;
        // driveNext clicks Close on the next dialog that runs, so the modal call below returns.
        answers.driveNext([](QDialog &dialog) {
            QTest::mouseClick(dialog.findChild<QPushButton *>(u"btnClose"_s), Qt::LeftButton);
        });
        // The last argument runs once the dialog has closed, and here it only counts its calls.
        ShowImportDialog(GoodsSource(), nullptr, [&] { ++reopened; });
        QCOMPARE(answers.dialogsRun(), 1);
        QCOMPARE(reopened, 1);
    }

    void openButtonUsesTheChosenFile()
    {
        TImportGridForm form(GoodsSource());
        const QString path = CopyOf(m_dir, u"goods.xls"_s);
        int asked = 0;
        // The chooser replaces the file dialog. It gets the mode and fills fileName, and returning
        // false means the person cancelled. It refuses any mode other than Open.
        form.setFileChooser([&](TDialogMode mode, QString &fileName, QWidget *) {
            ++asked;
            if (mode != TDialogMode::Open)
                return false;
            fileName = path;
            return true;
        });
        form.show();
        ModalAnswers answers;
        QTest::mouseClick(form.findChild<QPushButton *>(u"btnOpenExcel"_s), Qt::LeftButton);
        // One click asks the chooser once and reads the chosen .xls.
        QCOMPARE(asked, 1);
        QCOMPARE(ImportTable::PostedRowCount(form.table()), 3);

        // a cancelled dialog reads nothing
        form.setFileChooser([](TDialogMode, QString &, QWidget *) { return false; });
        answers.clear();
        QTest::mouseClick(form.findChild<QPushButton *>(u"btnOpenExcel"_s), Qt::LeftButton);
        // After a cancel nothing is read and no box is shown.
        QCOMPARE(answers.boxes().size(), 0);
    }
};

QTEST_MAIN(TestImportGridForm)
#include "tst_importgridform.moc"
