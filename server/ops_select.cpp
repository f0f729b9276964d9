// Lists: one page of a source's rows with the condition, order and find text the client
// sends; the page object carries the same selection back for the next page.
#include "server/condition.h"
#include "server/costsight.h"
#include "server/jsonout.h"
#include "server/numbering.h"
#include "server/operations.h"
#include "server/pagecache.h"
#include "server/rowjson.h"
#include "server/service.h"
#include "server/sources.h"
#include "server/store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

struct TSelection
{
    const TQuerySource *source = nullptr;
    TSqlFragment where;      // unit filter and the client's conditions
    QList<TOrderTerm> order; // ends with the source's key
    // A next page may start after the last row of the page before (keyset) instead of
    // skipping rows: only for ascending orders, whose NULLs come first on both stores.
    bool keyset = false;
};

TSelection buildSelection(const TCall &call, const QString &table, const QJsonObject &whereObject)
{
    TSelection s;
    const bool hideCost = call.session.hidesCost;
    s.source = TQuerySource::find(table, hideCost);
    if (!s.source)
        throw TRefusal(u"不能查询表[%1]！"_s.arg(table.left(40)));
    if (whereObject.size() > 10)
        throw TRefusal(u"查询条件太多！"_s);
    QStringList parts{s.source->unitFilter};
    s.where.binds.append(call.session.unitid);
    const auto add = [&](const TSqlFragment &f) {
        if (f.sql.isEmpty())
            return;
        // a purchase query, asked by a user who sees no costs
        for (const auto &[expr, value] : f.pinned)
            if (hideCost && expr.endsWith(u".reptype"_s) &&
                CostSight::isPurchaseKind(value.toInt()))
                call.refuseIfHidesCost(u"查询采购单据"_s);
        parts.append(f.sql);
        s.where.binds.append(f.binds);
    };
    QString error;
    for (auto it = whereObject.begin(); it != whereObject.end(); ++it) {
        const QString key = it.key();
        if (key == u"filter"_s) {
            // a person's filter of the list, as data (column, operator, values)
            if (!it.value().isArray())
                throw TRefusal(u"过滤条件格式错误！"_s);
            const std::optional<TSqlFragment> f = TConditionParser::filter(
                *s.source, it.value().toArray(), call.core.store().dialect(), &error);
            if (!f)
                throw TRefusal(error);
            add(*f);
            continue;
        }
        if (!it.value().isString() && !it.value().isDouble())
            throw TRefusal(u"查询条件格式错误！"_s);
        const QString value =
            it.value().isString() ? it.value().toString() : QString::number(it.value().toDouble());
        if (key == u"wherestr"_s) {
            const std::optional<TSqlFragment> f = TConditionParser::where(*s.source, value, &error);
            if (!f)
                throw TRefusal(error);
            add(*f);
        } else if (key == u"orderby"_s) {
            const std::optional<QList<TOrderTerm>> o =
                TConditionParser::orderTerms(*s.source, value, &error);
            if (!o)
                throw TRefusal(error);
            s.order = *o;
        } else if (key == u"findstr"_s) {
            if (!value.trimmed().isEmpty())
                add(TConditionParser::findText(*s.source, value.trimmed(),
                                               call.core.store().dialect()));
        } else if (key == u"unitid"_s) {
            call.checkUnit(value);
        } else {
            // "id" and extra members such as "batchid": equality on a column of the source
            const QVariant v =
                it.value().isString() ? QVariant(value) : QVariant(it.value().toDouble());
            const std::optional<TSqlFragment> f =
                TConditionParser::equals(*s.source, key, v, &error);
            if (!f)
                throw TRefusal(error);
            add(*f);
        }
    }
    s.where.sql = parts.join(u" AND "_s);
    if (s.order.isEmpty())
        s.order = s.source->defaultOrder;
    s.keyset = std::none_of(s.order.cbegin(), s.order.cend(),
                            [](const TOrderTerm &t) { return t.descending; });
    s.order.append({s.source->keyExpr, TColumnKind::Text, false, true});
    return s;
}

// The bound form of a cursor's values, or an empty list when they do not fit the order.
QVariantList cursorValues(const TSelection &s, const QJsonValue &after)
{
    const QJsonArray values = after.toArray();
    if (values.size() != s.order.size())
        return {};
    QVariantList binds;
    for (int i = 0; i < values.size(); ++i) {
        const QJsonValue v = values.at(i);
        const TColumnKind kind = s.order.at(i).kind;
        if (kind == TColumnKind::Integer || kind == TColumnKind::Double) {
            if (!v.isDouble() || std::abs(v.toDouble()) > double(TValueBounds::MaxWhole))
                return {};
            binds.append(kind == TColumnKind::Integer ? QVariant(qlonglong(v.toDouble()))
                                                      : QVariant(v.toDouble()));
        } else {
            if (!v.isString())
                return {};
            binds.append(v.toString());
        }
    }
    return binds;
}

QJsonValue cursorValue(TColumnKind kind, const TSqlRows &rows, int index)
{
    if (kind == TColumnKind::Integer)
        return QJsonValue(rows.integer(index));
    if (kind == TColumnKind::Double)
        return QJsonValue(rows.real(index));
    return QJsonValue(QString::fromUtf8(rows.bytes(index)));
}

// From this page on, a page by number picks its rows' keys first.
constexpr qint64 DeferredJoinPages = 10;

// knownRecords: the count a page object carries from the list's load (-1: count now). It
// only shapes that client's own page bar, so a page move does not pay for counting again.
// cursor: the page object's own member naming where the page before it ended.
TReply runPage(TCall &call, const QString &table, const QJsonObject &whereObject, qint64 pageIndex,
               qint64 knownRecords = -1, const QJsonObject &cursor = {})
{
    const TSelection s = buildSelection(call, table, whereObject);
    const qint64 pageSize = call.core.options().pageSize;
    QSqlDatabase db = call.core.store().connection();
    qint64 records = knownRecords;
    if (records < 0) {
        TSql count(db, u"SELECT COUNT(*) FROM %1 WHERE %2"_s.arg(s.source->from, s.where.sql));
        count.bindAll(s.where.binds).exec();
        records = count.next() ? count.value(0).toLongLong() : 0;
    }
    const qint64 pages = std::max<qint64>(1, (records + pageSize - 1) / pageSize);
    pageIndex = std::clamp<qint64>(pageIndex, 0, pages - 1);

    QString where = s.where.sql;
    QVariantList binds = s.where.binds;
    qint64 offset = pageIndex * pageSize;
    if (s.keyset && pageIndex > 0 &&
        cursor.value(u"index"_s).toDouble(-1) == double(pageIndex - 1)) {
        const QVariantList after = cursorValues(s, cursor.value(u"after"_s));
        if (!after.isEmpty()) {
            QStringList exprs, marks;
            for (const TOrderTerm &t : s.order) {
                exprs.append(t.expr);
                marks.append(u"?"_s);
            }
            where += u" AND (%1) > (%2)"_s.arg(exprs.join(u", "_s), marks.join(u", "_s));
            binds += after;
            offset = 0;
        }
    }

    QStringList columns;
    for (const TSourceColumn &c : s.source->output)
        columns.append(c.expr);
    for (const TOrderTerm &t : s.order)
        columns.append(t.expr);
    const QString orderBy = TConditionParser::orderSql(s.order);
    QString sql;
    if (offset < DeferredJoinPages * pageSize) {
        sql = u"SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT ? OFFSET ?"_s.arg(
            columns.join(u", "_s), s.source->from, where, orderBy);
        binds << pageSize << offset;
    } else {
        // A page far down: the rows skipped are counted in the list's index alone, and only
        // the page's own rows are read from the table. CROSS JOIN keeps SQLite from reading
        // the table first when it has no statistics.
        sql =
            u"SELECT %1 FROM (SELECT %4 AS pagekey FROM %2 WHERE %3 ORDER BY %5 LIMIT ? OFFSET ?) "
            u"page CROSS JOIN %2 WHERE %3 AND %4 = page.pagekey ORDER BY %5"_s.arg(
                columns.join(u", "_s), s.source->from, where, s.source->keyExpr, orderBy);
        binds = binds + QVariantList{pageSize, offset} + binds;
    }
    TSqlRows q(db, sql, binds);
    QList<QByteArray> keys;
    for (const TSourceColumn &c : s.source->output)
        keys.append(TJsonRows::key(c.name));
    TJsonRows rows;
    const int outputs = int(s.source->output.size());
    QJsonArray last;
    while (q.next()) {
        rows.beginRow();
        for (int i = 0; i < outputs; ++i)
            rows.member(keys.at(i), s.source->output.at(i).kind, q, i);
        rows.endRow();
        if (s.keyset && rows.rows() == pageSize) {
            for (int i = 0; i < s.order.size(); ++i) {
                if (q.isNull(outputs + i)) {
                    last = {};
                    break;
                }
                last.append(cursorValue(s.order.at(i).kind, q, outputs + i));
            }
        }
    }
    QJsonObject page{{u"pageindex"_s, pageIndex}, {u"pagenum"_s, pages}, {u"records"_s, records},
                     {u"pagesize"_s, pageSize},   {u"table"_s, table},   {u"where"_s, whereObject}};
    if (!last.isEmpty())
        page.insert(u"cursor"_s, QJsonObject{{u"index"_s, pageIndex}, {u"after"_s, last}});
    TReply reply;
    reply.set(u"page"_s, page).setRaw(u"data"_s, rows.finish());
    return reply;
}

// A page as it was written for the same request of the unit, while nothing of the unit
// changed; otherwise the page read now, kept for the next such request. Only pages read
// without a refusal are kept, so a request served from here passed every check before.
TReply cachedPage(TCall &call, const QString &table, const QJsonObject &whereObject,
                  qint64 pageIndex, qint64 knownRecords = -1, const QJsonObject &cursor = {})
{
    TPageCache &cache = call.core.pageCache();
    if (!cache.enabled())
        return runPage(call, table, whereObject, pageIndex, knownRecords, cursor);
    const qint64 stamp =
        TCounters::currentStamp(call.core.store().connection(), call.session.unitid);
    // what a user sees depends on his cost flag as well as on the request
    const QJsonObject request{{u"hidecost"_s, call.session.hidesCost},
                              {u"table"_s, table},
                              {u"where"_s, whereObject},
                              {u"pageindex"_s, pageIndex},
                              {u"records"_s, knownRecords},
                              {u"cursor"_s, cursor}};
    const QByteArray key =
        TPageCache::key(call.session.unitid, QJsonDocument(request).toJson(QJsonDocument::Compact));
    if (std::optional<QByteArray> kept = cache.find(key, stamp))
        return TReply::written(*kept);
    const QByteArray written =
        runPage(call, table, whereObject, pageIndex, knownRecords, cursor).toJson();
    cache.insert(key, stamp, written);
    return TReply::written(written);
}

QJsonObject whereOf(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isObject())
        throw TRefusal(u"查询条件格式错误！"_s);
    return value.toObject();
}

} // namespace

TReply opSelectTable(TCall &call)
{
    return cachedPage(call, call.text(u"table"_s), whereOf(call.request.body.value(u"where"_s)), 0);
}

TReply opSelectPage(TCall &call)
{
    const QJsonValue pageValue = call.request.body.value(u"page"_s);
    if (!pageValue.isObject())
        throw TRefusal(u"分页参数错误！"_s);
    const QJsonObject page = pageValue.toObject();
    const QJsonValue index = page.value(u"pageindex"_s);
    const double number = index.isDouble() ? index.toDouble() : index.toString().toDouble();
    // Past the last page means the last page; past any page a store can hold is an error.
    if ((!index.isDouble() && !index.isString()) || !(std::abs(number) < 1e12))
        throw TRefusal(u"分页参数错误！"_s);
    const qint64 pageIndex = qint64(number);
    const QJsonValue records = page.value(u"records"_s);
    const qint64 known = records.isDouble() && records.toDouble() >= 0 && records.toDouble() < 1e12
                             ? qint64(records.toDouble())
                             : -1;
    // The selection is read and checked again: the page object comes from the client.
    return cachedPage(call, page.value(u"table"_s).toString(), whereOf(page.value(u"where"_s)),
                      pageIndex, known, page.value(u"cursor"_s).toObject());
}
