#pragma once

#include "server/dialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

// A statement of the store failed; the request ends with an internal error.
class TDatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Where the rows live: a SQLite file ("sqlite:PATH") or a PostgreSQL database
// ("postgresql://user:password@host:port/name"). Each thread gets its own connection.
class TStore
{
public:
    explicit TStore(const QString &url); // throws TDatabaseError on a malformed address
    ~TStore();
    TStore(const TStore &) = delete;
    TStore &operator=(const TStore &) = delete;

    const TSqlDialect &dialect() const { return m_dialect; }
    QString url() const { return m_url; }

    // This thread's connection, opened on first use.
    QSqlDatabase connection();
    // Creates or upgrades the schema; safe to run from several processes at once.
    void migrate();
    // SQLite: the write-ahead log is copied into the file by a thread of its own, so that no
    // request waits for a checkpoint's disk flush, and kept short under continuous writes.
    // Stops with the store.
    void startCheckpoints();
    // SQLite takes one writer at a time; this process's writers queue here instead of
    // polling the file lock with growing sleeps.
    std::mutex &writerQueue() { return m_writerQueue; }
    // Runs `work` (a write transaction and what it reads) and returns what it throws. On
    // SQLite the work of the busy writes runs on one thread, whose connection alone keeps
    // its page cache: another connection's commit empties a connection's cache and mapping,
    // so writers taking turns on many connections read every page again.
    // Writes queued while one runs are run together in one transaction, each in a savepoint
    // of its own: a commit copies every page it changed into the log, and the writes of a
    // busy shop change the same pages (the unit's stamp, the ends of the bill tables).
    void write(const std::function<void()> &work);
    // Writes queued behind the one running.
    size_t waitingWrites();
    // On the writer thread, inside such a group: a write transaction is a savepoint.
    bool inWriteGroup() const
    {
        return std::this_thread::get_id() == m_writerId.load() && m_grouping;
    }

private:
    static constexpr std::chrono::milliseconds CheckpointInterval{100};
    static constexpr qint64 RestartFrames = 2048;    // about 8 MB of 4 KB pages
    static constexpr qint64 WalSizeLimit = 16 << 20; // bytes kept of a restarted log
    static constexpr int CheckpointWaitMs = 2000;    // for older readers, writers held

    static constexpr size_t MaxWriteGroup = 32;
    struct TWriteTask;

    void checkpointRound();
    void runWrites();
    void runWriteGroup(const std::vector<TWriteTask *> &group);
    static qint64 walFrames(QSqlDatabase db, const QString &mode);

    QString m_url;
    TSqlDialect m_dialect;
    QString m_sqlitePath;
    QString m_connectionPrefix;
    std::mutex m_writerQueue;
    std::thread m_checkpoints;
    std::mutex m_stopMutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::atomic<bool> m_backgroundCheckpoints{false};
    QString m_sqliteSynchronous = QStringLiteral("FULL");

    struct TWriteTask
    {
        const std::function<void()> *work;
        std::exception_ptr error;
        bool done = false;
    };
    std::mutex m_writesMutex;
    std::condition_variable m_writesChanged;
    std::deque<TWriteTask *> m_writes;
    std::thread m_writer;
    std::atomic<std::thread::id> m_writerId;
    bool m_writerStopping = false;
    bool m_grouping = false; // the writer thread's own
};

struct TPreparedQuery;

// One statement with bound values; every failure throws TDatabaseError. Statements are
// prepared once per connection and kept, so a repeated statement is only bound and run.
class TSql
{
public:
    TSql(QSqlDatabase db, const QString &sql);
    ~TSql();
    TSql(const TSql &) = delete;
    TSql &operator=(const TSql &) = delete;

    TSql &bind(const QVariant &value);
    TSql &bindAll(const QVariantList &values);
    TSql &exec();
    bool next() { return query().next(); }
    QVariant value(int index) const { return m_query->value(index); }
    QSqlQuery &query() { return *m_query; }
    int affected() const { return m_query->numRowsAffected(); }

private:
    std::shared_ptr<TPreparedQuery> m_prepared;
    QSqlQuery *m_query = nullptr;
    int m_bound = 0;
};

struct sqlite3_stmt;

// The rows of a SELECT read value by value, without a QVariant each: on SQLite straight
// from the library (texts as stored, in UTF-8; the statement is prepared once per
// connection), elsewhere through TSql. Lists and downloads read thousands of values a
// request this way. Every failure throws TDatabaseError.
class TSqlRows
{
public:
    TSqlRows(QSqlDatabase db, const QString &sql, const QVariantList &binds);
    ~TSqlRows();
    TSqlRows(const TSqlRows &) = delete;
    TSqlRows &operator=(const TSqlRows &) = delete;

    bool next();
    // A statement without rows (INSERT, UPDATE), run the same way: the busy writes store
    // thousands of values a request.
    static void execute(QSqlDatabase db, const QString &sql, const QVariantList &binds);
    bool isNull(int index) const;
    qint64 integer(int index) const;
    double real(int index) const;
    // Texts in UTF-8, blobs as stored; on SQLite valid until the next row.
    QByteArray bytes(int index) const;

private:
    std::shared_ptr<TPreparedQuery> m_prepared;
    sqlite3_stmt *m_stmt = nullptr;
    std::unique_ptr<TSql> m_sql;
};

// A transaction on this thread's connection; rolled back unless committed. A write
// transaction holds this process's writer queue until its commit or its end.
class TTransaction
{
public:
    enum class Mode
    {
        Read,
        Write
    };
    TTransaction(TStore &store, Mode mode);
    ~TTransaction();
    TTransaction(const TTransaction &) = delete;
    TTransaction &operator=(const TTransaction &) = delete;

    QSqlDatabase db() const { return m_db; }
    const TSqlDialect &dialect() const { return m_store.dialect(); }
    void commit();

private:
    TStore &m_store;
    std::unique_lock<std::mutex> m_queued;
    QSqlDatabase m_db;
    bool m_savepoint; // a write of a group: the group's transaction is open already
    bool m_open = false;
};
