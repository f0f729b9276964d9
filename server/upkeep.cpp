/*
 * Runs the service's periodic upkeep on a background thread: start() does one round at once, then
 * waits up to the interval on a condition variable that stop() signals. A round first collects
 * bill lines without a live header in a read transaction. It then removes them through TUnitWrite,
 * in one write transaction per unit, and deletes write-log rows past their age. A database error
 * or refusal ends only that round and is logged as a warning.
 */
#include "server/upkeep.h"

#include "common/rowkinds.h"
#include "server/reply.h"
#include "server/rowjson.h"
#include "server/store.h"
#include "server/unitwrite.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::hours Interval{1};

} // namespace

void TUpkeep::start()
{
    // The mutex is held only around the wait, so stop() can set the flag while a round runs. The
    // predicate is tested under the lock before waiting, so a stop signalled during a round ends
    // the loop without another hour's wait.
    m_thread = std::thread([this] {
        std::unique_lock lock(m_mutex);
        do {
            lock.unlock();
            runOnce();
            lock.lock();
        } while (!m_wake.wait_for(lock, Interval, [this] { return m_stopping; }));
    });
}

void TUpkeep::stop()
{
    // After a join the thread is no longer joinable, so a second stop(), as from the destructor,
    // returns here.
    if (!m_thread.joinable())
        return;
    {
        // Set under the mutex so the thread cannot test the flag between this write and the notify
        // and then sleep through the wake.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void TUpkeep::runOnce()
{
    // a failed round is tried again at the next one; serving goes on
    try {
        removeHeaderlessLines();
        pruneWriteLog();
    } catch (const TDatabaseError &error) {
        qWarning().noquote() << "upkeep:" << error.what();
    } catch (const TRefusal &refusal) {
        qWarning().noquote() << "upkeep:" << refusal.message();
    }
}

QList<THeaderlessBill> TUpkeep::headerlessBills(QSqlDatabase db, const QDateTime &before, int limit)
{
    // A line with no write-log row has a null writetime and counts as old. The order keeps each
    // bill's lines adjacent for the grouping below. The limit counts lines, so a bill may be cut
    // off, and its remaining lines are found in a later round.
    TSql q(db, u"SELECT d.unitid, d.batchid, d.id FROM goodsdetail d LEFT JOIN writelog w "
               "ON w.unitid = d.unitid AND w.stamp = d.updatetime WHERE "_s +
                   NotDeletedSql(u"d") +
                   u" AND NOT EXISTS (SELECT 1 FROM goodsbatch b WHERE b.unitid = d.unitid "
                   "AND b.id = d.batchid AND "_s +
                   NotDeletedSql(u"b") +
                   u") AND (w.writetime IS NULL OR w.writetime < ?) "
                   "ORDER BY d.unitid, d.batchid, d.id LIMIT ?"_s);
    q.bind(TRowJson::formatDateTime(before)).bind(limit).exec();
    QList<THeaderlessBill> bills;
    while (q.next()) {
        const QString unitid = q.value(0).toString();
        const QString batchid = q.value(1).toString();
        // Example: rows (u1,b1,l1), (u1,b1,l2), (u1,b2,l3) give b1 with l1 and l2, then b2 with
        // l3.
        if (bills.isEmpty() || bills.last().unitid != unitid || bills.last().batchid != batchid)
            bills.append({unitid, batchid, {}});
        bills.last().lineIds.append(q.value(2).toString());
    }
    return bills;
}

void TUpkeep::removeHeaderlessLines()
{
    QList<THeaderlessBill> bills;
    {
        TTransaction tx(m_store, TTransaction::Mode::Read);
        bills = headerlessBills(tx.db(), QDateTime::currentDateTime().addDays(-HeaderlessDays),
                                LinesPerRound);
    }
    // one write per unit, so that a unit's stamp is drawn once for its lines
    for (qsizetype first = 0; first < bills.size();) {
        const QString unitid = bills.at(first).unitid;
        qsizetype end = first;
        // Rows are sorted by unit, so each unit's bills form one run from first to end.
        while (end < bills.size() && bills.at(end).unitid == unitid)
            ++end;
        m_store.write([&] {
            TTransaction tx(m_store, TTransaction::Mode::Write);
            TUnitWrite write(tx, unitid);
            for (qsizetype i = first; i < end; ++i)
                write.removeHeaderless(bills.at(i).batchid, bills.at(i).lineIds);
            write.finish();
            tx.commit();
        });
        first = end;
    }
}

void TUpkeep::pruneWriteLog()
{
    m_store.write([&] {
        TTransaction tx(m_store, TTransaction::Mode::Write);
        TSql(tx.db(), u"DELETE FROM writelog WHERE writetime < ?"_s)
            .bind(TRowJson::formatDateTime(QDateTime::currentDateTime().addDays(-WriteLogDays)))
            .exec();
        tx.commit();
    });
}
