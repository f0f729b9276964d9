#pragma once

#include "common/cipher.h"
#include "server/options.h"
#include "server/pagecache.h"
#include "server/reply.h"
#include "server/routing.h"
#include "server/sessions.h"

#include <QJsonObject>
#include <QString>

class TStore;

// One request as the HTTP front hands it over.
struct TRequest
{
    TRoutingText routing;
    QJsonObject body;
    QString visitId; // header X-Visit-Id
    QString peerAddress;
    QString baseUrl; // scheme and host the client used, for addresses in replies
};

// What a request ended with, for the log line.
struct TOutcome
{
    QString unitid;
    int status = 0;
};

// The service's program-wide objects and its operation dispatch.
class TServiceCore
{
public:
    TServiceCore(const TServiceOptions &options, TStore &store);

    const TServiceOptions &options() const { return m_options; }
    TStore &store() { return m_store; }
    TSessions &sessions() { return m_sessions; }
    TPageCache &pageCache() { return m_pageCache; }
    const TRequestCipher &cipher() const { return m_cipher; }

    // Runs the operation; refusals and store failures become negative-status replies.
    QByteArray handle(const TRequest &request, TOutcome *outcome);
    bool known(const QString &busi) const;

private:
    const TServiceOptions &m_options;
    TStore &m_store;
    TSessions m_sessions;
    TRequestCipher m_cipher;
    TPageCache m_pageCache;
};

// An operation's view of its request, with the session when the operation needs one.
struct TCall
{
    TServiceCore &core;
    const TRequest &request;
    TSession session;

    // Refuses a unit number other than the session's (empty is allowed).
    void checkUnit(const QString &unitid) const;
    void requireWriter() const;
    void requireAdministrator() const;
    // Refuses what a user who sees no costs may not do ("查询毛利").
    void refuseIfHidesCost(const QString &what) const;
    QString text(const QString &member) const { return request.body.value(member).toString(); }
};
