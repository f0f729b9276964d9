#pragma once

// One installation of the client for tests and benchmarks: its own local database, request
// runner, operations and synchronisation engine, talking to a service on a loopback port.
// Several of them against one service act as the computers of one shop.
#include "service/curuserinfo.h"
#include "service/regcheck.h"
#include "store/dataintf.h"
#include "support/recordingsink.h"
#include "sync/syncengine.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The reply text and HTTP code of one exchange; code -1 when no reply came in time.
struct TExchangeReply
{
    QString text;
    int code = -1;
};

class TTestInstallation
{
public:
    // The local database lives in a temporary folder of its own, or in `databaseFile`.
    explicit TTestInstallation(int port, const QString &databaseFile = QString());
    ~TTestInstallation();

    // Points the transport at another service process (a restarted one, for instance).
    void moveTo(int port);

    // Sends one request and waits for its reply in an event loop, as the program does.
    TExchangeReply exchange(const std::function<void(TReplyHandler)> &send, int timeoutMs = 30000);

    // Registers a new unit with `user` as its owner; its unit number, or empty when refused.
    QString signUp(const QString &unitName, const QString &user, const QString &password);
    // Logs in to `unit`: the runner then carries the session, `current` the user.
    bool login(const QString &unit, const QString &user, const QString &password);

    // Runs the event loop until `done` holds or the time is up; false on time-out.
    static bool waitUntil(const std::function<bool()> &done, int timeoutMs = 30000);
    // Waits until every request of the engine and the runner has had its reply.
    bool settle(int timeoutMs = 30000);

    // One table through the engine, waiting for the end; false on time-out.
    bool download(const QString &table);
    bool upload(const QString &table);

    // The local database's rows for `sql`, each row's values joined with '|'.
    QStringList rows(const QString &sql) const;
    // The first value of the first row, as a number (-1 without rows).
    int number(const QString &sql) const;

    QTemporaryDir dir;
    TDataIntf data;
    TRecordingSink sink;
    QString unitId;
    TCurUserInfo current;
    std::unique_ptr<TRequestRunner> runner;
    std::unique_ptr<TRegCheck> regCheck;
    std::unique_ptr<TSyncEngine> engine;
};
