/*
 * Backs the lost-update guard. baseTime reads the client's basetime, changes decides whether a
 * save would alter what is stored, and refuse builds the conflict message from writelog.
 * recordWriter fills writelog, keyed by unit and stamp, for refuse to read back.
 */
#include "server/changedsince.h"

#include "server/reply.h"
#include "server/rowjson.h"
#include "server/store.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

// Columns the service sets itself, or that a resend cannot repeat (a password is hashed
// with a new salt every time): never a change of the client's.
bool isOwnedByService(const QString &column)
{
    // changes skips each listed column, so a difference there never counts as a change.
    static const QStringList owned{u"id"_s,         u"unitid"_s,  u"updatetime"_s,
                                   u"createdate"_s, u"userpwd"_s, u"goodsnumtime"_s,
                                   u"batchno"_s};
    return owned.contains(column);
}

} // namespace

std::optional<qint64> TChangedSince::baseTime(const QJsonObject &row)
{
    for (auto it = row.begin(); it != row.end(); ++it) {
        // The member name matches in any case; the first matching member decides.
        if (it.key().compare(QStringView(BaseMember), Qt::CaseInsensitive) != 0)
            continue;
        const QJsonValue v = it.value();
        // A JSON number is truncated toward zero, so 12.9 gives 12.
        if (v.isDouble())
            return qint64(v.toDouble());
        bool ok = false;
        const qint64 stamp = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return stamp;
        // Null or a blank string counts as no basetime; any other value, such as a bool or the
        // text "12a", is refused.
        if (!v.isNull() && !(v.isString() && v.toString().trimmed().isEmpty()))
            throw TRefusal(u"字段[basetime]不是整数"_s);
        return std::nullopt;
    }
    return std::nullopt;
}

bool TChangedSince::changes(const TTableDef &table, const TRowValues &stored,
                            const TRowValues &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (isOwnedByService(it.key()))
            continue;
        const TColumnDef *column = table.column(it.key());
        if (!column)
            continue;
        // Values are compared in the form they would be written for the column's kind, so a resend
        // with the same written form is no change; a column the client left out is never compared.
        if (TRowJson::write(column->kind, it.value()) !=
            TRowJson::write(column->kind, stored.value(it.key())))
            return true;
    }
    return false;
}

void TChangedSince::refuse(QSqlDatabase db, const QString &unitid, qint64 stamp,
                           const QString &currentUserid)
{
    TSql q(db,
           u"SELECT userid, username, writetime FROM writelog WHERE unitid = ? AND stamp = ?"_s);
    q.bind(unitid).bind(stamp).exec();
    // With no log row for the stamp, the refusal names nobody.
    if (!q.next())
        throw TRefusal(u"该记录已被其他电脑修改，请刷新后再改"_s, Conflict);
    // The current user's own earlier write is told apart from another user's, whom the log names.
    const QString who = q.value(0).toString() == currentUserid
                            ? u"您在其他电脑上"_s
                            : u"[%1]"_s.arg(q.value(1).toString());
    throw TRefusal(u"该记录已被%1于%2修改，请刷新后再改"_s.arg(who, q.value(2).toString()),
                   Conflict);
}

void TChangedSince::recordWriter(QSqlDatabase db, const QString &unitid, qint64 stamp,
                                 const QString &userid, const QString &username)
{
    // DO NOTHING keeps the first writer logged for a unit and stamp when the same pair is logged
    // again.
    TSql(db, u"INSERT INTO writelog (unitid, stamp, userid, username, writetime) "
             u"VALUES (?, ?, ?, ?, ?) ON CONFLICT (unitid, stamp) DO NOTHING"_s)
        .bindAll({unitid, stamp, userid, username,
                  TRowJson::formatDateTime(QDateTime::currentDateTime())})
        .exec();
}
