#pragma once

#include <QString>

class TStore;

// Slows down password guessing, in the store so that it holds across processes.
// - One unit and user: after 5 failures in a row its logins are refused unchecked for 30 s,
//   doubling with each further failure up to 15 minutes; a successful login or the
//   operator's password reset clears the count.
// - One client address (the forwarded one behind a trusted proxy): 20 failures within
//   15 minutes close that address to logins for the rest of those 15 minutes; then it
//   starts afresh. The closure keeps out guessing over many users only: a user who has
//   logged in from that address before is still checked, so one person's wrong passwords
//   do not lock the rest of a shop out.
class TLoginGuard
{
public:
    static constexpr int UserThreshold = 5;
    static constexpr int AddressThreshold = 20;
    static constexpr qint64 AddressWindowSeconds = 15 * 60;

    TLoginGuard(TStore &store, const QString &unitid, const QString &username,
                const QString &address);

    bool blocked();
    void failed();
    void succeeded();

private:
    bool userBlocked(qint64 now);
    bool addressBlocked(qint64 now);
    bool knownHere(qint64 now);

    TStore &m_store;
    QString m_userKey;
    QString m_addressKey;
    QString m_knownKey; // this user has logged in from this address
};
