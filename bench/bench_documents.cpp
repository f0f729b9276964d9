// The bill line table as a person works in it: typing a quantity into a long bill, which
// recalculates the line and the bill's total with its capitals.
#include "common/memtablemodel.h"
#include "documents/billfields.h"
#include "documents/billlines.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// A purchase bill with `count` lines of different goods, as AddGoods leaves it.
struct TLongBill
{
    TMemTable header;
    TMemTable goods;
    TBillLines lines{header};
    TMemTableModel grid{&lines.table()};

    explicit TLongBill(int count)
    {
        header.setFieldDefs(BillHeaderFields());
        header.appendRecord({});
        header.edit();
        header.setValue(u"id", u"BILL"_s);
        header.setValue(u"custid", u"C1"_s);
        header.setValue(u"changeflag", 1);
        header.post();
        goods.setFieldDefs({{.name = u"id"_s, .kind = TFieldKind::Text, .size = 36},
                            {.name = u"goodsname"_s, .kind = TFieldKind::Text, .size = 50},
                            {.name = u"goodspricein"_s, .kind = TFieldKind::Float}});
        lines.setUnitId(u"100"_s);
        lines.ResetLines();
        for (int i = 0; i < count; ++i) {
            goods.appendRecord({u"G%1"_s.arg(i), u"商品%1"_s.arg(i), 1.25 + i});
            lines.AddGoods(goods);
        }
        lines.table().checkBrowseMode();
    }
};

void BM_TypeQuantity(benchmark::State &state)
{
    TLongBill bill(int(state.range(0)));
    const int column = bill.grid.columnOfField(bill.lines.table().fieldIndex(u"goodsnum"));
    int n = 0;
    for (auto _ : state) {
        const int row = n % bill.lines.table().rowCount();
        const bool typed = bill.grid.setData(bill.grid.index(row, column),
                                             QString::number(1 + n % 7), Qt::EditRole);
        benchmark::DoNotOptimize(typed);
        ++n;
    }
    state.counters["total"] = bill.lines.TotalAmount();
}
BENCHMARK(BM_TypeQuantity)->Arg(20)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
