// The margin (毛利) of the sales over a range: the sale lines' amounts less their quantities
// times the unit costs they were stamped with when they posted; sale returns are taken off,
// voided and deleted bills count nowhere. Summed by the store in one statement: the bills of
// the range by their date, each bill's live lines from one index alone.
#include "common/rowkinds.h"
#include "server/condition.h"
#include "server/debtbooks.h"
#include "server/jsonout.h"
#include "server/operations.h"
#include "server/requestdata.h"
#include "server/service.h"
#include "server/sources.h"
#include "server/store.h"

#include <QDate>
#include <QJsonObject>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// One way of grouping: the key the lines are summed by, what each row names (summed with the
// lines, or read afterwards once per row from the table it names), and the rows' order.
struct TGrouping
{
    const char16_t *by;
    QString key;                          // expression the lines are grouped by
    QStringList summed;                   // named with the sums: "MAX(a.batchno) AS batchno"
    QString join;                         // a table joined to each row (alias of m: the sums)
    QList<QPair<QString, QString>> named; // member, expression over m and the join
    QList<TColumnKind> kinds;             // of the key and the named members
    QString order;
};

const QList<TGrouping> &groupings()
{
    using K = TColumnKind;
    static const QList<TGrouping> all{
        {u"bill",
         u"a.id"_s,
         {u"MAX(a.batchno) AS batchno"_s, u"MAX(a.reptype) AS reptype"_s,
          u"MAX(a.busidate) AS busidate"_s, u"MAX(a.custname) AS custname"_s},
         {},
         {{u"batchid"_s, u"m.k"_s},
          {u"batchno"_s, u"m.batchno"_s},
          {u"reptype"_s, u"m.reptype"_s},
          {u"busidate"_s, u"m.busidate"_s},
          {u"custname"_s, u"m.custname"_s}},
         {K::Text, K::Text, K::Integer, K::Text, K::Text},
         u"m.busidate, m.batchno, m.k"_s},
        // the names of the goods sold, read once per goods from its row
        {u"goods",
         u"b.goodsid"_s,
         {},
         u"LEFT JOIN goodsinfo g ON g.unitid = ? AND g.id = m.k"_s,
         {{u"goodsid"_s, u"m.k"_s},
          {u"goodsno"_s, u"g.goodsno"_s},
          {u"goodsname"_s, u"g.goodsname"_s}},
         {K::Text, K::Text, K::Text},
         u"g.goodsno, m.k"_s},
        {u"customer",
         u"a.custid"_s,
         {u"MAX(a.custname) AS custname"_s},
         {},
         {{u"custid"_s, u"m.k"_s}, {u"custname"_s, u"m.custname"_s}},
         {K::Text, K::Text},
         u"m.custname, m.k"_s},
        {u"day",
         u"SUBSTR(a.busidate, 1, 10)"_s,
         {},
         {},
         {{u"day"_s, u"m.k"_s}},
         {K::Text},
         u"m.k"_s},
        {u"month",
         u"SUBSTR(a.busidate, 1, 7)"_s,
         {},
         {},
         {{u"month"_s, u"m.k"_s}},
         {K::Text},
         u"m.k"_s},
    };
    return all;
}

// Sales, cost and margin of a row or of the totals.
struct TFigures
{
    double quantity = 0;
    double sales = 0;
    double cost = 0;

    void write(TJsonRows &out) const
    {
        const double margin = TDebtBooks::cents(sales - cost);
        const double rate =
            std::abs(sales) < 0.005 ? 0.0 : std::round(margin / sales * 10000.0) / 100.0;
        out.member(u"quantity"_s, TColumnKind::Double, quantity);
        out.member(u"sales"_s, TColumnKind::Double, TDebtBooks::cents(sales));
        out.member(u"cost"_s, TColumnKind::Double, TDebtBooks::cents(cost));
        out.member(u"margin"_s, TColumnKind::Double, margin);
        out.member(u"rate"_s, TColumnKind::Double, rate);
    }
};

} // namespace

TReply opGetMargin(TCall &call)
{
    call.refuseIfHidesCost(u"查询毛利"_s);
    const QJsonObject data = RequestData::of(call);
    const auto [from, to] = RequestData::range(data);
    const QString by = data.value(u"by"_s).toString();
    const TGrouping *grouping = nullptr;
    for (const TGrouping &g : groupings())
        if (by == QString::fromUtf16(g.by))
            grouping = &g;
    if (!grouping)
        throw TRefusal(
            u"毛利的分组[%1]无效，应为 bill、goods、customer、day 或 month"_s.arg(by.left(20)));
    // the condition names the bill (a) and its lines (b), as the line query does
    TSqlFragment condition;
    const QString wherestr = data.value(u"wherestr"_s).toString();
    if (!wherestr.trimmed().isEmpty()) {
        QString error;
        const std::optional<TSqlFragment> parsed =
            TConditionParser::where(*TQuerySource::find(u"[querydetail]"_s), wherestr, &error);
        if (!parsed)
            throw TRefusal(error);
        condition = *parsed;
    }

    const QString sign = u"(CASE WHEN a.reptype = %1 THEN -1 ELSE 1 END)"_s.arg(int(SaleReturn));
    QStringList sums{grouping->key + u" AS k"_s};
    sums += grouping->summed;
    sums << u"SUM(%1 * b.goodsnum) AS quantity"_s.arg(sign)
         << u"SUM(%1 * b.goodsamt) AS sales"_s.arg(sign)
         << u"SUM(%1 * b.goodsnum * COALESCE(b.goodscost, 0)) AS cost"_s.arg(sign);
    QStringList columns;
    for (const auto &[member, expr] : grouping->named)
        columns.append(expr);
    columns << u"m.quantity"_s << u"m.sales"_s << u"m.cost"_s;
    const QString sql =
        u"SELECT %1 FROM (SELECT %2 FROM goodsbatch a JOIN goodsdetail b ON b.unitid = a.unitid "
        "AND b.batchid = a.id AND %3 WHERE a.unitid = ? AND a.busidate >= ? AND a.busidate < ? "
        "AND a.reptype IN (%4, %5) AND COALESCE(a.billstate, 0) <> %6 AND %7%8 GROUP BY %9) m "_s
            .arg(columns.join(u", "_s), sums.join(u", "_s), NotDeletedSql(u"b"))
            .arg(int(SaleBill))
            .arg(int(SaleReturn))
            .arg(int(BillVoided))
            .arg(NotDeletedSql(u"a"),
                 condition.sql.isEmpty() ? QString() : u" AND "_s + condition.sql, grouping->key) +
        grouping->join + u" ORDER BY "_s + grouping->order;
    QVariantList binds = QVariantList{call.session.unitid, from.toString(u"yyyy-MM-dd"_s),
                                      to.addDays(1).toString(u"yyyy-MM-dd"_s)} +
                         condition.binds;
    if (!grouping->join.isEmpty())
        binds.append(call.session.unitid);

    TTransaction tx(call.core.store(), TTransaction::Mode::Read);
    TSqlRows q(tx.db(), sql, binds);
    QList<QByteArray> keys;
    for (const auto &[member, expr] : grouping->named)
        keys.append(TJsonRows::key(member));
    const int named = int(keys.size());
    TJsonRows rows;
    TFigures totals;
    while (q.next()) {
        rows.beginRow();
        for (int i = 0; i < named; ++i)
            rows.member(keys.at(i), grouping->kinds.at(i), q, i);
        const TFigures row{q.real(named), q.real(named + 1), q.real(named + 2)};
        row.write(rows);
        rows.endRow();
        totals.quantity += row.quantity;
        totals.sales += row.sales;
        totals.cost += row.cost;
    }
    TJsonRows sum;
    sum.beginRow();
    totals.write(sum);
    sum.endRow();
    QByteArray total = sum.finish();
    total = total.mid(1, total.size() - 2); // the one object, without its array
    TReply reply;
    reply.setRaw(u"data"_s, rows.finish()).setRaw(u"totals"_s, total);
    return reply;
}
