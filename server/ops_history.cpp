// The change history of rows: one record's (a bill with its lines) and a whole day's.
#include "common/rowkinds.h"
#include "server/costsight.h"
#include "server/operations.h"
#include "server/requestdata.h"
#include "server/rowhistory.h"
#include "server/rows.h"
#include "server/service.h"
#include "server/store.h"

#include <QDate>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// A day's changes are many; a reply holds at most this many, and says when there were more.
constexpr int MaxRows = 5000;

// Reads the history rows a statement selects, leaving out what the user may not see: cost
// columns, and the purchase kinds' bills, to a user who sees no costs.
class THistoryReader
{
public:
    THistoryReader(const TCall &call, QSqlDatabase db) : m_call(call), m_db(db) {}

    void read(const QString &where, const QVariantList &binds)
    {
        const TTableDef &table = *TCatalogue::table(QString::fromUtf16(TRowHistory::TableName));
        TSql q(m_db, u"SELECT %1 FROM rowhistory WHERE unitid = ? AND (%2) ORDER BY updatetime, "
                     "tablename, rowid, action, colname"_s.arg(TRows::selectList(table), where));
        q.bind(m_call.session.unitid);
        for (const QVariant &v : binds)
            q.bind(v);
        q.exec();
        while (q.next()) {
            const TRowValues row = TRows::fromQuery(table, q.query());
            if (!shown(row))
                continue;
            if (m_rows.size() == MaxRows) {
                m_more = true;
                break;
            }
            QJsonObject json = TRows::toJson(table, row);
            json.remove(u"unitid"_s);
            json.remove(u"changeflag"_s);
            m_rows.append(json);
        }
    }

    // The kind of a bill as stored (deleted or not); 0 when there is none.
    int billKind(const QString &batchid)
    {
        const auto known = m_kinds.constFind(batchid);
        if (known != m_kinds.cend())
            return *known;
        TSql q(m_db, u"SELECT reptype FROM goodsbatch WHERE unitid = ? AND id = ?"_s);
        q.bind(m_call.session.unitid).bind(batchid).exec();
        const int kind = q.next() ? q.value(0).toInt() : 0;
        q.query().finish();
        m_kinds.insert(batchid, kind);
        return kind;
    }

    TReply reply() const
    {
        TReply reply;
        reply.set(u"data"_s, m_rows).set(u"more"_s, m_more);
        return reply;
    }

private:
    bool shown(const TRowValues &row)
    {
        if (!m_call.session.hidesCost)
            return true;
        const QString table = row.value(u"tablename"_s).toString();
        if (CostSight::conceals(table, row.value(u"colname"_s).toString()))
            return false;
        const QString bill = table == u"goodsbatch"_s ? row.value(u"rowid"_s).toString()
                                                      : row.value(u"billid"_s).toString();
        return bill.isEmpty() || !CostSight::isPurchaseKind(billKind(bill));
    }

    const TCall &m_call;
    QSqlDatabase m_db;
    QJsonArray m_rows;
    bool m_more = false;
    QHash<QString, int> m_kinds;
};

// The bill a line belongs to, as stored; empty when the line is not stored.
QString billOfLine(const TCall &call, QSqlDatabase db, const QString &lineid)
{
    TSql q(db, u"SELECT batchid FROM goodsdetail WHERE unitid = ? AND id = ?"_s);
    q.bind(call.session.unitid).bind(lineid).exec();
    return q.next() ? q.value(0).toString() : QString();
}

TReply recordHistory(const TCall &call, const QJsonObject &data)
{
    const QString table = data.value(u"table"_s).toString();
    if (!TRowHistory::tracks(table))
        throw TRefusal(u"表[%1]没有修改记录！"_s.arg(table.left(40)));
    const QString id = data.value(u"id"_s).toString();
    if (id.isEmpty() || id.size() > 36)
        throw TRefusal(u"记录id错误！"_s);
    if (table == u"userinfo"_s)
        call.requireAdministrator();
    TTransaction tx(call.core.store(), TTransaction::Mode::Read);
    THistoryReader reader(call, tx.db());
    const QString bill =
        table == u"goodsbatch"_s
            ? id
            : (table == u"goodsdetail"_s ? billOfLine(call, tx.db(), id) : QString());
    if (call.session.hidesCost && !bill.isEmpty() &&
        CostSight::isPurchaseKind(reader.billKind(bill)))
        throw TRefusal(CostSight::purchaseRefusal(), -4);
    if (table == u"goodsbatch"_s) // the bill with its lines
        reader.read(u"(tablename = 'goodsbatch' AND rowid = ?) OR billid = ?"_s, {id, id});
    else
        reader.read(u"tablename = ? AND rowid = ?"_s, {table, id});
    return reader.reply();
}

TReply dayHistory(const TCall &call, const QJsonObject &data)
{
    call.requireAdministrator();
    const auto [from, to] = RequestData::range(data);
    if (from.daysTo(to) > 31)
        throw TRefusal(u"一次最多查询31天的修改日志！"_s);
    TTransaction tx(call.core.store(), TTransaction::Mode::Read);
    THistoryReader reader(call, tx.db());
    reader.read(u"createdate >= ? AND createdate < ?"_s,
                {from.toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s,
                 to.addDays(1).toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s});
    return reader.reply();
}

} // namespace

TReply opGetHistory(TCall &call)
{
    const QJsonObject data = RequestData::of(call);
    return data.contains(u"table"_s) ? recordHistory(call, data) : dayHistory(call, data);
}
