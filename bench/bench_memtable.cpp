// Loading and filtering 100 000 goods rows in the in-memory table, as the local store and
// the list pages do.
#include "common/memtable.h"
#include "common/memtablemodel.h"

#include <QDateTime>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Rows = 100000;

// The order must match goodsRows' columns: 6 leading fields, 11 texts, the memo, 3 floats and
// goodsnumtime make 22, like the 22 values of each row.
QList<TFieldDef> goodsFields()
{
    QList<TFieldDef> fields = {{.name = u"id"_s, .kind = TFieldKind::Text, .size = 36},
                               {.name = u"unitid"_s, .kind = TFieldKind::Text, .size = 36},
                               {.name = u"changeflag"_s, .kind = TFieldKind::SmallInt},
                               {.name = u"updatetime"_s, .kind = TFieldKind::Integer},
                               {.name = u"createdate"_s, .kind = TFieldKind::DateTime},
                               {.name = u"goodsno"_s, .kind = TFieldKind::Text, .size = 20}};
    for (const auto name :
         {u"goodsname", u"goodsspeci", u"goodsbarcode", u"goodspy", u"goodsunit", u"goodscolor",
          u"goodstype", u"goodsmodal", u"goodsplace", u"goodsmaterial", u"goodslevel"})
        fields.append({.name = QStringView(name).toString(), .kind = TFieldKind::Text, .size = 50});
    fields.append({.name = u"goodsnote"_s, .kind = TFieldKind::Memo});
    for (const auto name : {u"goodsnum", u"goodspricein", u"goodspriceout"})
        fields.append({.name = QStringView(name).toString(), .kind = TFieldKind::Float});
    fields.append({.name = u"goodsnumtime"_s, .kind = TFieldKind::Integer});
    return fields;
}

// Values as the row readers hand them over: texts, numbers and date-time texts.
QList<QVariantList> goodsRows()
{
    QList<QVariantList> rows;
    rows.reserve(Rows);
    for (int i = 0; i < Rows; ++i) {
        // The id is i as 32 uppercase hex digits. Every tenth row gets changeflag 3, which is 10
        // 000 of 100 000 rows and exactly what the filter in BM_FilterOnOff100k drops.
        QVariantList row = {u"%1"_s.arg(i, 32, 16, QChar(u'0')).toUpper(),
                            u"100"_s,
                            i % 10 == 0 ? 3 : 0,
                            1000 + i,
                            u"2024-05-06 07:08:09"_s,
                            QString::number(i)};
        // The empty QString fills the memo field and the trailing 0 fills goodsnumtime. Quantities
        // cycle 0 to 499.
        row << u"螺丝钉 M%1 镀锌"_s.arg(i % 50) << u"M%1×20"_s.arg(i % 50)
            << u"69%1"_s.arg(i, 11, 10, QChar(u'0')) << u"LSD"_s << u"个"_s << u"银"_s << u"五金"_s
            << u"A-%1"_s.arg(i % 7) << u"温州"_s << u"钢"_s << u"一级"_s << QString()
            << double(i % 500) << 0.15 << 0.3 << 0;
        rows.append(row);
    }
    return rows;
}

// Clears and reloads inside both guards, so one table can be refilled on every iteration. first()
// runs before the guards go out of scope.
void fill(TMemTable &table, const QList<QVariantList> &rows)
{
    TControlsGuard quiet(table);
    THookGuard noHooks(table, DataHooks);
    table.clear();
    for (const QVariantList &row : rows)
        table.appendRecord(row);
    table.first();
}

void BM_Load100k(benchmark::State &state)
{
    const QList<QVariantList> rows = goodsRows();
    TMemTable table;
    table.setFieldDefs(goodsFields());
    TMemTableModel model(&table); // a grid is attached, as on a list page
    for (auto _ : state) {
        fill(table, rows);
        benchmark::DoNotOptimize(table.rowCount());
    }
    // Counts rows loaded, so the reported rate is rows per second.
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_Load100k)->Unit(benchmark::kMillisecond);

void BM_FilterOnOff100k(benchmark::State &state)
{
    TMemTable table;
    table.setFieldDefs(goodsFields());
    fill(table, goodsRows());
    // The filter is set once, outside the loop. Each iteration only switches it on and off with
    // the model attached.
    table.setFilter(fieldNotEqual(u"changeflag"_s, 3));
    TMemTableModel model(&table);
    for (auto _ : state) {
        table.setFiltered(true);
        benchmark::DoNotOptimize(table.rowCount());
        table.setFiltered(false);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_FilterOnOff100k)->Unit(benchmark::kMillisecond);

void BM_LocateLast100k(benchmark::State &state)
{
    TMemTable table;
    table.setFieldDefs(goodsFields());
    fill(table, goodsRows());
    // goodsno holds QString::number(i), so "99999" matches only the last row.
    for (auto _ : state)
        benchmark::DoNotOptimize(table.locate(u"goodsno", QString::number(Rows - 1)));
}
BENCHMARK(BM_LocateLast100k)->Unit(benchmark::kMillisecond);

void BM_WalkAndRead100k(benchmark::State &state)
{
    TMemTable table;
    table.setFieldDefs(goodsFields());
    fill(table, goodsRows());
    // The field index is looked up once, so each timed pass only walks the rows and reads values.
    const int num = table.fieldIndex(u"goodsnum");
    for (auto _ : state) {
        double sum = 0;
        for (table.first(); !table.eof(); table.next())
            sum += table.value(num).toDouble();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_WalkAndRead100k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
