// Spreadsheet import, as the user waits for it:
//   1. reading a 10 000-row .xlsx into the import grid ("选择EXCEL文件" after the file
//      dialog: working copy, reader, rows into the grid), with the reader and the grid
//      filling measured apart;
//   2. importing 5 000 goods ("保存到数据库": checks, local write with pinyin, upload) to the
//      real service on loopback, until the service's reply has arrived.
//
//   bench_import [workbook.xlsx]   (default: the 10 000-row workbook the tests generate)
#include "common/memtable.h"
#include "importing/importgridform.h"
#include "importing/importtable.h"
#include "importing/tableimportwriter.h"
#include "platform/modal.h"
#include "serviceprocess.h"
#include "support/testinstallation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

double Seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Takes a copy and returns the upper middle element; for the 5 runs used here, that is element 2
// after sorting.
double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Pairs each field with the sheet heading it is imported from.
const QList<TImportColumn> GoodsColumns{
    {u"goodsno"_s, u"编号"_s},       {u"goodsname"_s, u"品名"_s}, {u"goodsspeci"_s, u"规格"_s},
    {u"goodsunit"_s, u"单位"_s},     {u"goodsnum"_s, u"库存"_s},  {u"goodspricein"_s, u"进价"_s},
    {u"goodspriceout"_s, u"售价"_s}, {u"goodstype"_s, u"分类"_s}, {u"goodsbarcode"_s, u"条码"_s},
    {u"goodsmodal"_s, u"型号"_s},    {u"goodsplace"_s, u"产地"_s}};

void BenchReading(const QString &workbook)
{
    TImportSource source{GoodsColumns, u"goodsinfo"_s, {}, nullptr};
    QList<double> whole, reader, fill;
    int rows = 0;
    // Each run builds a new form, so no run starts with rows left over from the one before.
    for (int run = 0; run < 5; ++run) {
        TImportGridForm form(source);
        form.show();
        QElapsedTimer timer;
        timer.start();
        form.ReadWorkbookFile(workbook);
        whole << Seconds(timer);
        rows = ImportTable::PostedRowCount(form.table());

        // The file is then read once more on its own, and its rows are loaded into the emptied
        // grid, to split the whole time into reader and fill.
        timer.restart();
        const TSheetReadResult sheet = ReadWorkbook(workbook);
        reader << Seconds(timer);
        form.ClearDataClick();
        timer.restart();
        ImportTable::FillFromSheet(form.table(), sheet.rows);
        fill << Seconds(timer);
    }
    std::printf("reading %s into the import grid, %d rows (median of 5):\n",
                qPrintable(workbook.section(u'/', -1)), rows);
    std::printf("  whole reading (copy, reader, grid):  %.3f s\n", Median(whole));
    std::printf("  reader alone:                        %.3f s\n", Median(reader));
    std::printf("  rows into the grid alone:            %.3f s\n", Median(fill));
}

void BenchImport(int count)
{
    TServiceProcess service;
    if (!service.start())
        qFatal("service did not start: %s", service.log().constData());
    TTestInstallation client(service.port());
    // signUp gives an empty unit on failure, and that case is caught here together with a failed
    // login.
    const QString unit = client.signUp(u"基准测试商店"_s, u"boss"_s, u"bench-pass"_s);
    if (unit.isEmpty() || !client.login(unit, u"boss"_s, u"bench-pass"_s))
        qFatal("sign-up or login failed: %s", qPrintable(client.sink.warnings.join(u'\n')));

    TMemTable rows;
    ImportTable::Prepare(rows, GoodsColumns);
    // The header row names only 8 columns, so goodstype, goodsmodal and goodsplace stay unfilled.
    // For i = 8, the rows hold 进价 1 and 售价 2.
    QList<QStringList> sheet{
        {u"编号"_s, u"品名"_s, u"规格"_s, u"单位"_s, u"库存"_s, u"进价"_s, u"售价"_s, u"条码"_s}};
    for (int i = 1; i <= count; ++i)
        sheet << QStringList{u"%1"_s.arg(i, 6, 10, QChar(u'0')),
                             u"康师傅红烧牛肉面%1号"_s.arg(i),
                             u"5×100g"_s,
                             u"袋"_s,
                             QString::number(i % 50),
                             QString::number(i / 8.0),
                             QString::number(i / 4.0),
                             u"69%1"_s.arg(i, 11, 10, QChar(u'0'))};
    ImportTable::FillFromSheet(rows, sheet);
    // Only rows marked IsPost stay visible, so only those reach the writer.
    rows.setFilter(fieldEqual(u"IsPost"_s, true));
    rows.setFiltered(true);

    TTableImportWriter writer(
        {u"goodsinfo"_s, u"goodsname"_s, u"goodspy"_s, u"goodsno"_s, {}, {u"goodsnumtime"_s}, {}},
        client.data, *client.regCheck, client.sink, [&] { return client.unitId; });
    // the rows are written here, then sent in parts; the outcome comes with the last reply
    QElapsedTimer timer;
    // This stays −1 until the writer first reports visible progress. The time of that report is
    // printed as the checks-and-local-write figure.
    double written = -1;
    writer.setProgress([&](const QString &, bool visible) {
        if (visible && written < 0)
            written = Seconds(timer);
    });
    std::optional<TImportOutcome> outcome;
    timer.start();
    writer.WriteImportRows(rows, [&](const TImportOutcome &done) { outcome = done; });
    // Waits up to 120 s for the last reply's outcome.
    if (!TTestInstallation::waitUntil([&] { return outcome.has_value(); }, 120000))
        qFatal("no upload reply");
    const double total = Seconds(timer);
    // Counts the goods in the local goodsinfo table after the upload.
    QSqlQuery check = client.data.Select(u"select count(*) from goodsinfo"_s);
    check.next();
    std::printf("importing %d goods (checks, write with pinyin, upload) on loopback:\n",
                outcome->written);
    std::printf("  checks and local write:  %.3f s\n", written);
    std::printf("  until the upload reply:  %.3f s (%d rows stored locally)\n", total,
                check.value(0).toInt());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Every modal dialog is accepted at once, so the runs never stop to wait for a click.
    SetModalHook([](QDialog &) { return int(QDialog::Accepted); }); // no box waits for a person
    const QString workbook = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                      : QStringLiteral(QUELMOR_TEST_WORKBOOKS "/rows-10000.xlsx");
    BenchReading(workbook);
    BenchImport(5000);
    return 0;
}
