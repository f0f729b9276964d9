// Sign-up, login, heartbeat, update check, feedback and the unit record.
#include "common/rowkinds.h"
#include "server/changedsince.h"
#include "server/loginguard.h"
#include "server/numbering.h"
#include "server/operations.h"
#include "server/passwords.h"
#include "server/rowjson.h"
#include "server/service.h"
#include "server/store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QStringEncoder>
#include <QVersionNumber>

using namespace Qt::StringLiterals;

namespace {

// Used alike for bad sizes, an unknown user and a wrong password, so the reply does not tell which
// one failed.
const QString WrongLogin = u"单位号、用户名或密码错误！"_s;

// Trims, then cuts to maxChars UTF-16 units instead of refusing longer input.
QString limited(const TCall &call, const QString &member, int maxChars)
{
    return call.text(member).trimmed().left(maxChars);
}

// Counts bytes as GBK encodes them, two per Chinese character, or UTF-8 bytes (three per
// character) when the codec is unavailable. For example, a three-character Chinese name is 6 bytes
// and passes the check in opRegUnit, while two characters give 4 and are refused.
qsizetype gbkLength(const QString &text)
{
    QStringEncoder gbk("GBK");
    if (!gbk.isValid())
        return text.toUtf8().size();
    const QByteArray bytes = gbk.encode(text);
    return bytes.size();
}

} // namespace

TReply opLogin(TCall &call)
{
    const QString unitid = call.text(u"unitid"_s).trimmed();
    const QString username = call.text(u"username"_s).trimmed();
    const QString password = call.text(u"userpwd"_s);
    // These checks refuse before the guard is built, so they record no failure.
    if (unitid.isEmpty() || username.isEmpty() || unitid.size() > 36 || username.size() > 40 ||
        password.size() > 200)
        throw TRefusal(WrongLogin);
    TStore &store = call.core.store();
    TLoginGuard guard(store, unitid, username, call.request.peerAddress);
    // Checked before the query, so a blocked attempt neither verifies a password nor adds a
    // failure; status -2 sets it apart from a wrong login.
    if (guard.blocked())
        throw TRefusal(u"登录失败次数太多，请稍后再试！"_s, -2);

    TSql q(store.connection(),
           u"SELECT u.id, u.userpwd, COALESCE(u.userright, 2), u.username, n.unitname, "
           "COALESCE(u.hidecost, 0) FROM userinfo u "
           "JOIN unitinfo n ON n.unitid = u.unitid "
           "WHERE u.unitid = ? AND u.username = ? AND "_s +
               NotDeletedSql(u"u"));
    q.bind(unitid).bind(username).exec();
    const bool found = q.next();
    // The session is filled even when no user matched, with userright defaulting to 2; it is
    // opened only after the password check passes.
    TSession session{unitid, found ? q.value(0).toString() : QString(), username,
                     found ? q.value(2).toInt() : 2, QString()};
    const QString hash = found ? q.value(1).toString() : QString();
    const QString unitName = found ? q.value(4).toString() : QString();
    session.hidesCost = found && q.value(5).toInt() != 0;
    // the computer the history names: the fingerprint every login of the program sends
    session.computer = limited(call, u"cpuid"_s, 40);
    // The query is finished before verification and before the guard's writes to the store.
    q.query().finish();
    bool ok = false;
    if (found)
        ok = TPasswords::verify(hash, password);
    else
        TPasswords::spendOneVerification(password); // an unknown name costs the same
    if (!ok) {
        // The failure is written and committed before the refusal is thrown.
        guard.failed();
        throw TRefusal(WrongLogin);
    }
    guard.succeeded();
    // The token goes back to the client as visitid.
    const QString token = call.core.sessions().open(session);
    QJsonObject row{{u"UnitID"_s, unitid},
                    {u"UnitName"_s, unitName},
                    {u"UserName"_s, username},
                    {u"visitid"_s, token},
                    {u"id"_s, session.userid},
                    {u"userright"_s, QString::number(session.userright)},
                    {u"hidecost"_s, session.hidesCost ? u"1"_s : u"0"_s},
                    {u"welmsg"_s, u"欢迎使用，%1！"_s.arg(unitName)}};
    call.session = session;
    TReply reply;
    reply.setStatus(0).setMessage(u"登录成功"_s).set(u"data"_s, QJsonArray{row});
    return reply;
}

TReply opRegUnit(TCall &call)
{
    const QString unitName = limited(call, u"unitname"_s, 100);
    const QString username = limited(call, u"username"_s, 20);
    const QString password = call.text(u"userpwd"_s).trimmed();
    if (unitName.isEmpty())
        throw TRefusal(u"单位名称不能为空！"_s);
    if (gbkLength(unitName) <= 5)
        throw TRefusal(u"单位名称长度太短！"_s);
    if (username.isEmpty())
        throw TRefusal(u"管理员用户名不能为空！"_s);
    if (password.isEmpty() || password.size() > 200)
        throw TRefusal(u"密码不能为空！"_s);
    const QString hash = TPasswords::hash(password); // before the write lock is taken

    TTransaction tx(call.core.store(), TTransaction::Mode::Write);
    // The number is drawn inside the same write transaction as both inserts, so the counter change
    // commits only together with them.
    const QString unitid = TCounters::nextUnitNo(tx.db());
    const QString now = TRowJson::formatDateTime(QDateTime::currentDateTime());
    // A new unit starts at stamp 1 and is not a demo unit.
    TSql(tx.db(),
         u"INSERT INTO unitinfo (unitid, id, unitname, tel, qq, email, createdate, stamp, demo) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, 1, 0)"_s)
        .bindAll({unitid, TCounters::newRowId(), unitName, limited(call, u"tel"_s, 50),
                  limited(call, u"qq"_s, 50), limited(call, u"email"_s, 100), now})
        .exec();
    // The first user is the unit's administrator: userright 0, real name set to the user name,
    // marked synced with updatetime 1, phone cut to 20 characters.
    TSql(
        tx.db(),
        u"INSERT INTO userinfo (id, unitid, changeflag, updatetime, createdate, username, userpwd, "
        "userright, realname, telephone) VALUES (?, ?, ?, 1, ?, ?, ?, 0, ?, ?)"_s)
        .bindAll({TCounters::newRowId(), unitid, qlonglong(ChangeFlag::Synced), now, username, hash,
                  username, limited(call, u"tel"_s, 20)})
        .exec();
    tx.commit();
    // Only the unit id goes into the call's session. No login session is opened, and the reply
    // returns the new number as id.
    call.session.unitid = unitid;
    TReply reply(TReply::Style::Direct);
    reply.setStatus(0).setMessage(QString()).set(u"id"_s, unitid);
    return reply;
}

TReply opHeart(TCall &call)
{
    // Picks the unit's oldest undelivered command and marks it delivered in the same statement.
    // The repeated delivered = 0 test changes and returns the row only while it is still unmarked,
    // so a command already handed out is not returned again.
    TSql q(
        call.core.store().connection(),
        u"UPDATE heartcmd SET delivered = 1 WHERE id = (SELECT id FROM heartcmd WHERE unitid = ? "
        u"AND delivered = 0 "
        "ORDER BY createdate, id LIMIT 1) AND delivered = 0 RETURNING cmdkey, cmdvalue, cmdparam"_s);
    q.bind(call.session.unitid).exec();
    // Without a waiting command, the reply carries empty fields and enable 0.
    QJsonObject command{{u"key"_s, QString()},
                        {u"value"_s, QString()},
                        {u"param"_s, QString()},
                        {u"enable"_s, u"0"_s}};
    if (q.next())
        command = {{u"key"_s, q.value(0).toString()},
                   {u"value"_s, q.value(1).toString()},
                   {u"param"_s, q.value(2).toString()},
                   {u"enable"_s, u"1"_s}};
    q.query().finish();
    TReply reply;
    reply.set(u"data"_s, command);
    return reply;
}

TReply opCheckUpdate(TCall &call)
{
    const QVersionNumber running = QVersionNumber::fromString(call.text(u"ver"_s));
    TSql q(call.core.store().connection(),
           u"SELECT ver, changelog, confirm, filename, sha256 FROM updates"_s);
    q.exec();
    // A row wins only if it is newer than the running version and every earlier pick, so the loop
    // keeps the highest. For example, running 2.1 with rows 2.0, 2.3 and 2.2 returns 2.3. A
    // missing ver parses as an empty version, older than any listed one.
    QVersionNumber best = running;
    QJsonObject data;
    while (q.next()) {
        const QVersionNumber v = QVersionNumber::fromString(q.value(0).toString());
        if (QVersionNumber::compare(v, best) <= 0)
            continue;
        best = v;
        data = {{u"confirm"_s, q.value(2).toInt() != 0},
                {u"ver"_s, q.value(0).toString()},
                {u"changelog"_s, q.value(1).toString()},
                {u"url"_s, call.request.baseUrl + u"/goods/update/"_s + q.value(3).toString()},
                {u"sha256"_s, q.value(4).toString()}};
    }
    TReply reply;
    // Status 1 says an update exists; 0 with an empty data object says none.
    reply.setStatus(data.isEmpty() ? 0 : 1).set(u"data"_s, data);
    return reply;
}

TReply opAdviceSave(TCall &call)
{
    // Takes unit and user from the request's own fields rather than the session, and stores the
    // client's address; each score is kept to two characters.
    const QString advice = limited(call, u"advice"_s, 2000);
    if (advice.isEmpty())
        throw TRefusal(u"请输入您的意见！"_s);
    TSql(call.core.store().connection(), u"INSERT INTO advice (id, unitid, username, advice, tel, "
                                         u"pointgood, pointeasy, pointbeauty, address, "
                                         "createdate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s)
        .bindAll({TCounters::newRowId(), limited(call, u"unitid"_s, 36),
                  limited(call, u"username"_s, 40), advice, limited(call, u"tel"_s, 50),
                  limited(call, u"pointgood"_s, 2), limited(call, u"pointeasy"_s, 2),
                  limited(call, u"pointbeauty"_s, 2), call.request.peerAddress,
                  TRowJson::formatDateTime(QDateTime::currentDateTime())})
        .exec();
    TReply reply;
    reply.setMessage(u"感谢您的宝贵意见！"_s);
    return reply;
}

TReply opGetUnitInfo(TCall &call)
{
    TSql q(
        call.core.store().connection(),
        u"SELECT id, unitid, unitname, tel, qq, email, updatetime FROM unitinfo WHERE unitid = ?"_s);
    q.bind(call.session.unitid).exec();
    QJsonArray rows;
    // A missing unit gives an empty array rather than a refusal.
    if (q.next())
        rows.append(QJsonObject{{u"id"_s, q.value(0).toString()},
                                {u"unitid"_s, q.value(1).toString()},
                                {u"unitname"_s, q.value(2).toString()},
                                {u"tel"_s, q.value(3).toString()},
                                {u"qq"_s, q.value(4).toString()},
                                {u"email"_s, q.value(5).toString()},
                                {u"updatetime"_s, q.value(6).toString()}});
    TReply reply(TReply::Style::Direct);
    reply.set(u"data"_s, rows);
    return reply;
}

namespace {

// The unit record as its editor loaded it ("basetime") against the stored one.
void refuseUnitChangedSince(const TCall &call, QSqlDatabase db, const QJsonObject &row,
                            const QStringList &values)
{
    const std::optional<qint64> base = TChangedSince::baseTime(row);
    if (!base)
        return;
    // The first four columns must be in the order of `values`: unitname, tel, qq, email.
    TSql stored(db,
                u"SELECT unitname, tel, qq, email, updatetime FROM unitinfo WHERE unitid = ?"_s);
    stored.bind(call.session.unitid).exec();
    if (!stored.next())
        return;
    const qint64 written = stored.value(4).toLongLong();
    bool changes = false;
    for (int i = 0; i < values.size(); ++i)
        changes = changes || stored.value(i).toString() != values[i];
    stored.query().finish();
    // Refuses only when the stored record was written after the editor's base time and some new
    // value differs from the stored one, so saving unchanged values passes. Without a base time or
    // a unit row, nothing is checked.
    if (written > *base && changes)
        TChangedSince::refuse(db, call.session.unitid, written, call.session.userid);
}

} // namespace

TReply opSetUnitInfo(TCall &call)
{
    call.requireAdministrator();
    const QJsonArray rows = call.request.body.value(u"data"_s).toArray();
    if (rows.isEmpty() || !rows.first().isObject())
        throw TRefusal(u"没有单位信息！"_s);
    const QJsonObject row = rows.first().toObject();
    call.checkUnit(row.value(u"unitid"_s).toString());
    // Unlike limited(), a field that is too long is refused with its name instead of being cut.
    const auto field = [&](const QString &name, int maxChars) {
        const QString v = row.value(name).toString().trimmed();
        if (v.size() > maxChars)
            throw TRefusal(u"字段[%1]的内容太长"_s.arg(name));
        return v;
    };
    const QString unitName = field(u"unitname"_s, 100);
    if (unitName.isEmpty())
        throw TRefusal(u"请输入单位名称"_s);
    TTransaction tx(call.core.store(), TTransaction::Mode::Write);
    // The demo check runs inside the write transaction, before any stamp is drawn.
    TSql demo(tx.db(), u"SELECT demo FROM unitinfo WHERE unitid = ?"_s);
    demo.bind(call.session.unitid).exec();
    if (demo.next() && demo.value(0).toInt() != 0)
        throw TRefusal(u"当前用的是测试号登录，不能保存！"_s);
    demo.query().finish();
    // The order matches both the columns refuseUnitChangedSince compares and the UPDATE's
    // placeholders.
    const QStringList values{unitName, field(u"tel"_s, 50), field(u"qq"_s, 50),
                             field(u"email"_s, 100)};
    refuseUnitChangedSince(call, tx.db(), row, values);
    // The new stamp becomes the unit's updatetime, is recorded with the writer, and is returned in
    // the reply.
    const qint64 stamp = TCounters::nextStamp(tx.db(), call.session.unitid);
    TSql(tx.db(), u"UPDATE unitinfo SET unitname = ?, tel = ?, qq = ?, email = ?, updatetime = ? "
                  u"WHERE unitid = ?"_s)
        .bindAll({values[0], values[1], values[2], values[3], stamp, call.session.unitid})
        .exec();
    TChangedSince::recordWriter(tx.db(), call.session.unitid, stamp, call.session.userid,
                                call.session.username);
    tx.commit();
    TReply reply;
    reply.setMessage(u"保存成功"_s).set(u"updatetime"_s, stamp);
    return reply;
}
