// The .xls and .xlsx writers, read back by Debian's python3-xlrd and python3-openpyxl.
#include "sheets/savefile.h"
#include "sheets/xlswriter.h"
#include "sheets/xlsxwriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every sheet as {"name": ..., "rows": [[cell, ...], ...]}: texts, numbers, booleans,
// null for empty cells, trailing empty cells dropped.
const char *const XlsReader = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
out = []
for sheet in book.sheets():
    rows = []
    for r in range(sheet.nrows):
        row = []
        for cell in sheet.row(r):
            if cell.ctype == xlrd.XL_CELL_EMPTY: row.append(None)
            elif cell.ctype == xlrd.XL_CELL_BOOLEAN: row.append(bool(cell.value))
            else: row.append(cell.value)
        while row and row[-1] is None: row.pop()
        rows.append(row)
    out.append({"name": sheet.name, "rows": rows,
                "bold": [book.font_list[book.xf_list[sheet.cell_xf_index(0, 0)].font_index].bold
                         if sheet.nrows and sheet.ncols else 0]})
print(json.dumps(out))
)";

const char *const XlsxReader = R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = []
for sheet in book.worksheets:
    rows = []
    for values in sheet.iter_rows(values_only=True):
        row = list(values)
        while row and row[-1] is None: row.pop()
        rows.append(row)
    out.append({"name": sheet.title, "rows": rows,
                "bold": [1 if sheet.max_row and sheet.cell(1, 1).font.b else 0]})
print(json.dumps(out))
)";

// Debian's interpreter, which has Debian's readers (a python3 earlier on PATH may not).
QString debianPython()
{
    // Only /usr/bin is searched, so an earlier python3 on PATH cannot win; when none is found
    // there, the bare name falls back to the PATH lookup.
    const QString system = QStandardPaths::findExecutable(u"python3"_s, {u"/usr/bin"_s});
    return system.isEmpty() ? u"python3"_s : system;
}

// Runs a reader script with the file as its argument and parses the JSON it prints; any failure
// gives an empty array, which makes the callers' size checks fail with the Python error already
// printed above them.
QJsonArray readBack(const char *script, const QString &file)
{
    QProcess python;
    python.start(debianPython(), {u"-c"_s, QString::fromUtf8(script), file});
    // A failed start also makes waitForFinished return false, so a missing interpreter ends up
    // here too.
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning().noquote() << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Turns the rows given to a writer into exactly what the reader scripts print. Null variants
// become JSON null and trailing nulls are dropped as the scripts drop them. For example, row 0 is
// {"0000", text, 0.0, null} because 0 % 3 == 0, and it becomes a three-element array.
QJsonArray asJson(const QList<QVariantList> &rows)
{
    QJsonArray result;
    for (const QVariantList &row : rows) {
        QJsonArray cells;
        for (const QVariant &cell : row)
            cells.append(cell.isNull() ? QJsonValue() : QJsonValue::fromVariant(cell));
        while (!cells.isEmpty() && cells.last().isNull())
            cells.removeLast();
        result.append(cells);
    }
    return result;
}

// Two sheets with what an export holds: titles, Chinese texts, numbers, empty cells, a
// boolean, a quote and a comma, texts long and many enough to spread the shared strings
// over several records.
QList<TSheetData> sampleBook()
{
    // The header is the first row; the read-back test expects its first cell to come back bold.
    TSheetData goods{u"Grid"_s, {{u"编号"_s, u"品名"_s, u"库存"_s, u"备注"_s}}, {8, 20, 10, 30}, 1};
    // 900 rows: zero-padded ids ("0007" for i = 7), names with a quote and a comma, numbers i *
    // 1.25 (3.75 for i = 3), and an empty remark on every third row.
    for (int i = 0; i < 900; ++i)
        goods.rows.append({u"%1"_s.arg(i, 4, 10, QChar(u'0')), u"商品\"%1\", 规格"_s.arg(i),
                           i * 1.25, i % 3 == 0 ? QVariant() : QVariant(u"备注%1"_s.arg(i))});
    // Long texts and the only boolean; XlsReader maps XL_CELL_BOOLEAN to true, so it compares
    // equal to QVariant(true).
    goods.rows.append({u"long"_s, QString(9000, u'长'), QVariant(true), QString(5000, u'x')});
    // A sheet name with a colon, brackets, slash, star and question mark; the test expects each of
    // these to read back as an underscore, with the space kept.
    TSheetData empty{u"空白: [sheet]/*?"_s, {}, {}, 0};
    return {goods, empty};
}

} // namespace

class TestSheetWriters : public QObject
{
    Q_OBJECT

private slots:
    void readBackByIndependentReaders_data();
    void readBackByIndependentReaders();
    void xlsRefusesWhatDoesNotFit();
    void largeXlsNeedsTheExtendedSectorList();
    void failedSaveLeavesTheFileAlone();

private:
    // One folder for every test in the run, so each test writes under its own file name.
    QTemporaryDir m_folder;
};

// Runs the same read-back once through the xls writer and xlrd, and once through the xlsx writer
// and openpyxl.
void TestSheetWriters::readBackByIndependentReaders_data()
{
    QTest::addColumn<bool>("xlsx");
    QTest::newRow("xls") << false;
    QTest::newRow("xlsx") << true;
}

void TestSheetWriters::readBackByIndependentReaders()
{
    QFETCH(bool, xlsx);
    const QList<TSheetData> book = sampleBook();
    const QString file = m_folder.filePath(xlsx ? u"book.xlsx"_s : u"book.xls"_s);
    QString error;
    QVERIFY2(xlsx ? WriteXlsxFile(file, book, &error) : WriteXlsFile(file, book, &error),
             qPrintable(error));

    const QJsonArray sheets = readBack(xlsx ? XlsxReader : XlsReader, file);
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets[0][u"name"_s].toString(), u"Grid"_s);
    QCOMPARE(sheets[1][u"name"_s].toString(), u"空白_ _sheet____"_s);
    QCOMPARE(sheets[0][u"bold"_s][0].toInt(), 1); // the title row
    const QJsonArray rows = sheets[0][u"rows"_s].toArray();
    const QJsonArray expected = asJson(book[0].rows);
    QCOMPARE(rows.size(), expected.size());
    // Compares row by row, so a failure names the first differing row and prints it as compact
    // JSON.
    for (qsizetype r = 0; r < rows.size(); ++r)
        QVERIFY2(rows[r] == expected[r],
                 qPrintable(u"row %1: %2"_s.arg(r).arg(QString::fromUtf8(
                     QJsonDocument(rows[r].toArray()).toJson(QJsonDocument::Compact)))));
    // The empty sheet reads back with no rows at all.
    QCOMPARE(sheets[1][u"rows"_s].toArray().size(), 0);
}

void TestSheetWriters::xlsRefusesWhatDoesNotFit()
{
    QString error;
    // 65537 rows is one more than the 65536 an xls sheet can hold; the error must name the count.
    TSheetData tall{u"tall"_s, QList<QVariantList>(65537, QVariantList{1}), {}, 0};
    QVERIFY(!XlsWorkbookBytes({tall}, &error));
    QVERIFY(error.contains(u"65537"_s));
    // 257 columns is one more than the 256 an xls sheet can hold.
    TSheetData wide{u"wide"_s, {QVariantList(257, QVariant(1))}, {}, 0};
    QVERIFY(!XlsWorkbookBytes({wide}, &error));
    // A workbook with no sheets is refused by both writers.
    QVERIFY(!XlsWorkbookBytes({}, &error));
    QVERIFY(!XlsxWorkbookBytes({}, &error));
}

void TestSheetWriters::largeXlsNeedsTheExtendedSectorList()
{
    // 10 MB of cells: more sectors than the header's 109 FAT sector numbers can list
    TSheetData big{u"big"_s, {}, {}, 0};
    // Each cell holds r * 10 + c, so the last cell (59999, 9) holds 599999, which checks that no
    // sector was lost.
    for (int r = 0; r < 60000; ++r) {
        QVariantList row;
        for (int c = 0; c < 10; ++c)
            row.append(r * 10 + c);
        big.rows.append(row);
    }
    const QString file = m_folder.filePath(u"big.xls"_s);
    QVERIFY(WriteXlsFile(file, {big}));
    // 109 * 128 * 512 = 7,143,424 bytes: 109 FAT sectors, each listing 128 sectors of 512 bytes. A
    // larger file therefore needs the extended list.
    QVERIFY(QFileInfo(file).size() > 109 * 128 * 512);
    const char *const lastCell = R"(
import sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(sheet.nrows, int(sheet.cell_value(59999, 9)))
)";
    QProcess python;
    python.start(debianPython(), {u"-c"_s, QString::fromUtf8(lastCell), file});
    QVERIFY(python.waitForFinished(120000));
    QCOMPARE(python.readAllStandardOutput().trimmed(), QByteArray("60000 599999"));
}

void TestSheetWriters::failedSaveLeavesTheFileAlone()
{
    QString error;
    // A parent folder that does not exist must fail with an error text.
    QVERIFY(!WriteXlsFile(m_folder.filePath(u"no/such/folder/a.xls"_s), sampleBook(), &error));
    QVERIFY(!error.isEmpty());
    // a folder where the file should be: nothing can replace it, root included
    QVERIFY(QDir(m_folder.path()).mkdir(u"taken.xlsx"_s));
    QVERIFY(!WriteXlsxFile(m_folder.filePath(u"taken.xlsx"_s), sampleBook(), &error));
    // The folder must still be there, untouched by the failed save.
    QVERIFY(QFileInfo(m_folder.filePath(u"taken.xlsx"_s)).isDir());
    // The lower-level saver refuses the folder as well.
    QVERIFY(!SaveFileBytes(m_folder.filePath(u"taken.xlsx"_s), "x", &error));
}

QTEST_MAIN(TestSheetWriters)
#include "tst_sheetwriters.moc"
