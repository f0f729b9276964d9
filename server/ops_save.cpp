// Saving and deleting rows: one stamp per request, bill numbers, stock, users.
#include "common/rowkinds.h"
#include "common/wirelimits.h"
#include "server/costsight.h"
#include "server/jsonout.h"
#include "server/operations.h"
#include "server/passwords.h"
#include "server/rows.h"
#include "server/service.h"
#include "server/store.h"
#include "server/unitwrite.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// Saves and deletes rows of the tables in this list, and only these, for the session's unit. A
// save hashes user passwords first, then in one write transaction preloads the rows' ids, saves
// each row with the user checks around it, checks that an administrator is left, commits and keeps
// the write's stamp. The reply rows are written after the commit, without the password and, for a
// user who sees no costs, without the concealed columns. A delete takes a where holding only an
// id. Changes to users end the sessions they affect.
const QStringList SaveTables{u"goodsinfo"_s,  u"custinfo"_s,    u"finainfo"_s,
                             u"goodsbatch"_s, u"goodsdetail"_s, u"finadetail"_s,
                             u"syscfg"_s,     u"imageinfo"_s,   u"userinfo"_s};

// The table is checked against the list before the writer's right. userinfo also needs an
// administrator and a unit whose demo flag is 0; a unit with no unitinfo row passes.
const TTableDef &writableTable(const TCall &call, const QString &name)
{
    if (!SaveTables.contains(name))
        throw TRefusal(u"不能保存表[%1]！"_s.arg(name.left(40)));
    call.requireWriter();
    if (name == u"userinfo"_s) {
        call.requireAdministrator();
        // This runs before the write transaction begins, so it reads on the store's plain
        // connection.
        TSql demo(call.core.store().connection(), u"SELECT demo FROM unitinfo WHERE unitid = ?"_s);
        demo.bind(call.session.unitid).exec();
        if (demo.next() && demo.value(0).toInt() != 0)
            throw TRefusal(u"当前用的是测试号登录，不能保存！"_s);
    }
    return *TCatalogue::table(name);
}

// Passwords are hashed before the unit's lock is taken; an empty one keeps the stored hash.
QJsonObject withHashedPassword(QJsonObject row)
{
    // The member name is matched in any case, so "UserPwd" is handled too; only the first match is
    // handled, then the loop stops.
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (it.key().compare(u"userpwd"_s, Qt::CaseInsensitive) != 0)
            continue;
        const QString plain = it.value().toString();
        // An empty password is removed from the row, so the save keeps the stored hash; more than
        // 200 characters is refused. The insert under the same key replaces the plain text with
        // its hash.
        if (plain.isEmpty() || plain.size() > 200) {
            if (plain.size() > 200)
                throw TRefusal(u"密码太长！"_s);
            row.erase(it);
        } else {
            row.insert(it.key(), TPasswords::hash(plain));
        }
        break;
    }
    return row;
}

// This runs on the prepared row, so an empty password, already removed, counts as absent: a new
// user sent with "userpwd": "" is refused by checkUser.
bool hasMember(const QJsonObject &row, const QString &name)
{
    for (auto it = row.begin(); it != row.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Checks of a user row before it is stored.
void checkUser(const TCall &call, QSqlDatabase db, const TRowValues &row, bool isNew,
               bool hasPassword)
{
    const QString id = row.value(u"id"_s).toString();
    // A tombstone only needs the guard against deleting oneself; the other checks are skipped.
    const bool tombstone = row.value(u"changeflag"_s).toInt() == ChangeFlag::Deleted;
    if (tombstone) {
        if (id == call.session.userid)
            throw TRefusal(u"不能删除当前登录的用户！"_s);
        return;
    }
    if (isNew && !hasPassword)
        throw TRefusal(u"新用户必须设置密码！"_s);
    if (isNew && row.value(u"username"_s).toString().trimmed().isEmpty())
        throw TRefusal(u"登录名不能为空！"_s);
    if (row.contains(u"userright"_s)) {
        const int right = row.value(u"userright"_s).toInt();
        // A null right converts to 0 with toInt, so it needs its own test; the only values allowed
        // are 0, 1 and 2.
        if (right < 0 || right > 2 || row.value(u"userright"_s).isNull())
            throw TRefusal(u"权限值无效！"_s);
    }
    if (row.contains(u"username"_s)) {
        // The trimmed name is compared with the unit's other live users; "id <> ?" leaves out the
        // row itself, so saving a user again under its own name passes.
        TSql same(
            db,
            u"SELECT COUNT(*) FROM userinfo WHERE unitid = ? AND username = ? AND id <> ? AND "_s +
                NotDeletedSql());
        same.bind(call.session.unitid)
            .bind(row.value(u"username"_s).toString().trimmed())
            .bind(id)
            .exec();
        if (same.next() && same.value(0).toLongLong() > 0)
            throw TRefusal(u"登录名[%1]已经存在！"_s.arg(row.value(u"username"_s).toString()));
    }
}

// This runs after every row of the request is saved and before the commit, so removing the last
// user with right 0 refuses the whole request.
void checkAdministratorsLeft(const TCall &call, QSqlDatabase db)
{
    TSql q(db, u"SELECT COUNT(*) FROM userinfo WHERE unitid = ? AND "_s + NotDeletedSql() +
                   u" AND userright = 0"_s);
    q.bind(call.session.unitid).exec();
    // No row and a count of 0 are both refused.
    if (!q.next() || q.value(0).toLongLong() == 0)
        throw TRefusal(u"至少需要一个用户是管理员，不能保存！"_s);
}

// A deleted user loses every session; a new password, right or cost flag ends the user's
// sessions but the one that made the change.
void endSessionsOfChangedUser(const TCall &call, const std::optional<TRowValues> &before,
                              const TRowValues &after)
{
    const QString id = after.value(u"id"_s).toString();
    if (after.value(u"changeflag"_s).toInt() == ChangeFlag::Deleted) {
        call.core.sessions().closeUser(call.session.unitid, id);
        return;
    }
    if (!before)
        return;
    // A null and an empty string count as different, so setting a password column from null to ""
    // ends sessions.
    const auto changed = [&](const QString &column) {
        const QVariant was = before->value(column);
        const QVariant is = after.value(column);
        return was.isNull() != is.isNull() || was.toString() != is.toString();
    };
    // an unset flag reads as 0, so a first save of it as 0 changes nothing
    const bool costFlag =
        before->value(u"hidecost"_s).toInt() != after.value(u"hidecost"_s).toInt();
    if (changed(u"userpwd"_s) || changed(u"userright"_s) || costFlag)
        call.core.sessions().closeUser(call.session.unitid, id, call.session.tokenHash);
}

} // namespace

// Each string member named "id", in any case, is taken, so one row may give two ids and a row
// without one gives none; the list is only used to preload the rows.
QStringList rowIds(const QList<QJsonObject> &rows)
{
    QStringList ids;
    for (const QJsonObject &row : rows) {
        for (auto it = row.begin(); it != row.end(); ++it)
            if (it.key().compare(u"id"_s, Qt::CaseInsensitive) == 0 && it.value().isString())
                ids.append(it.value().toString());
    }
    return ids;
}

TReply opSaveTable(TCall &call)
{
    const TTableDef &table = writableTable(call, call.text(u"table"_s));
    const bool users = table.name == u"userinfo"_s;
    const QJsonValue dataValue = call.request.body.value(u"data"_s);
    if (!dataValue.isArray())
        throw TRefusal(u"数据格式错误！"_s);
    const QJsonArray rows = dataValue.toArray();
    // The row count is checked before any row is read or hashed.
    if (rows.size() > WireLimits::MaxRowsPerSave)
        throw TRefusal(u"一次保存的数据太多！"_s);
    QList<QJsonObject> prepared;
    for (const QJsonValue &row : rows) {
        if (!row.isObject())
            throw TRefusal(u"数据格式错误！"_s);
        // Hashing here, before store().write, keeps the costly hash out of the unit's lock.
        prepared.append(users ? withHashedPassword(row.toObject()) : row.toObject());
    }
    TReply reply;
    // An empty array replies at once with an empty data, no transaction and no updatetime.
    if (prepared.isEmpty())
        return reply.set(u"data"_s, QJsonArray());

    QList<TRowValues> stored;
    qint64 stamp = 0;
    call.core.store().write([&] {
        TTransaction tx(call.core.store(), TTransaction::Mode::Write);
        TUnitWrite write(tx, call.session.unitid);
        write.setWriter(call.session.userid, call.session.username, call.session.computer);
        write.setHidesCost(call.session.hidesCost);
        write.preload(table, rowIds(prepared));
        for (const QJsonObject &row : std::as_const(prepared)) {
            std::optional<TRowValues> before;
            if (users) {
                // Only users need the stored row before the save: its absence marks a new user,
                // and it is compared with the saved row to end sessions.
                const TRowValues incoming = TRows::fromClient(table, row, call.session.unitid);
                before = TRows::load(tx.db(), table, call.session.unitid,
                                     incoming.value(u"id"_s).toString());
                checkUser(call, tx.db(), incoming, !before, hasMember(row, u"userpwd"_s));
            }
            const TRowValues after = write.save(table, row);
            if (users)
                endSessionsOfChangedUser(call, before, after);
            stored.append(after);
        }
        // The check runs once, after every row of the request is saved.
        if (users)
            checkAdministratorsLeft(call, tx.db());
        write.finish();
        tx.commit();
        // The stamp is read after the commit and returned as updatetime.
        stamp = write.stamp();
    });
    // The reply is written after the commit: the unit's lock is held no longer than needed.
    TJsonRows written;
    for (const TRowValues &row : std::as_const(stored)) {
        written.beginRow();
        // Members follow the table's column order, not the order the client sent.
        for (const TColumnDef &c : table.columns)
            if (c.name != u"userpwd"_s &&
                !(call.session.hidesCost && CostSight::conceals(table.name, c.name)))
                written.member(c.name, c.kind, row.value(c.name));
        written.endRow();
    }
    reply.setMessage(u"保存成功"_s).set(u"updatetime"_s, stamp).setRaw(u"data"_s, written.finish());
    return reply;
}

TReply opDeleteTable(TCall &call)
{
    const TTableDef &table = writableTable(call, call.text(u"table"_s));
    const QJsonObject where = call.request.body.value(u"where"_s).toObject();
    const QString id = where.value(u"id"_s).toString();
    // The where must hold exactly one member, a non-empty id; {"id": "x", "name": "y"} is refused.
    if (id.isEmpty() || where.size() != 1)
        throw TRefusal(u"删除条件错误！"_s);
    // Deleting oneself is refused here, before the lock is taken.
    if (table.name == u"userinfo"_s && id == call.session.userid)
        throw TRefusal(u"不能删除当前登录的用户！"_s);
    qint64 stamp = 0;
    call.core.store().write([&] {
        TTransaction tx(call.core.store(), TTransaction::Mode::Write);
        TUnitWrite write(tx, call.session.unitid);
        write.setWriter(call.session.userid, call.session.username, call.session.computer);
        write.setHidesCost(call.session.hidesCost);
        // A false result from remove is answered as a row that does not exist.
        if (!write.remove(table, id))
            throw TRefusal(u"要删除的数据不存在！"_s);
        if (table.name == u"userinfo"_s) {
            checkAdministratorsLeft(call, tx.db());
            // Every session of the deleted user is closed, with no token kept, after the
            // administrator check has passed.
            call.core.sessions().closeUser(call.session.unitid, id);
        }
        write.finish();
        tx.commit();
        stamp = write.stamp();
    });
    TReply reply;
    reply.setMessage(u"删除成功"_s).set(u"updatetime"_s, stamp);
    return reply;
}
