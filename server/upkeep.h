#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <thread>

class TStore;

// Bill lines stored without a live header: counted nowhere (a bill posts with its header).
struct THeaderlessBill
{
    QString unitid;
    QString batchid;
    QStringList lineIds;
};

// The service's periodic work, run once as it starts serving and then every hour, by each
// service process (running it twice at once is harmless):
//  - bill lines whose header never came are removed once they are a day old (their age is
//    the time of their write in the write log; a line whose log row is gone is older than
//    that), and whatever stock they moved (as lines did before bills posted as a whole)
//    moves back;
//  - the write log keeps 90 days: a refusal about a row written earlier does not name the
//    writer ("该记录已被其他电脑修改").
class TUpkeep
{
public:
    static constexpr int HeaderlessDays = 1;
    static constexpr int WriteLogDays = 90;
    static constexpr int LinesPerRound = 5000;

    explicit TUpkeep(TStore &store) : m_store(store) {}
    ~TUpkeep() { stop(); }
    TUpkeep(const TUpkeep &) = delete;
    TUpkeep &operator=(const TUpkeep &) = delete;

    void runOnce();
    // Runs now and every hour on a thread of its own until stop().
    void start();
    void stop();

    // Lines without a live header written before `before`, by unit and bill, at most `limit`.
    static QList<THeaderlessBill> headerlessBills(QSqlDatabase db, const QDateTime &before,
                                                  int limit);

private:
    void removeHeaderlessLines();
    void pruneWriteLog();

    TStore &m_store;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
};
