#include "server/pagecache.h"

TPageCache::TPageCache(qint64 budgetBytes)
    : m_budget(std::max<qint64>(0, budgetBytes)), m_entries(m_budget)
{
}

std::optional<QByteArray> TPageCache::find(const QByteArray &key, qint64 stamp)
{
    if (!enabled())
        return std::nullopt;
    const std::lock_guard lock(m_mutex);
    const Entry *entry = m_entries.object(key);
    if (!entry)
        return std::nullopt;
    if (entry->stamp != stamp) {
        m_entries.remove(key);
        return std::nullopt;
    }
    return entry->reply; // shared, not copied
}

void TPageCache::insert(const QByteArray &key, qint64 stamp, const QByteArray &reply)
{
    if (!enabled())
        return;
    const qint64 cost = key.size() + reply.size();
    const std::lock_guard lock(m_mutex);
    // an entry larger than the whole budget is dropped by the cache itself
    m_entries.insert(key, new Entry{stamp, reply}, cost);
}

qint64 TPageCache::bytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.totalCost();
}

QByteArray TPageCache::key(const QString &unitid, const QByteArray &request)
{
    return unitid.toUtf8() + '\n' + request;
}
