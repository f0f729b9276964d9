/*
 * Runs the operator's command-line actions against the store. run checks a command's argument
 * count and hands it to one handler. Each handler prints its outcome on stdout and errors on
 * stderr, and returns the process exit code: 0 for success, 1 for failure, 2 for bad usage or
 * empty input, and 3 for a non-SQLite backup or a failed check. Handlers that change several rows
 * open one write TTransaction and commit only after every step has run. The helpers unitExists,
 * insertUnit, insertAdministrator and setPassword take the caller's database handle, so they run
 * inside that transaction.
 */
#include "server/admin.h"

#include "common/rowkinds.h"
#include "server/demorecords.h"
#include "server/numbering.h"
#include "server/options.h"
#include "server/passwords.h"
#include "server/rowjson.h"
#include "server/store.h"
#include "server/storebackup.h"
#include "server/storecheck.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVersionNumber>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// qPrintable converts to the local 8-bit encoding, and the newline is appended before the
// conversion.
void print(const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), stdout);
}

int usage(const QString &text)
{
    // Prefixes the program's invocation text and returns 2, so `return usage(...)` both reports
    // and gives the exit code.
    std::fputs(qPrintable(u"usage: quelmor-service [options] "_s + text + u'\n'), stderr);
    return 2;
}

QString now()
{
    // Current local time in TRowJson's format, used for every createdate written here.
    return TRowJson::formatDateTime(QDateTime::currentDateTime());
}

} // namespace

// Lets the caller tell a command name apart from other arguments; each name listed here has a
// branch in run.
bool TAdminCommands::isCommand(const QString &name)
{
    static const QStringList names{u"create-unit"_s,   u"reset-password"_s, u"seed-demo"_s,
                                   u"queue-command"_s, u"publish-update"_s, u"backup"_s,
                                   u"check"_s};
    return names.contains(name);
}

// Fixed-arity commands are checked here; queue-command and publish-update take optional arguments
// and check their own.
int TAdminCommands::run(const QString &command, const QStringList &a)
{
    if (command == u"create-unit"_s)
        return a.size() == 3 ? createUnit(a[0], a[1], a[2])
                             : usage(u"create-unit UNITNAME USER PASSWORD"_s);
    if (command == u"reset-password"_s)
        return a.size() == 3 ? resetPassword(a[0], a[1], a[2])
                             : usage(u"reset-password UNIT USER PASSWORD"_s);
    if (command == u"seed-demo"_s)
        return a.size() == 2 ? seedDemo(a[0], a[1]) : usage(u"seed-demo USER PASSWORD"_s);
    if (command == u"queue-command"_s)
        return queueCommand(a);
    if (command == u"publish-update"_s)
        return publishUpdate(a);
    if (command == u"backup"_s)
        return a.size() == 1 ? backup(a[0]) : usage(u"backup PATH"_s);
    if (command == u"check"_s)
        return a.isEmpty() ? check() : usage(u"check"_s);
    return usage(u"COMMAND ... (see --help)"_s);
}

bool TAdminCommands::unitExists(QSqlDatabase db, const QString &unitid)
{
    // No deleted-row filter is applied, so any unitinfo row with this id counts.
    TSql exists(db, u"SELECT COUNT(*) FROM unitinfo WHERE unitid = ?"_s);
    exists.bind(unitid).exec();
    const bool found = exists.next() && exists.value(0).toLongLong() > 0;
    // Releases the result set before the caller runs further statements on the same connection.
    exists.query().finish();
    return found;
}

void TAdminCommands::insertUnit(QSqlDatabase db, const QString &unitid, const QString &unitName,
                                bool demo)
{
    // The row id is a fresh TCounters id separate from unitid; contact fields start empty, stamp
    // starts at 1 and demo is stored as 1 or 0.
    TSql(db, u"INSERT INTO unitinfo (unitid, id, unitname, tel, qq, email, createdate, stamp, "
             "demo) VALUES (?, ?, ?, '', '', '', ?, 1, ?)"_s)
        .bindAll({unitid, TCounters::newRowId(), unitName, now(), qlonglong(demo ? 1 : 0)})
        .exec();
}

void TAdminCommands::insertAdministrator(QSqlDatabase db, const QString &unitid,
                                         const QString &user, const QString &hash, qint64 stamp)
{
    // The user gets userright 0 and realname equal to the user name; the caller passes stamp 1 for
    // a new unit and the unit's next stamp otherwise.
    TSql(db, u"INSERT INTO userinfo (id, unitid, changeflag, updatetime, createdate, username, "
             "userpwd, userright, realname) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)"_s)
        .bindAll({TCounters::newRowId(), unitid, qlonglong(ChangeFlag::Synced), stamp, now(), user,
                  hash, user})
        .exec();
}

bool TAdminCommands::setPassword(QSqlDatabase db, const QString &unitid, const QString &user,
                                 const QString &hash, qint64 stamp)
{
    // Only live rows match, and exactly one must change; otherwise false is returned before
    // loginfail or sessions are touched.
    TSql update(db, u"UPDATE userinfo SET userpwd = ?, updatetime = ? WHERE unitid = ? AND "
                    "username = ? AND "_s +
                        NotDeletedSql());
    update.bindAll({hash, stamp, unitid, user}).exec();
    if (update.affected() != 1)
        return false;
    // A new password lifts the block of earlier failed logins and ends the sessions the
    // old one opened.
    TSql(db, u"DELETE FROM loginfail WHERE key = ?"_s)
        .bind(u"user:"_s + unitid + u'/' + user)
        .exec();
    TSql(db, u"DELETE FROM sessions WHERE unitid = ? AND username = ?"_s)
        .bind(unitid)
        .bind(user)
        .exec();
    return true;
}

int TAdminCommands::createUnit(const QString &unitName, const QString &user,
                               const QString &password)
{
    // Name and user are checked trimmed but the password is not, so a password of spaces is
    // accepted.
    if (unitName.trimmed().isEmpty() || user.trimmed().isEmpty() || password.isEmpty()) {
        std::fputs("unit name, user and password must not be empty\n", stderr);
        return 2;
    }
    // Hashed before the write transaction opens.
    const QString hash = TPasswords::hash(password);
    TTransaction tx(m_store, TTransaction::Mode::Write);
    // The unit number is drawn inside the same transaction that inserts the unit.
    const QString unitid = TCounters::nextUnitNo(tx.db());
    insertUnit(tx.db(), unitid, unitName.trimmed(), false);
    // Stamp 1 is the first stamp of the new unit.
    insertAdministrator(tx.db(), unitid, user.trimmed(), hash, 1);
    tx.commit();
    print(u"unit %1 created with administrator %2"_s.arg(unitid, user.trimmed()));
    return 0;
}

// The demonstration unit "100" with this sign-in: created the first time, with a few goods,
// customers and accounts (SeedDemoRecords); later runs give the user (added as an
// administrator when missing) this password, so seeding may be repeated any number of times.
int TAdminCommands::seedDemo(const QString &userText, const QString &password)
{
    const QString unitid = u"100"_s;
    const QString user = userText.trimmed();
    if (user.isEmpty() || password.isEmpty()) {
        std::fputs("user and password must not be empty\n", stderr);
        return 2;
    }
    const QString hash = TPasswords::hash(password);
    TTransaction tx(m_store, TTransaction::Mode::Write);
    // First run: the unit, its administrator and the demo records are created together in one
    // commit.
    if (!unitExists(tx.db(), unitid)) {
        insertUnit(tx.db(), unitid, u"演示单位"_s, true);
        insertAdministrator(tx.db(), unitid, user, hash, 1);
        SeedDemoRecords(tx.db(), unitid);
        tx.commit();
        print(u"unit %1 created with administrator %2"_s.arg(unitid, user));
        return 0;
    }
    // The changed or added user row takes the unit's next stamp rather than 1.
    const qint64 stamp = TCounters::nextStamp(tx.db(), unitid);
    const bool existed = setPassword(tx.db(), unitid, user, hash, stamp);
    if (!existed)
        insertAdministrator(tx.db(), unitid, user, hash, stamp);
    SeedDemoRecords(tx.db(), unitid); // units seeded before there were demonstration records
    tx.commit();
    print(existed ? u"unit %1 exists already; the password of %2 is set"_s.arg(unitid, user)
                  : u"unit %1 exists already; administrator %2 added"_s.arg(unitid, user));
    return 0;
}

int TAdminCommands::resetPassword(const QString &unitid, const QString &user,
                                  const QString &password)
{
    if (password.isEmpty()) {
        std::fputs("the password must not be empty\n", stderr);
        return 2;
    }
    const QString hash = TPasswords::hash(password);
    TTransaction tx(m_store, TTransaction::Mode::Write);
    // Short-circuit: a stamp is drawn only when the unit exists. Both failures report "no such
    // user" with exit code 1, and tx is not committed.
    if (!unitExists(tx.db(), unitid) ||
        !setPassword(tx.db(), unitid, user, hash, TCounters::nextStamp(tx.db(), unitid))) {
        std::fputs("no such user\n", stderr);
        return 1;
    }
    tx.commit();
    print(u"password of %1 in unit %2 set"_s.arg(user, unitid));
    return 0;
}

int TAdminCommands::queueCommand(const QStringList &a)
{
    static const QStringList keys{u"tip"_s, u"msg"_s, u"close"_s, u"url"_s};
    // Three or four arguments: unit, a key from this fixed list, a value and an optional
    // parameter.
    if (a.size() < 3 || a.size() > 4 || !keys.contains(a[1]))
        return usage(u"queue-command UNIT tip|msg|close|url VALUE [PARAM]"_s);
    // One insert on the store's connection, with no transaction.
    if (!unitExists(m_store.connection(), a[0])) {
        std::fputs("no such unit\n", stderr);
        return 1;
    }
    // a.value(3) is a default QString when PARAM is absent; delivered starts at 0.
    TSql(m_store.connection(),
         u"INSERT INTO heartcmd (id, unitid, cmdkey, cmdvalue, cmdparam, createdate, delivered) "
         "VALUES (?, ?, ?, ?, ?, ?, 0)"_s)
        .bindAll({TCounters::newRowId(), a[0], a[1], a[2], a.value(3), now()})
        .exec();
    print(u"command %1 queued for unit %2"_s.arg(a[1], a[0]));
    return 0;
}

int TAdminCommands::publishUpdate(const QStringList &args)
{
    QStringList a = args;
    // --confirm may appear anywhere in the list and every occurrence is removed; a VERSION with no
    // leading number is refused.
    const bool confirm = a.removeAll(u"--confirm"_s) > 0;
    if (a.size() != 3 || QVersionNumber::fromString(a[1]).isNull())
        return usage(u"publish-update FILE VERSION CHANGELOG [--confirm]"_s);
    QFile source(a[0]);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fputs("cannot read the program file\n", stderr);
        return 1;
    }
    const QByteArray bytes = source.readAll();
    // Hex SHA-256 of exactly the bytes read, which are also the bytes copied below.
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    QString name = QFileInfo(a[0]).fileName();
    // Every character outside letters, digits, dot, underscore and hyphen becomes "_"; with
    // version 2.1, "my app.exe" is stored as "2.1-my_app.exe".
    name.replace(QRegularExpression(u"[^A-Za-z0-9._-]"_s), u"_"_s);
    name = a[1] + u'-' + name;
    const QDir dir(m_options.updatePath());
    // Creates the update folder if it is missing; a failure here shows up when the target is
    // opened.
    dir.mkpath(u"."_s);
    QFile target(dir.filePath(name));
    // A short write counts as failure.
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size()) {
        std::fputs("cannot write to the update folder\n", stderr);
        return 1;
    }
    target.close();
    TTransaction tx(m_store, TTransaction::Mode::Write);
    // Delete then insert, so publishing the same version again replaces its earlier row.
    TSql(tx.db(), u"DELETE FROM updates WHERE ver = ?"_s).bind(a[1]).exec();
    TSql(
        tx.db(),
        u"INSERT INTO updates (ver, changelog, confirm, filename, sha256, createdate) VALUES (?, ?, ?, ?, ?, ?)"_s)
        .bindAll({a[1], a[2], qlonglong(confirm ? 1 : 0), name, sha, now()})
        .exec();
    tx.commit();
    print(u"version %1 published as %2 (sha256 %3)"_s.arg(a[1], name, sha));
    return 0;
}

int TAdminCommands::backup(const QString &target)
{
    // Exit code 3 tells this case apart from a failed copy.
    if (m_store.dialect().kind() != TSqlDialect::Kind::Sqlite) {
        std::fputs("the store is on PostgreSQL: back it up with pg_dump; nothing was copied\n",
                   stderr);
        return 3;
    }
    const TSqliteBackup::Result result =
        TSqliteBackup::copy(m_store.url().mid(QStringLiteral("sqlite:").size()), target);
    if (!result.ok) {
        std::fputs(qPrintable(u"backup failed: "_s + result.message + u'\n'), stderr);
        return 1;
    }
    print(result.message);
    return 0;
}

int TAdminCommands::check()
{
    // Problems go to stdout one per line and the count goes to stderr; the summary is printed only
    // when there are none.
    TStoreCheck check(m_store);
    const QStringList problems = check.problems();
    for (const QString &problem : problems)
        print(problem);
    if (!problems.isEmpty()) {
        std::fprintf(stderr, "%lld problems found\n", qlonglong(problems.size()));
        return 3;
    }
    print(u"store consistent: "_s + check.summary());
    return 0;
}
