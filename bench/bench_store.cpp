// The local store on a unit with 100 000 goods: a whole table opened into an in-memory
// table, the pick-list's prefix query, FindGoods, numbering and a drop-down list.
#include "common/memtable.h"
#include "store/dataintf.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Fixes the table size; the fill loop runs once per row, from row 0 to row 99 999.
constexpr int GoodsRows = 100000;

// Returns `count` capitals, each drawn from A to Z by bounded(26); a count of 0 gives an empty
// string.
QString randomLetters(QRandomGenerator &random, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(u'A' + random.bounded(26));
    return text;
}

// One unit database with 100 000 goods rows, made once for all benchmarks.
class TGoodsUnit
{
public:
    // The seed 4711 makes every random column come out the same on each run, so the rows each
    // filter matches, and with them the timings, can be compared across runs.
    TGoodsUnit()
    {
        data.OpenDatabase(dir.filePath(QStringLiteral("100/goods.db")));
        data.RunSchemaScript();
        QRandomGenerator random(4711);
        const QStringList names{QStringLiteral("螺丝"), QStringLiteral("钢管"),
                                QStringLiteral("扳手"), QStringLiteral("Bolt"),
                                QStringLiteral("Nut"),  QStringLiteral("电线"),
                                QStringLiteral("开关"), QStringLiteral("Pipe")};
        // All 100 000 inserts share this one transaction and are committed once at the end;
        // without it, each insert would be its own commit.
        TStoreTransaction transaction(data);
        QSqlQuery insert = data.NewQuery();
        insert.prepare(QStringLiteral(
            "insert into goodsinfo (id, unitid, changeflag, updatetime, createdate, goodsno, "
            "goodsname, "
            "goodsspeci, goodsbarcode, goodspy, goodsunit, goodstype, goodsnote, goodsnum, "
            "goodspricein, "
            "goodspriceout, goodsnumtime) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (int row = 0; row < GoodsRows; ++row) {
            // The row number plus one as six digits, so row 0 gives "000001"; it is also appended
            // to the goods name.
            const QString no = QStringLiteral("%1").arg(row + 1, 6, 10, QChar(u'0'));
            // The id is the row number as 32 zero-padded hex digits in capitals; row 255 gives
            // thirty zeros followed by "FF".
            insert.addBindValue(QStringLiteral("%1").arg(row, 32, 16, QChar(u'0')).toUpper());
            insert.addBindValue(QStringLiteral("100"));
            // Every fiftieth row (0, 50, 100, ...) gets 3 and every other row gets 0.
            insert.addBindValue(row % 50 == 0 ? 3 : 0);
            // Strictly rising with the row, so no two rows share an updatetime.
            insert.addBindValue(1000 + row);
            insert.addBindValue(QStringLiteral("2025-01-02 03:04:05.000"));
            insert.addBindValue(no);
            insert.addBindValue(names[row % names.size()] + no);
            insert.addBindValue(QStringLiteral("%1mm").arg(random.bounded(100)));
            // "690" followed by the row as ten digits: row 54321 gives "6900000054321", the code
            // that BM_FindGoods looks up.
            insert.addBindValue(QStringLiteral("690%1").arg(row, 10, 10, QChar(u'0')));
            // Two to five random capitals, since bounded(4) yields 0 to 3.
            insert.addBindValue(randomLetters(random, 2 + random.bounded(4)));
            insert.addBindValue(QStringLiteral("单位%1").arg(random.bounded(40)));
            insert.addBindValue(QStringLiteral("分类%1").arg(random.bounded(60)));
            insert.addBindValue(QString());
            insert.addBindValue(random.bounded(1000) / 10.0);
            insert.addBindValue(random.bounded(10000) / 100.0);
            insert.addBindValue(random.bounded(20000) / 100.0);
            insert.addBindValue(row);
            // A failed insert ends the program, so no benchmark ever runs on a partly filled
            // table.
            if (!insert.exec())
                qFatal("cannot fill the goods table");
        }
        transaction.commit();
    }

    // Members are destroyed in reverse order of declaration, so data goes before the temporary
    // folder that holds its file.
    QTemporaryDir dir;
    TDataIntf data;
};

TGoodsUnit &unit()
{
    // Built on the first call only; main calls it before any benchmark, so the fill is never
    // timed.
    static TGoodsUnit goods;
    return goods;
}

void BM_OpenQueryAllGoods(benchmark::State &state)
{
    // The same table is reused on every pass; the rows counter reports what the last pass left in
    // it.
    TMemTable table;
    for (auto _ : state)
        unit().data.OpenQuery(table, QStringLiteral("select * from goodsinfo"));
    state.counters["rows"] = table.rowCount();
}
BENCHMARK(BM_OpenQueryAllGoods)->Unit(benchmark::kMillisecond)->MinTime(3);

// The pick-list narrowing while the user types: one to three letters.
void BM_GoodsPickPrefix(benchmark::State &state)
{
    // Takes the first one to three letters of "QZX" from the argument: Arg(2) gives "QZ".
    const QString filter = QStringLiteral("QZX").left(static_cast<int>(state.range(0)));
    TMemTable table;
    for (auto _ : state)
        unit().data.OpenGoodsPick(table, filter);
    state.counters["rows"] = table.rowCount();
}
BENCHMARK(BM_GoodsPickPrefix)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// A code prefix as a scanner or a typed number gives it.
void BM_GoodsPickCodePrefix(benchmark::State &state)
{
    // A digit string instead of the letter filters above, through the same OpenGoodsPick call.
    TMemTable table;
    for (auto _ : state)
        unit().data.OpenGoodsPick(table, QStringLiteral("0421"));
    state.counters["rows"] = table.rowCount();
}
BENCHMARK(BM_GoodsPickCodePrefix)->Unit(benchmark::kMillisecond);

// The same select read row by row without an in-memory table: what the index costs.
void BM_GoodsPickQueryOnly(benchmark::State &state)
{
    const QString filter = QStringLiteral("QZX").left(static_cast<int>(state.range(0)));
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery query = unit().data.GoodsPickQuery(filter);
        // The count restarts on each pass, so the counter holds the rows of one pass, not a total.
        for (rows = 0; query.next(); ++rows)
            benchmark::DoNotOptimize(query.value(0));
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_GoodsPickQueryOnly)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Every column of every goods row read from the engine, without an in-memory table.
void BM_SelectAllGoodsRaw(benchmark::State &state)
{
    for (auto _ : state) {
        QSqlQuery query = unit().data.Select(QStringLiteral("select * from goodsinfo"));
        // The column count is read once per pass from the record, before any row is stepped
        // through.
        const int columns = query.record().count();
        while (query.next()) {
            for (int i = 0; i < columns; ++i)
                benchmark::DoNotOptimize(query.value(i));
        }
    }
}
BENCHMARK(BM_SelectAllGoodsRaw)->Unit(benchmark::kMillisecond);

void BM_FindGoods(benchmark::State &state)
{
    TMemTable table;
    for (auto _ : state)
        unit().data.FindGoods(table, QStringLiteral("6900000054321"));
    state.counters["rows"] = table.rowCount();
}
BENCHMARK(BM_FindGoods)->Unit(benchmark::kMillisecond);

void BM_NextNumber(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(unit().data.NextNumber(QStringLiteral("goodsno")));
}
BENCHMARK(BM_NextNumber)->Unit(benchmark::kMillisecond);

void BM_DistinctValues(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            unit().data.DistinctValues(QStringLiteral("goodsinfo"), QStringLiteral("goodsunit")));
}
BENCHMARK(BM_DistinctValues)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    unit(); // the table is made before any timing starts
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
