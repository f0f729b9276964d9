#pragma once

#include <QByteArray>
#include <QCache>
#include <QString>
#include <mutex>
#include <optional>

// List pages as they were written out, kept with the change stamp their unit had when they
// were read. Every write of a unit moves that stamp in the write's own transaction, so a
// page is served again only while nothing of its unit changed, also when several service
// processes share one store. The stamp is read before the page's rows: a write between the
// two leaves an entry that is older than its rows, which only costs a read.
class TPageCache
{
public:
    explicit TPageCache(qint64 budgetBytes);

    bool enabled() const { return m_budget > 0; }
    // The written reply for the key, when it was read at this stamp of its unit.
    std::optional<QByteArray> find(const QByteArray &key, qint64 stamp);
    void insert(const QByteArray &key, qint64 stamp, const QByteArray &reply);
    qint64 bytes() const;

    // A key of the unit's request: pages of another unit never share it.
    static QByteArray key(const QString &unitid, const QByteArray &request);

private:
    struct Entry
    {
        qint64 stamp;
        QByteArray reply;
    };

    const qint64 m_budget;
    mutable std::mutex m_mutex;
    QCache<QByteArray, Entry> m_entries; // cost: bytes of key and reply
};
