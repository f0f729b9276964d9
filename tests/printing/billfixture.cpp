/*
 * Builds an in-memory bill for the printing tests: a header table and a line table with the bill
 * editor's field layout. Make defines both tables' fields first. It then appends one priced line
 * per good and pads the line table with blank lines. Only after that does it add the single header
 * row, whose total and amount in capitals come from the rounded line amounts. The line table is
 * left filtered on changeflag, and TwoLines is a fixed two-line bill built through Make.
 */
#include "billfixture.h"

#include "common/capitals.h"

#include <cmath>

namespace {

// A text field of a fixed size, for the string columns of both tables.
TFieldDef text(const char16_t *name, int size)
{
    return {.name = QString::fromUtf16(name), .kind = TFieldKind::Text, .size = size};
}
// A field whose size is left at the field definition's default, for dates, numbers, currency and
// memo columns.
TFieldDef of(const char16_t *name, TFieldKind kind)
{
    return {.name = QString::fromUtf16(name), .kind = kind};
}

} // namespace

// Fields must be defined before any row is appended, and the lines are filled before the header so
// the header can carry their total.
TBillFixture TBillFixture::Make(int kind, const QList<TBillLine> &goods, int rows, QDate date)
{
    TBillFixture bill;
    // The header fields that a bill carries; reptype, occuramt and occuramttext are filled below,
    // and most of the rest stay empty.
    bill.header->setFieldDefs({of(u"createdate", TFieldKind::DateTime),
                               of(u"changeflag", TFieldKind::SmallInt),
                               of(u"updatetime", TFieldKind::Integer),
                               text(u"id", 36),
                               text(u"unitid", 36),
                               of(u"reptype", TFieldKind::Integer),
                               text(u"batchno", 50),
                               text(u"custid", 36),
                               text(u"custno", 20),
                               text(u"custname", 50),
                               text(u"custtel", 50),
                               text(u"custlink", 50),
                               text(u"custmobile", 50),
                               text(u"custaddr", 150),
                               text(u"userid", 36),
                               text(u"username", 36),
                               text(u"finaname", 36),
                               text(u"cashname", 36),
                               text(u"dutyname", 36),
                               text(u"paytype", 36),
                               of(u"busidate", TFieldKind::DateTime),
                               of(u"occuramt", TFieldKind::Currency),
                               text(u"batchdesc", 150),
                               of(u"note", TFieldKind::Memo),
                               text(u"occuramttext", 150),
                               of(u"billstate", TFieldKind::SmallInt)});
    // The line fields; goodsamt holds each line's rounded amount and recno is never set here.
    bill.lines->setFieldDefs({of(u"createdate", TFieldKind::DateTime),
                              of(u"changeflag", TFieldKind::SmallInt),
                              of(u"updatetime", TFieldKind::Integer),
                              text(u"id", 36),
                              text(u"unitid", 36),
                              text(u"batchid", 36),
                              text(u"goodsid", 36),
                              text(u"goodsno", 20),
                              text(u"goodsname", 50),
                              text(u"goodsspeci", 50),
                              text(u"goodsbarcode", 50),
                              text(u"goodsunit", 50),
                              text(u"goodscolor", 50),
                              text(u"goodsmodal", 50),
                              text(u"goodsplace", 50),
                              text(u"goodsmaterial", 50),
                              text(u"goodslevel", 50),
                              text(u"goodsnote", 150),
                              of(u"goodslen", TFieldKind::Float),
                              of(u"goodswidth", TFieldKind::Float),
                              of(u"goodsarea", TFieldKind::Float),
                              of(u"goodsheight", TFieldKind::Float),
                              of(u"goodsvolume", TFieldKind::Float),
                              of(u"goodsweight", TFieldKind::Float),
                              of(u"goodsdiscount", TFieldKind::Float),
                              of(u"goodsnumdir", TFieldKind::Integer),
                              of(u"goodsnum", TFieldKind::Float),
                              of(u"goodsprice", TFieldKind::Float),
                              of(u"goodsamt", TFieldKind::Float),
                              of(u"recno", TFieldKind::Integer)});

    // total sums the rounded line amounts, so the header's occuramt always equals the sum of the
    // goodsamt values.
    double total = 0;
    int n = 0;
    for (const TBillLine &line : goods) {
        // Rounds the line amount to cents, so TwoLines gives 3 × 411.52 → 123456 / 100 = 1234.56
        // and 2 × 3.5 = 7, for a total of 1241.56.
        const double amount = std::nearbyint(line.goodsnum * line.goodsprice * 100) / 100;
        total += amount;
        TMemTable &t = *bill.lines;
        t.append();
        // n counts only the goods lines, so ids and goods ids run L1, L2… and G1, G2… in the order
        // of `goods`.
        t.setValue(u"id", QStringLiteral("L%1").arg(++n));
        t.setValue(u"changeflag", 1);
        t.setValue(u"goodsid", QStringLiteral("G%1").arg(n));
        t.setValue(u"goodsno", line.goodsno);
        t.setValue(u"goodsname", line.goodsname);
        t.setValue(u"goodsspeci", line.goodsspeci);
        t.setValue(u"goodsunit", line.goodsunit);
        t.setValue(u"goodsnum", line.goodsnum);
        t.setValue(u"goodsprice", line.goodsprice);
        t.setValue(u"goodsamt", amount);
        t.setValue(u"goodsarea", 1.0);
        t.setValue(u"goodsvolume", 1.0);
        // Every line of a kind-2 bill gets goodsnumdir -1, and lines of any other kind get 1.
        t.setValue(u"goodsnumdir", kind == 2 ? -1 : 1);
        t.post();
    }
    // Pads with blank lines until the table holds `rows` rows; if there are already that many
    // goods lines or more, nothing is added and nothing is cut.
    while (bill.lines->rowCount() < rows) {
        bill.lines->append();
        bill.lines->setValue(u"id", QStringLiteral("B%1").arg(bill.lines->rowCount()));
        bill.lines->setValue(u"changeflag", 1);
        // An empty goods id marks the row as a filler line with no goods.
        bill.lines->setValue(u"goodsid", QString());
        bill.lines->post();
    }
    // Rows whose changeflag is 3 are hidden. The filter is switched on only after filling, so the
    // padding loop counts every appended row; all rows here have changeflag 1 and stay visible.
    bill.lines->setFilter(fieldNotEqual(QStringLiteral("changeflag"), 3));
    bill.lines->setFiltered(true);

    TMemTable &h = *bill.header;
    h.append();
    h.setValue(u"id", QStringLiteral("H1"));
    h.setValue(u"reptype", kind);
    h.setValue(u"batchno", QStringLiteral("CG20260305-0007"));
    h.setValue(u"custname", QStringLiteral("华南五金贸易有限公司"));
    h.setValue(u"custtel", QStringLiteral("020-88886666"));
    h.setValue(u"custaddr", QStringLiteral("广州市天河区中山大道西100号"));
    h.setValue(u"username", QStringLiteral("张三"));
    h.setValue(u"busidate", QDateTime(date, QTime(0, 0)));
    // Both the numeric total and its capitals text come from the same rounded sum; for TwoLines
    // that is 1241.56.
    h.setValue(u"occuramt", total);
    h.setValue(u"occuramttext", AmountToCapitals(total));
    h.post();
    return bill;
}

TBillFixture TBillFixture::TwoLines(int kind)
{
    return Make(kind, {{QStringLiteral("000001"), QStringLiteral("不锈钢合页"),
                        QStringLiteral("4寸"), QStringLiteral("个"), 3, 411.52},
                       {QStringLiteral("000002"), QStringLiteral("木螺丝"), QStringLiteral("M4×30"),
                        QStringLiteral("盒"), 2, 3.5}});
}
