/*
 * Keeps login failure counts in the store's loginfail table under three kinds of key: one per unit
 * and user, one per client address, and one per address, unit and user that has logged in. From
 * these it decides whether an attempt is refused before its password is checked. The caller checks
 * blocked() first, then reports the outcome through failed() or succeeded(); each writes its rows
 * in one write transaction.
 */
#include "server/loginguard.h"

#include "server/store.h"

#include <QDateTime>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 DaySeconds = 24 * 3600;
constexpr qint64 KnownForSeconds = 90 * DaySeconds;

// Lock length from the threshold on: 5 failures give 30 s, 6 give 60 and 9 give 480, while 10
// would give 960 and is capped to 900. The shift is capped at 5, so it stays small for any count.
qint64 userLockSeconds(qint64 failures)
{
    if (failures < TLoginGuard::UserThreshold)
        return 0;
    const qint64 doublings = std::min<qint64>(failures - TLoginGuard::UserThreshold, 5);
    return std::min<qint64>(30LL << doublings, 900);
}

} // namespace

TLoginGuard::TLoginGuard(TStore &store, const QString &unitid, const QString &username,
                         const QString &address)
    : m_store(store), m_userKey(u"user:"_s + unitid + u'/' + username),
      m_addressKey(u"addr:"_s + address),
      m_knownKey(u"seen:"_s + address + u'|' + unitid + u'/' + username)
{
}

bool TLoginGuard::blocked()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The address closure is waived for a user already known at that address; the user's own lock
    // applies either way.
    return userBlocked(now) || (addressBlocked(now) && !knownHere(now));
}

bool TLoginGuard::userBlocked(qint64 now)
{
    TSql q(m_store.connection(), u"SELECT failures, lastfail FROM loginfail WHERE key = ?"_s);
    q.bind(m_userKey).exec();
    // The lock runs from the last failure, so each further failure both lengthens it and restarts
    // it.
    return q.next() && now < q.value(1).toLongLong() + userLockSeconds(q.value(0).toLongLong());
}

// For an address, lastfail holds the start of its 15-minute window.
bool TLoginGuard::addressBlocked(qint64 now)
{
    TSql q(m_store.connection(), u"SELECT failures, lastfail FROM loginfail WHERE key = ?"_s);
    q.bind(m_addressKey).exec();
    return q.next() && q.value(0).toLongLong() >= AddressThreshold &&
           now < q.value(1).toLongLong() + AddressWindowSeconds;
}

bool TLoginGuard::knownHere(qint64 now)
{
    TSql q(m_store.connection(), u"SELECT lastfail FROM loginfail WHERE key = ?"_s);
    q.bind(m_knownKey).exec();
    // For a known pair, lastfail holds the time of the last successful login, which counts for 90
    // days.
    return q.next() && q.value(0).toLongLong() > now - KnownForSeconds;
}

void TLoginGuard::failed()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    TTransaction tx(m_store, TTransaction::Mode::Write);
    // a day without failures starts the user's count again
    TSql(tx.db(), u"INSERT INTO loginfail (key, failures, lastfail) VALUES (?, 1, ?) "
                  "ON CONFLICT (key) DO UPDATE SET failures = CASE WHEN loginfail.lastfail < ? "
                  "THEN 1 ELSE loginfail.failures + 1 END, lastfail = excluded.lastfail"_s)
        .bind(m_userKey)
        .bind(now)
        .bind(now - DaySeconds)
        .exec();
    // The window keeps its start. Within 15 minutes of it the count rises and lastfail stays;
    // after that, count and start restart at 1 and now.
    TSql(tx.db(), u"INSERT INTO loginfail (key, failures, lastfail) VALUES (?, 1, ?) "
                  "ON CONFLICT (key) DO UPDATE SET "
                  "failures = CASE WHEN loginfail.lastfail < ? THEN 1 "
                  "ELSE loginfail.failures + 1 END, "
                  "lastfail = CASE WHEN loginfail.lastfail < ? THEN excluded.lastfail "
                  "ELSE loginfail.lastfail END"_s)
        .bind(m_addressKey)
        .bind(now)
        .bind(now - AddressWindowSeconds)
        .bind(now - AddressWindowSeconds)
        .exec();
    tx.commit();
}

void TLoginGuard::succeeded()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    TTransaction tx(m_store, TTransaction::Mode::Write);
    // The user's count is dropped, and the pair is marked known with the current time; its
    // failures column stays 0.
    TSql(tx.db(), u"DELETE FROM loginfail WHERE key = ?"_s).bind(m_userKey).exec();
    TSql(tx.db(), u"INSERT INTO loginfail (key, failures, lastfail) VALUES (?, 0, ?) "
                  "ON CONFLICT (key) DO UPDATE SET lastfail = excluded.lastfail"_s)
        .bind(m_knownKey)
        .bind(now)
        .exec();
    tx.commit();
}
