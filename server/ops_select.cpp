// Lists: one page of a source's rows with the condition, order and find text the client
// sends; the page object carries the same selection back for the next page.
#include "server/condition.h"
#include "server/jsonout.h"
#include "server/operations.h"
#include "server/rowjson.h"
#include "server/service.h"
#include "server/sources.h"
#include "server/store.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

struct TSelection
{
    const TQuerySource *source = nullptr;
    TSqlFragment where; // unit filter and the client's conditions
    QString order;
};

TSelection buildSelection(const TCall &call, const QString &table, const QJsonObject &whereObject)
{
    TSelection s;
    s.source = TQuerySource::find(table);
    if (!s.source)
        throw TRefusal(u"不能查询表[%1]！"_s.arg(table.left(40)));
    if (whereObject.size() > 10)
        throw TRefusal(u"查询条件太多！"_s);
    QStringList parts{s.source->unitFilter};
    s.where.binds.append(call.session.unitid);
    const auto add = [&](const TSqlFragment &f) {
        if (f.sql.isEmpty())
            return;
        parts.append(f.sql);
        s.where.binds.append(f.binds);
    };
    QString error;
    for (auto it = whereObject.begin(); it != whereObject.end(); ++it) {
        const QString key = it.key();
        if (!it.value().isString() && !it.value().isDouble())
            throw TRefusal(u"查询条件格式错误！"_s);
        const QString value = it.value().isString() ? it.value().toString() : QString::number(it.value().toDouble());
        if (key == u"wherestr"_s) {
            const std::optional<TSqlFragment> f = TConditionParser::where(*s.source, value, &error);
            if (!f)
                throw TRefusal(error);
            add(*f);
        } else if (key == u"orderby"_s) {
            const std::optional<QString> o = TConditionParser::order(*s.source, value, &error);
            if (!o)
                throw TRefusal(error);
            s.order = *o;
        } else if (key == u"findstr"_s) {
            if (!value.trimmed().isEmpty())
                add(TConditionParser::findText(*s.source, value.trimmed(), call.core.store().dialect()));
        } else if (key == u"unitid"_s) {
            call.checkUnit(value);
        } else {
            // "id" and extra members such as "batchid": equality on a column of the source
            const QVariant v = it.value().isString() ? QVariant(value) : QVariant(it.value().toDouble());
            const std::optional<TSqlFragment> f = TConditionParser::equals(*s.source, key, v, &error);
            if (!f)
                throw TRefusal(error);
            add(*f);
        }
    }
    s.where.sql = parts.join(u" AND "_s);
    const QString first = s.order.isEmpty() ? s.source->defaultOrder : s.order;
    s.order = first + u", "_s + s.source->keyExpr;
    return s;
}

// knownRecords: the count a page object carries from the list's load (-1: count now). It
// only shapes that client's own page bar, so a page move does not pay for counting again.
TReply runPage(TCall &call, const QString &table, const QJsonObject &whereObject, qint64 pageIndex,
               qint64 knownRecords = -1)
{
    const TSelection s = buildSelection(call, table, whereObject);
    const qint64 pageSize = call.core.options().pageSize;
    QSqlDatabase db = call.core.store().connection();
    qint64 records = knownRecords;
    if (records < 0) {
        TSql count(db, u"SELECT COUNT(*) FROM %1 WHERE %2"_s.arg(s.source->from, s.where.sql));
        count.bindAll(s.where.binds).exec();
        records = count.next() ? count.value(0).toLongLong() : 0;
        count.query().finish();
    }
    const qint64 pages = std::max<qint64>(1, (records + pageSize - 1) / pageSize);
    pageIndex = std::clamp<qint64>(pageIndex, 0, pages - 1);

    QStringList columns;
    for (const TSourceColumn &c : s.source->output)
        columns.append(c.expr);
    TSql q(db, u"SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT ? OFFSET ?"_s.arg(columns.join(u", "_s), s.source->from,
                                                                                 s.where.sql, s.order));
    q.bindAll(s.where.binds).bind(pageSize).bind(pageIndex * pageSize).exec();
    TJsonRows rows;
    while (q.next()) {
        rows.beginRow();
        for (int i = 0; i < s.source->output.size(); ++i) {
            const TSourceColumn &c = s.source->output.at(i);
            rows.member(c.name, c.kind, q.value(i));
        }
        rows.endRow();
    }
    const QJsonObject page{{u"pageindex"_s, pageIndex}, {u"pagenum"_s, pages},      {u"records"_s, records},
                           {u"pagesize"_s, pageSize},   {u"table"_s, table},         {u"where"_s, whereObject}};
    TReply reply;
    reply.set(u"page"_s, page).setRaw(u"data"_s, rows.finish());
    return reply;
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
    return runPage(call, call.text(u"table"_s), whereOf(call.request.body.value(u"where"_s)), 0);
}

TReply opSelectPage(TCall &call)
{
    const QJsonValue pageValue = call.request.body.value(u"page"_s);
    if (!pageValue.isObject())
        throw TRefusal(u"分页参数错误！"_s);
    const QJsonObject page = pageValue.toObject();
    const QJsonValue index = page.value(u"pageindex"_s);
    if (!index.isDouble() && !index.isString())
        throw TRefusal(u"分页参数错误！"_s);
    const qint64 pageIndex = index.isDouble() ? qint64(index.toDouble()) : index.toString().toLongLong();
    const QJsonValue records = page.value(u"records"_s);
    const qint64 known = records.isDouble() && records.toDouble() >= 0 && records.toDouble() < 1e12
                             ? qint64(records.toDouble())
                             : -1;
    // The selection is read and checked again: the page object comes from the client.
    return runPage(call, page.value(u"table"_s).toString(), whereOf(page.value(u"where"_s)), pageIndex, known);
}
