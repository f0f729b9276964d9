#include "server/loginguard.h"

#include "server/store.h"

#include <QDateTime>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

qint64 lockSeconds(qint64 failures, int threshold)
{
    if (failures < threshold)
        return 0;
    const qint64 doublings = std::min<qint64>(failures - threshold, 5);
    return std::min<qint64>(30LL << doublings, 900);
}

} // namespace

TLoginGuard::TLoginGuard(TStore &store, const QString &unitid, const QString &username,
                         const QString &address)
    : m_store(store), m_keys{{u"user:"_s + unitid + u'/' + username, UserThreshold},
                             {u"addr:"_s + address, AddressThreshold}}
{
}

bool TLoginGuard::blocked()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const Key &k : std::as_const(m_keys)) {
        TSql q(m_store.connection(), u"SELECT failures, lastfail FROM loginfail WHERE key = ?"_s);
        q.bind(k.key).exec();
        if (q.next() &&
            now < q.value(1).toLongLong() + lockSeconds(q.value(0).toLongLong(), k.threshold))
            return true;
    }
    return false;
}

void TLoginGuard::failed()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    TTransaction tx(m_store, TTransaction::Mode::Write);
    for (const Key &k : std::as_const(m_keys)) {
        TSql(tx.db(), u"INSERT INTO loginfail (key, failures, lastfail) VALUES (?, 1, ?) ON "
                      u"CONFLICT (key) DO UPDATE "
                      "SET failures = CASE WHEN loginfail.lastfail < ? THEN 1 ELSE "
                      "loginfail.failures + 1 END, "
                      "lastfail = excluded.lastfail"_s)
            .bind(k.key)
            .bind(now)
            .bind(now - 24 * 3600) // a day without failures starts the count again
            .exec();
    }
    tx.commit();
}

void TLoginGuard::succeeded()
{
    TSql(m_store.connection(), u"DELETE FROM loginfail WHERE key = ?"_s)
        .bind(m_keys.first().key)
        .exec();
}
