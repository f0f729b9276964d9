#pragma once

#include <QString>
#include <optional>

class TStore;

struct TSession
{
    QString unitid;
    QString userid;
    QString username;
    int userright = 2;      // 0 administrator, 1 operator, 2 reader
    QString tokenHash;      // names the session in the store; empty before it is opened
    bool hidesCost = false; // userinfo.hidecost: no purchase prices, costs or margins
    QString computer = {};  // the machine fingerprint the login sent ("cpuid")
};

// Sessions live in the store (several service processes may share it). A session is named
// by 128 random bits; the store keeps only their SHA-256. Twelve idle hours end it. A
// session follows its user: each request reads the user's current name and right, and a
// deleted user has no session. The user's cost flag is read the same way.
class TSessions
{
public:
    static constexpr qint64 IdleSeconds = 12 * 3600;

    explicit TSessions(TStore &store) : m_store(store) {}

    // The new session's token (32 hex digits), to hand to the client once.
    QString open(const TSession &session);
    std::optional<TSession> find(const QString &token);
    // Ends the user's sessions, all but the one named by keepTokenHash.
    void closeUser(const QString &unitid, const QString &userid,
                   const QString &keepTokenHash = QString());

private:
    TStore &m_store;
};
