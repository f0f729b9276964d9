/*
 * Builds one test client around a local database and a request runner aimed at a loopback port,
 * and makes its asynchronous calls synchronous by spinning the event loop. The constructor builds
 * runner, registration checker and sync engine in that order, each built on the one before. All
 * three read the unit number through a lambda over unitId, so signUp and login change what later
 * requests carry. exchange, settle and download all wait through waitUntil, while upload waits on
 * the engine's uploadApplied signal.
 */
#include "support/testinstallation.h"

#include "service/baseresp.h"
#include "service/identity.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

using namespace Qt::StringLiterals;

TTestInstallation::TTestInstallation(int port, const QString &databaseFile)
{
    TServiceEndpoint endpoint;
    endpoint.host = u"127.0.0.1:%1"_s.arg(port);
    auto unit = [this] { return unitId; };
    runner = std::make_unique<TRequestRunner>(endpoint, unit);
    regCheck = std::make_unique<TRegCheck>(*runner, unit);
    // An empty databaseFile puts goods.db in the object's temporary folder; the schema script runs
    // on whichever file was opened.
    data.OpenDatabase(databaseFile.isEmpty() ? dir.filePath(u"goods.db"_s) : databaseFile);
    data.RunSchemaScript();
    engine = std::make_unique<TSyncEngine>(data, *regCheck, sink, unit);
}

TTestInstallation::~TTestInstallation() = default;

void TTestInstallation::moveTo(int port)
{
    // Only the host changes; every other part of the current endpoint is kept.
    TServiceEndpoint endpoint = runner->endpoint();
    endpoint.host = u"127.0.0.1:%1"_s.arg(port);
    runner->setEndpoint(endpoint);
}

TExchangeReply TTestInstallation::exchange(const std::function<void(TReplyHandler)> &send,
                                           int timeoutMs)
{
    std::optional<TExchangeReply> reply;
    // The handler keeps only the reply text and HTTP code; the wait below ends once the optional
    // is filled.
    send(TReplyHandler([&](const QString &, const QString &, const QString &text, int code) {
        reply = TExchangeReply{text, code};
    }));
    if (!waitUntil([&] { return reply.has_value(); }, timeoutMs))
        return {};
    return *reply;
}

QString TTestInstallation::signUp(const QString &unitName, const QString &user,
                                  const QString &password)
{
    TLoginInfo info;
    info.unitname = unitName;
    info.username = user;
    info.userpwd = password;
    info.tel = u"021-5555"_s;
    // Registration happens before any unit number exists, so requests made during it carry an
    // empty one.
    unitId.clear(); // no unit number yet
    const TExchangeReply reply =
        exchange([&](TReplyHandler h) { regCheck->regunit(info, std::move(h)); });
    const std::optional<QJsonObject> object = ReadDirectReply(reply.text, sink);
    // A refused or unreadable reply gives an empty string rather than a unit number.
    return object ? JsonText(object->value(u"id")) : QString();
}

bool TTestInstallation::login(const QString &unit, const QString &user, const QString &password)
{
    unitId = unit;
    const TLoginInfo info = LoginRequest(unit, user, password, ProgramIdentity());
    const TExchangeReply reply =
        exchange([&](TReplyHandler h) { regCheck->login(info, std::move(h)); });
    TBaseResp resp;
    if (!AcceptReply(resp, reply.code, reply.text, sink) || resp.status < 0)
        return false;
    QList<TUserInfo> users;
    ReadLoginReply(resp.data.toArray(), users);
    current.LoginInfo = info;
    current.ApplyLogin(users);
    // the operations hand the session to the runner themselves
    return !current.LoginInfo.visitid.isEmpty() && runner->visitId() == current.LoginInfo.visitid;
}

bool TTestInstallation::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick; // wakes the wait below when nothing else happens
    tick.start(20);
    // done is tested before the clock, so a condition that already holds returns true even with
    // timeoutMs 0.
    while (!done()) {
        if (clock.hasExpired(timeoutMs))
            return false;
        // WaitForMoreEvents blocks until some event arrives; the 20 ms timer guarantees one, so
        // the time-out is checked at least that often.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool TTestInstallation::settle(int timeoutMs)
{
    return waitUntil([this] { return engine->PendingCount() == 0 && runner->inFlight() == 0; },
                     timeoutMs);
}

bool TTestInstallation::download(const QString &table)
{
    engine->DownloadTable(table);
    return settle();
}

bool TTestInstallation::upload(const QString &table)
{
    // The spy is attached before UploadTable so no emission during the call is missed. A return of
    // 0 means nothing was sent, so there is nothing to wait for; otherwise the wait lasts up to 20
    // s for the first signal.
    QSignalSpy applied(engine.get(), &TSyncEngine::uploadApplied);
    if (engine->UploadTable(table) == 0)
        return true;
    return applied.wait(20000);
}

QStringList TTestInstallation::rows(const QString &sql) const
{
    QSqlQuery query = data.Select(sql);
    QStringList out;
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values.append(query.value(i).toString());
        // A value containing '|' cannot be told apart from two values; a NULL value becomes an
        // empty string.
        out.append(values.join(u'|'));
    }
    return out;
}

int TTestInstallation::number(const QString &sql) const
{
    const QStringList found = rows(sql);
    // Only the first column of the first row is parsed, so text that is not a number gives 0, not
    // -1.
    return found.isEmpty() ? -1 : found.first().section(u'|', 0, 0).toInt();
}
