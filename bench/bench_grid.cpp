// The data grid with the goods list: painting one page of 100 rows out of 100 000, the
// footer sum following an edit, and exporting 10 000 rows in every format.
#include "common/memtable.h"
#include "grid/datagrid.h"
#include "grid/gridexport.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// ListFields and ListTitles pair up by index: setUpList gives field i the title i.
const QStringList ListFields{
    u"goodsno"_s,      u"goodsname"_s,     u"goodsspeci"_s,    u"goodsunit"_s,
    u"goodsnum"_s,     u"goodspricein"_s,  u"goodspriceout"_s, u"goodstype"_s,
    u"goodsbarcode"_s, u"goodspy"_s,       u"goodscolor"_s,    u"goodsmodal"_s,
    u"goodsplace"_s,   u"goodsmaterial"_s, u"goodslevel"_s,    u"goodsnote"_s};
const QStringList ListTitles{u"编号"_s, u"品名"_s, u"规格"_s, u"单位"_s,   u"库存"_s, u"进价"_s,
                             u"售价"_s, u"分类"_s, u"条码"_s, u"拼音码"_s, u"颜色"_s, u"型号"_s,
                             u"产地"_s, u"材质"_s, u"级别"_s, u"备注"_s};

// The goods list table with `rows` rows of Chinese goods.
void fillGoods(TMemTable &table, int rows)
{
    // The hidden id comes first, so appendRecord's values run id first and then the 16 ListFields
    // in order, 17 values in all.
    QList<TFieldDef> fields{
        {.name = u"id"_s, .kind = TFieldKind::Text, .size = 36, .visible = false}};
    for (const QString &field : ListFields) {
        // goodsnum, goodspricein and goodspriceout are Float. goodsnote is a Memo, and every other
        // field is Text, 50 wide except goodsno at 20.
        const bool number = field == u"goodsnum" || field.startsWith(u"goodsprice");
        fields.append({.name = field,
                       .kind = number
                                   ? TFieldKind::Float
                                   : (field == u"goodsnote" ? TFieldKind::Memo : TFieldKind::Text),
                       .size = field == u"goodsno" ? 20 : 50});
    }
    table.setFieldDefs(fields);
    // Both guards stay held for the whole fill and are released when the function returns.
    TControlsGuard quiet(table);
    THookGuard noHooks(table, DataHooks);
    // The id is i as 32 hex digits, and the barcode is "69" followed by i in 11 digits. Every
    // third row, starting at row 0, has the note "常用".
    for (int i = 0; i < rows; ++i)
        table.appendRecord(
            {u"%1"_s.arg(i, 32, 16, QChar(u'0')), QString::number(100000 + i),
             u"螺丝钉 M%1 镀锌"_s.arg(i % 50), u"M%1×20"_s.arg(i % 50), u"个"_s, double(i % 500),
             0.15, 0.3, u"五金"_s, u"69%1"_s.arg(i, 11, 10, QChar(u'0')), u"LSDM"_s, u"银"_s,
             u"A-%1"_s.arg(i % 7), u"温州"_s, u"钢"_s, u"一级"_s, i % 3 ? QString() : u"常用"_s});
    // Leaves the first row as the current row.
    table.first();
}

// The goods list page's grid, as the page sets it up.
void setUpList(TDataGrid &grid, TMemTable &table)
{
    grid.setTable(&table);
    grid.setReadOnly(true);
    grid.setSortOnTitleClick(true);
    QList<TGridColumn> columns;
    for (qsizetype i = 0; i < ListFields.size(); ++i)
        columns.append({ListFields[i], ListTitles[i], grid.widthForChars(i == 1 ? 20 : 10)});
    grid.setColumns(columns);
    grid.setFooterText(u"goodsno"_s, u"合计"_s);
    grid.setFooterSum(u"goodsnum"_s);
}

void BM_PaintPageOf100Rows(benchmark::State &state)
{
    TMemTable table;
    fillGoods(table, 100000);
    TDataGrid grid;
    setUpList(grid, table);
    const int rowHeight = grid.verticalHeader()->defaultSectionSize();
    grid.resize(1600, 100 * rowHeight + 80); // 100 rows, titles, footer, scroll bar
    grid.show();
    QApplication::processEvents();
    QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
    int page = 0;
    for (auto _ : state) {
        // Each round moves 100 rows further. Because of the modulo the value stays below 99 900,
        // and after round 998 it wraps back to the top.
        grid.verticalScrollBar()->setValue((page++ * 100) % 99900); // the next page of rows
        // Each round opens a new painter, which ends painting when it goes out of scope.
        QPainter painter(&image);
        grid.render(&painter);
    }
    // The rows between the viewport's top and bottom edges after the last round.
    state.counters["rows_shown"] =
        double(grid.rowAt(grid.viewport()->height() - 1) - grid.rowAt(0) + 1);
}
BENCHMARK(BM_PaintPageOf100Rows)->Unit(benchmark::kMillisecond);

void BM_FooterSumAfterEdit100k(benchmark::State &state)
{
    TMemTable table;
    fillGoods(table, 100000);
    TDataGrid grid;
    setUpList(grid, table);
    int row = 0;
    for (auto _ : state) {
        // setCurrentRow takes the old row while the value takes the incremented one, so the first
        // round puts 1 into row 0.
        table.setCurrentRow(row++ % 100000);
        table.edit();
        table.setValue(u"goodsnum", double(row % 17));
        table.post();
        benchmark::DoNotOptimize(grid.footerSum(u"goodsnum"_s));
    }
}
BENCHMARK(BM_FooterSumAfterEdit100k)->Unit(benchmark::kMillisecond);

void BM_Export10k(benchmark::State &state)
{
    // The benchmark argument is an enum value; DenseRange below runs every value from Xls to Xlsx
    // inclusive.
    const auto format = TExportFormat(state.range(0));
    TMemTable table;
    fillGoods(table, 10000);
    TDataGrid grid;
    setUpList(grid, table);
    QTemporaryDir folder;
    // Every round overwrites the same file, which is removed along with the temporary folder.
    const QString file = folder.filePath(u"goods."_s + ExportExtension(format));
    for (auto _ : state) {
        QString error;
        if (!ExportGridToFile(grid, u"商品列表"_s, file, format, &error))
            state.SkipWithError(qPrintable(error));
    }
    // The size of the file written in the last round.
    state.counters["bytes"] = double(QFileInfo(file).size());
    state.SetLabel(ExportExtension(format).toStdString());
}
BENCHMARK(BM_Export10k)
    ->DenseRange(int(TExportFormat::Xls), int(TExportFormat::Xlsx))
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The application object exists before any benchmark, because the grids are widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
