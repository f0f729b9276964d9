// Charts of a list's rows: amounts by day or by month beside the period before, the ten goods
// and the ten partners with the largest amounts, income against expense. Each figure is summed
// by the store in one statement over the list's own source and condition; nothing is summed
// here from rows read one by one. A chart is kept as written, like a list page, and served
// again while nothing of its unit changed: a person switching between groupings, printing
// or opening the chart again pays for each sum once.
#include "common/rowkinds.h"
#include "server/condition.h"
#include "server/costsight.h"
#include "server/numbering.h"
#include "server/operations.h"
#include "server/pagecache.h"
#include "server/requestdata.h"
#include "server/rowjson.h"
#include "server/service.h"
#include "server/sources.h"
#include "server/store.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A day grouping over a longer range would draw bars too thin to read.
constexpr int MaxDays = 400;
constexpr int MaxMonths = 120;
constexpr int TopCount = 10;

enum class Grouping
{
    Day,
    Month,
    Goods,
    Partner,
};

Grouping groupingOf(const QString &name)
{
    static const QHash<QString, Grouping> names{{u"day"_s, Grouping::Day},
                                                {u"month"_s, Grouping::Month},
                                                {u"goods"_s, Grouping::Goods},
                                                {u"customer"_s, Grouping::Partner}};
    const auto found = names.constFind(name);
    if (found == names.cend())
        throw TRefusal(
            u"统计方式[%1]无效，应为 day、month、goods 或 customer"_s.arg(name.left(20)));
    return *found;
}

// What a chart reads for one source a list names: the rows it sums, where the condition's
// columns resolve, and for the goods figure the bill lines joined to their bills.
struct TChartSource
{
    const TQuerySource *condition = nullptr; // the list's source: its columns and unit filter
    QString from{};                          // the rows summed (alias a: the bill or entry)
    QString unitFilter{};
    QString amount{}; // the summed amount of one row
    bool finance = false;
};

const QString LinesFrom =
    u"goodsdetail b JOIN goodsbatch a ON a.unitid = b.unitid AND a.id = b.batchid"_s;
const QString LinesFilter =
    u"b.unitid = ? AND "_s + NotDeletedSql(u"b") + u" AND "_s + NotDeletedSql(u"a");

TChartSource sourceOf(const TCall &call, const QString &name, Grouping grouping)
{
    // the list's own source as this user reads it (without the purchase kinds for a user who
    // sees no costs)
    const TQuerySource *source = TQuerySource::find(name, call.session.hidesCost);
    TChartSource chart{.condition = source};
    if (name == u"goodsbatch"_s && grouping != Grouping::Goods) {
        chart.from = source->from;
        chart.unitFilter = source->unitFilter;
        chart.amount = u"a.occuramt"_s;
    } else if (name == u"goodsbatch"_s || name == u"[querydetail]"_s) {
        // the goods of bills are their lines; the bills' columns keep the alias a
        chart.from = LinesFrom;
        chart.unitFilter = LinesFilter;
        chart.amount = u"b.goodsamt"_s;
    } else if (name == u"finadetail"_s) {
        if (grouping == Grouping::Goods || grouping == Grouping::Partner)
            throw TRefusal(u"财务收支的图表只能按日或按月统计！"_s);
        chart.from = source->from;
        chart.unitFilter = source->unitFilter;
        chart.amount = u"a.occuramt"_s;
        chart.finance = true;
    } else {
        throw TRefusal(u"不能为[%1]画图表！"_s.arg(name.left(40)));
    }
    return chart;
}

double cents(double amount)
{
    const double rounded = std::round(amount * 100) / 100;
    return rounded == 0 ? 0.0 : rounded;
}

// The bill kinds a chart of the list's kind sums, with their signs: a sale's or a
// purchase's returns count against it; a list of returns shows the returns themselves.
struct TKindTerms
{
    int kind = 0;
    int returnKind = 0; // 0: none
};

TKindTerms kindsOf(const TCall &call, const QJsonObject &data, const TChartSource &source)
{
    const QJsonValue value = data.value(u"kind"_s);
    if (source.finance) {
        if (!value.isUndefined() && value.toInt(-1) != 0)
            throw TRefusal(u"财务收支的图表同时显示收入和支出，不按收支类型筛选！"_s);
        return {};
    }
    const TBillKindInfo *info = BillKindInfo(value.toInt(0));
    if (!value.isDouble() || !info)
        throw TRefusal(u"单据类型[kind]无效！"_s);
    // the chart of a list follows the list's rights: purchases are hidden from such a user
    if (CostSight::isPurchaseKind(info->kind))
        call.refuseIfHidesCost(u"查询采购单据"_s);
    return {info->kind, ReturnKindOf(info->kind)};
}

// The request's range "from" .. "to", and the previous range of the same length: as many
// days (or, grouped by month, as many months) before.
struct TRanges
{
    QDate from{}, to{};
    QDate previousFrom{}, previousTo{};
    QStringList keys{}; // "yyyy-MM-dd" or "yyyy-MM", one per bar
};

TRanges rangesOf(const QJsonObject &data, Grouping grouping)
{
    const auto [from, to] = RequestData::range(data);
    TRanges r{.from = from, .to = to};
    const qint64 days = r.from.daysTo(r.to) + 1;
    const int months = (r.to.year() - r.from.year()) * 12 + r.to.month() - r.from.month() + 1;
    if (grouping == Grouping::Day && days > MaxDays)
        throw TRefusal(u"按日统计最多%1天，请缩短日期范围或按月统计！"_s.arg(MaxDays));
    if (grouping == Grouping::Month && months > MaxMonths)
        throw TRefusal(u"按月统计最多%1个月，请缩短日期范围！"_s.arg(MaxMonths));
    if (grouping == Grouping::Month) {
        r.previousFrom = r.from.addMonths(-months);
        r.previousTo = r.to.addMonths(-months);
        for (QDate m(r.from.year(), r.from.month(), 1); m <= r.to; m = m.addMonths(1))
            r.keys.append(m.toString(u"yyyy-MM"_s));
    } else {
        r.previousFrom = r.from.addDays(-days);
        r.previousTo = r.to.addDays(-days);
        for (QDate d = r.from; d <= r.to; d = d.addDays(1))
            r.keys.append(RequestData::dayText(d));
    }
    return r;
}

// The unit, the kinds, the bills that count (never a voided one) and the list's condition.
struct TFilter
{
    QString sql;
    QVariantList binds;
};

TFilter filterOf(const TCall &call, const QJsonObject &data, const TChartSource &source,
                 const TKindTerms &kinds)
{
    TFilter f{source.unitFilter, {call.session.unitid}};
    f.sql += u" AND COALESCE(a.billstate, 0) <> %1"_s.arg(int(BillVoided));
    if (kinds.kind != 0) {
        f.sql += u" AND a.reptype IN (?, ?)"_s;
        f.binds << kinds.kind << (kinds.returnKind ? kinds.returnKind : kinds.kind);
    }
    const QJsonValue where = data.value(u"wherestr"_s);
    if (!where.isUndefined() && !where.isString())
        throw TRefusal(u"查询条件格式错误！"_s);
    QString error;
    const std::optional<TSqlFragment> condition =
        TConditionParser::where(*source.condition, where.toString(), &error);
    if (!condition)
        throw TRefusal(error);
    if (!condition->sql.isEmpty()) {
        f.sql += u" AND "_s + condition->sql;
        f.binds += condition->binds;
    }
    // the list's 过滤 rows, as data, read as the list's own selection reads them
    const QJsonValue rows = data.value(u"filter"_s);
    if (!rows.isUndefined()) {
        if (!rows.isArray())
            throw TRefusal(u"过滤条件格式错误！"_s);
        const std::optional<TSqlFragment> filter = TConditionParser::filter(
            *source.condition, rows.toArray(), call.core.store().dialect(), &error);
        if (!filter)
            throw TRefusal(error);
        if (!filter->sql.isEmpty()) {
            f.sql += u" AND "_s + filter->sql;
            f.binds += filter->binds;
        }
    }
    return f;
}

// +1 for the list's kind, -1 for its returns: the SQL of a row's signed amount.
QString signedAmount(const TChartSource &source, const TKindTerms &kinds, QVariantList *binds)
{
    if (kinds.returnKind == 0)
        return source.amount;
    binds->append(kinds.returnKind);
    return u"(CASE WHEN a.reptype = ? THEN -%1 ELSE %1 END)"_s.arg(source.amount);
}

QJsonArray periodRows(TTransaction &tx, const TChartSource &source, const TKindTerms &kinds,
                      const TFilter &filter, const TRanges &r, Grouping grouping, double *returns)
{
    // one pass over both ranges: the slot, the part (1 this range, 0 the one before, -1
    // the days between them a month grouping leaves out) and the kind
    const int keyLength = grouping == Grouping::Month ? 7 : 10;
    const QString kindColumn =
        source.finance ? u"a.paytype"_s : (kinds.kind ? u"a.reptype"_s : u"0"_s);
    const QString sql =
        u"SELECT SUBSTR(a.busidate, 1, %1) AS slot, CASE WHEN a.busidate >= ? THEN 1 WHEN "
        "a.busidate < ? THEN 0 ELSE -1 END AS part, %2 AS kind, SUM(%3) FROM %4 WHERE %5 AND "
        "a.busidate >= ? AND a.busidate < ? GROUP BY 1, 2, 3"_s.arg(keyLength)
            .arg(kindColumn, source.amount, source.from, filter.sql);
    const QVariantList binds =
        QVariantList{RequestData::dayText(r.from), RequestData::dayText(r.previousTo.addDays(1))} +
        filter.binds +
        QVariantList{RequestData::dayText(r.previousFrom), RequestData::dayText(r.to.addDays(1))};
    TSql q(tx.db(), sql);
    q.bindAll(binds).exec();

    // slot key -> its position in its range; the range before is matched by position
    QHash<QString, int> current, previous;
    for (int i = 0; i < r.keys.size(); ++i)
        current.insert(r.keys[i], i);
    const bool byMonth = grouping == Grouping::Month;
    QDate p = byMonth ? QDate(r.previousFrom.year(), r.previousFrom.month(), 1) : r.previousFrom;
    for (int i = 0; i < r.keys.size(); ++i, p = byMonth ? p.addMonths(1) : p.addDays(1))
        previous.insert(p.toString(byMonth ? u"yyyy-MM"_s : u"yyyy-MM-dd"_s), i);

    // per slot: [this range's kind, its return (or expense)], then the range before's
    QList<std::array<double, 4>> sums(r.keys.size(), {0, 0, 0, 0});
    while (q.next()) {
        const int part = q.value(1).toInt();
        const QHash<QString, int> &positions = part == 1 ? current : previous;
        const auto at = positions.constFind(q.value(0).toString());
        if (part < 0 || at == positions.cend())
            continue;
        const int kind = q.value(2).toInt();
        const bool second = source.finance ? kind == ExpenseEntry
                                           : (kinds.returnKind != 0 && kind == kinds.returnKind);
        sums[*at][(part == 1 ? 0 : 2) + (second ? 1 : 0)] += q.value(3).toDouble();
    }

    QJsonArray rows;
    for (int i = 0; i < r.keys.size(); ++i) {
        const auto &s = sums[i];
        QJsonObject row{{u"key"_s, r.keys[i]}};
        if (source.finance) {
            row.insert(u"income"_s, cents(s[0]));
            row.insert(u"expense"_s, cents(s[1]));
            row.insert(u"previncome"_s, cents(s[2]));
            row.insert(u"prevexpense"_s, cents(s[3]));
        } else {
            row.insert(u"amount"_s, cents(s[0] - s[1]));
            row.insert(u"returns"_s, cents(s[1]));
            row.insert(u"previous"_s, cents(s[2] - s[3]));
            *returns += s[1];
        }
        rows.append(row);
    }
    return rows;
}

QJsonArray topRows(TTransaction &tx, const TCall &call, const TChartSource &source,
                   const TKindTerms &kinds, const TFilter &filter, const TRanges &r,
                   Grouping grouping)
{
    QVariantList binds;
    const QString amount = signedAmount(source, kinds, &binds);
    binds += filter.binds;
    binds << RequestData::dayText(r.from) << RequestData::dayText(r.to.addDays(1));
    const QString where =
        u"FROM %1 WHERE %2 AND a.busidate >= ? AND a.busidate < ?"_s.arg(source.from, filter.sql);
    QString sql;
    if (grouping == Grouping::Goods) {
        // grouped by the goods alone, named after from the goods rows (a deleted one keeps
        // its row): a million lines sort faster without their names
        sql = u"SELECT t.k, g.goodsname, t.total FROM (SELECT b.goodsid AS k, SUM(%1) AS total "
              "%2 GROUP BY b.goodsid ORDER BY total DESC, k LIMIT %3) t LEFT JOIN goodsinfo g "
              "ON g.unitid = ? AND g.id = t.k ORDER BY t.total DESC, t.k"_s.arg(amount, where)
                  .arg(TopCount);
        binds << call.session.unitid;
    } else {
        // a partner by its id; bills of a name typed without a partner row by that name
        sql = u"SELECT COALESCE(NULLIF(a.custid, ''), a.custname, '') AS k, MAX(a.custname), "
              "SUM(%1) AS total %2 GROUP BY 1 ORDER BY total DESC, k LIMIT %3"_s.arg(amount, where)
                  .arg(TopCount);
    }
    TSql q(tx.db(), sql);
    q.bindAll(binds).exec();
    QJsonArray rows;
    while (q.next()) {
        QString label = q.value(1).toString();
        if (label.isEmpty())
            label = grouping == Grouping::Goods ? u"（未命名商品）"_s : u"（散客）"_s;
        rows.append(QJsonObject{{u"key"_s, q.value(0).toString()},
                                {u"name"_s, label},
                                {u"amount"_s, cents(q.value(2).toDouble())}});
    }
    return rows;
}

QByteArray chartReply(TCall &call, const TChartSource &source, const TKindTerms &kinds,
                      const TFilter &filter, const TRanges &ranges, Grouping grouping)
{
    TTransaction tx(call.core.store(), TTransaction::Mode::Read);
    TReply reply;
    if (grouping == Grouping::Day || grouping == Grouping::Month) {
        double returns = 0;
        reply.set(u"data"_s, periodRows(tx, source, kinds, filter, ranges, grouping, &returns));
        reply.set(u"returns"_s, cents(returns));
        reply.set(u"previousfrom"_s, RequestData::dayText(ranges.previousFrom));
        reply.set(u"previousto"_s, RequestData::dayText(ranges.previousTo));
    } else {
        reply.set(u"data"_s, topRows(tx, call, source, kinds, filter, ranges, grouping));
    }
    return reply.toJson();
}

} // namespace

TReply opGetChart(TCall &call)
{
    const QJsonValue value = call.request.body.value(u"data"_s);
    if (!value.isObject())
        throw TRefusal(u"数据格式错误！"_s);
    const QJsonObject data = value.toObject();
    const Grouping grouping = groupingOf(data.value(u"group"_s).toString());
    const TChartSource source = sourceOf(call, data.value(u"source"_s).toString(), grouping);
    const TKindTerms kinds = kindsOf(call, data, source);
    const TRanges ranges = rangesOf(data, grouping);
    const TFilter filter = filterOf(call, data, source, kinds);

    // checked before: only a chart that passed every check is kept
    TPageCache &cache = call.core.pageCache();
    if (!cache.enabled())
        return TReply::written(chartReply(call, source, kinds, filter, ranges, grouping));
    const qint64 stamp =
        TCounters::currentStamp(call.core.store().connection(), call.session.unitid);
    const QByteArray key = TPageCache::key(
        call.session.unitid, "getchart" + QJsonDocument(data).toJson(QJsonDocument::Compact));
    if (std::optional<QByteArray> kept = cache.find(key, stamp))
        return TReply::written(*kept);
    const QByteArray written = chartReply(call, source, kinds, filter, ranges, grouping);
    cache.insert(key, stamp, written);
    return TReply::written(written);
}
