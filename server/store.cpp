#include "server/store.h"

#include "common/rowkinds.h"
#include "server/catalogue.h"
#include "server/debtbooks.h"
#include "server/numbering.h"
#include "server/rowjson.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

QAtomicInt storeSerial;

} // namespace

struct TPreparedQuery
{
    explicit TPreparedQuery(QSqlDatabase db) : query(db) {}
    ~TPreparedQuery()
    {
        if (direct)
            sqlite3_finalize(direct);
    }
    QSqlQuery query;
    sqlite3_stmt *direct = nullptr; // a TSqlRows statement on SQLite; the query is then unused
    bool inUse = false;
};

namespace {

// This thread's connections and their prepared statements (by connection and text);
// closed when the thread ends.
struct TThreadConnections
{
    QStringList names;
    QHash<QString, std::shared_ptr<TPreparedQuery>> prepared;
    ~TThreadConnections()
    {
        prepared.clear();
        for (const QString &name : std::as_const(names)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
};
thread_local TThreadConnections threadConnections;

[[noreturn]] void fail(const QString &what, const QSqlError &error)
{
    throw TDatabaseError((what + u": "_s + error.text()).toStdString());
}

// A step of the store's schema. It sees the store as it stands, so that a step adding
// columns leaves out those a newer first step already made.
struct TMigration
{
    int version;
    QStringList (*statements)(const TSqlDialect &, const QSqlDatabase &);
    // Rows the step brings to the new meaning, with bound values, after its statements.
    void (*rows)(QSqlDatabase) = nullptr;
};

// A number the service owns starts at zero: no client sends it, and rows stored before
// the column existed read as zero too.
QString columnDefinition(const TSqlDialect &d, const TColumnDef &c)
{
    const bool number = c.kind == TColumnKind::Integer || c.kind == TColumnKind::Double;
    return c.name + u' ' + d.columnType(c.kind) +
           (number && c.owner == TColumnOwner::Service ? u" DEFAULT 0"_s : QString());
}

QString createTable(const TSqlDialect &d, const TTableDef &t)
{
    QStringList cols;
    for (const TColumnDef &c : t.columns)
        cols.append(columnDefinition(d, c));
    return u"CREATE TABLE IF NOT EXISTS %1 (%2, PRIMARY KEY (unitid, id))"_s.arg(
        t.name, cols.join(u", "_s));
}

QStringList firstSchema(const TSqlDialect &d, const QSqlDatabase &)
{
    QStringList s;
    for (const TTableDef &t : TCatalogue::tables()) {
        s.append(createTable(d, t));
        s.append(
            u"CREATE INDEX IF NOT EXISTS %1_stamp ON %1 (unitid, updatetime, id)"_s.arg(t.name));
    }
    s.append(
        u"CREATE INDEX IF NOT EXISTS goodsinfo_numstamp ON goodsinfo (unitid, goodsnumtime, id)"_s);
    s.append(u"CREATE INDEX IF NOT EXISTS goodsinfo_no ON goodsinfo (unitid, goodsno)"_s);
    s.append(u"CREATE INDEX IF NOT EXISTS goodsdetail_batch ON goodsdetail (unitid, batchid)"_s);
    s.append(u"CREATE INDEX IF NOT EXISTS goodsbatch_date ON goodsbatch (unitid, busidate)"_s);
    s.append(u"CREATE INDEX IF NOT EXISTS finadetail_date ON finadetail (unitid, busidate)"_s);
    s.append(u"CREATE INDEX IF NOT EXISTS goodsnumlog_date ON goodsnumlog (unitid, createdate)"_s);
    // The unit record with its counters: the stamp of the last write and the demo flag.
    s.append(
        u"CREATE TABLE IF NOT EXISTS unitinfo (unitid TEXT PRIMARY KEY, id TEXT, unitname TEXT, "
        u"tel TEXT, "
        "qq TEXT, email TEXT, createdate TEXT, stamp BIGINT NOT NULL DEFAULT 0, demo BIGINT NOT NULL DEFAULT 0)"_s);
    s.append(u"CREATE TABLE IF NOT EXISTS billcounter (unitid TEXT, reptype BIGINT, day TEXT, seq "
             u"BIGINT, "
             "PRIMARY KEY (unitid, reptype, day))"_s);
    s.append(
        u"CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value BIGINT NOT NULL)"_s);
    s.append(u"CREATE TABLE IF NOT EXISTS sessions (tokenhash TEXT PRIMARY KEY, unitid TEXT, "
             u"userid TEXT, "
             "username TEXT, userright BIGINT, lastseen BIGINT)"_s);
    s.append(
        u"CREATE TABLE IF NOT EXISTS loginfail (key TEXT PRIMARY KEY, failures BIGINT, lastfail BIGINT)"_s);
    s.append(u"CREATE TABLE IF NOT EXISTS heartcmd (id TEXT PRIMARY KEY, unitid TEXT, cmdkey TEXT, "
             u"cmdvalue TEXT, "
             "cmdparam TEXT, createdate TEXT, delivered BIGINT NOT NULL DEFAULT 0)"_s);
    s.append(
        u"CREATE TABLE IF NOT EXISTS advice (id TEXT PRIMARY KEY, unitid TEXT, username TEXT, "
        u"advice TEXT, "
        "tel TEXT, pointgood TEXT, pointeasy TEXT, pointbeauty TEXT, address TEXT, createdate TEXT)"_s);
    s.append(u"CREATE TABLE IF NOT EXISTS updates (ver TEXT PRIMARY KEY, changelog TEXT, confirm "
             u"BIGINT, "
             "filename TEXT, sha256 TEXT, createdate TEXT)"_s);
    s.append(
        u"INSERT INTO counters (name, value) VALUES ('unitno', 1000) ON CONFLICT (name) DO NOTHING"_s);
    return s;
}

// Statements without values run unprepared: PostgreSQL cannot prepare DDL or BEGIN.
void control(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        fail(sql.left(80), q.lastError());
}

// List indexes: only live rows, in each list's default order with the key last, so a
// page and a count read the index alone.
QStringList listIndexes(const TSqlDialect &d, const QSqlDatabase &)
{
    const QList<QPair<QString, QString>> lists{
        {u"goodsinfo"_s, u"goodsno"_s},   {u"custinfo"_s, u"custno"_s},
        {u"finainfo"_s, u"finano"_s},     {u"goodsbatch"_s, u"busidate"_s},
        {u"finadetail"_s, u"busidate"_s}, {u"goodsdetail"_s, u"batchid"_s},
        {u"userinfo"_s, u"username"_s}};
    QStringList s;
    for (const auto &l : lists)
        s.append(u"CREATE INDEX IF NOT EXISTS %1_list ON %1 (unitid, %2%3, id) WHERE %4"_s.arg(
            l.first, l.second, d.indexNullsFirst(), NotDeletedSql()));
    s.append(u"DROP INDEX IF EXISTS goodsinfo_no"_s);
    return s;
}

// Who made each write request of a unit (a refused save names the writer of the row), and
// the unit record's own stamp, so that its editor is guarded like a row.
QStringList writeLog(const TSqlDialect &, const QSqlDatabase &)
{
    return {u"CREATE TABLE IF NOT EXISTS writelog (unitid TEXT, stamp BIGINT, userid TEXT, "
            u"username TEXT, writetime TEXT, PRIMARY KEY (unitid, stamp))"_s,
            u"ALTER TABLE unitinfo ADD COLUMN updatetime BIGINT NOT NULL DEFAULT 0"_s};
}

// The columns of these tables that the store does not have yet, added as the vocabulary
// declares them. A store made after them has them from its first step.
QStringList missingColumns(const TSqlDialect &d, const QSqlDatabase &db, const QStringList &tables)
{
    QStringList s;
    for (const QString &name : tables) {
        const QSqlRecord stored = db.record(name);
        for (const TColumnDef &c : TCatalogue::table(name)->columns)
            if (!stored.contains(c.name))
                s.append(u"ALTER TABLE %1 ADD COLUMN %2"_s.arg(name, columnDefinition(d, c)));
    }
    return s;
}

// Bill states and returns: goodsbatch.billstate and sourceid, goodsdetail.sourcelineid,
// finadetail.billstate. Every old bill and entry stands as entered.
QStringList billStates(const TSqlDialect &d, const QSqlDatabase &db)
{
    return missingColumns(d, db, {u"goodsbatch"_s, u"goodsdetail"_s, u"finadetail"_s}) +
           QStringList{u"CREATE INDEX IF NOT EXISTS goodsbatch_source ON goodsbatch (unitid, "
                       u"sourceid)"_s,
                       u"CREATE INDEX IF NOT EXISTS goodsdetail_sourceline ON goodsdetail "
                       u"(unitid, sourcelineid)"_s};
}

// A bill posts by comparing its journal with its lines, and old writes are pruned by age.
QStringList journalByBill(const TSqlDialect &, const QSqlDatabase &)
{
    return {u"CREATE INDEX IF NOT EXISTS goodsnumlog_batch ON goodsnumlog (unitid, batchid)"_s,
            u"CREATE INDEX IF NOT EXISTS writelog_time ON writelog (writetime)"_s};
}

// Money owed: what was paid with a bill, payments naming their partner, opening balances,
// the partner ledger and the settlements, with the indexes the statement and the debts list
// read. Every old bill was paid in full; an old row's last save is its last write.
QStringList debts(const TSqlDialect &d, const QSqlDatabase &db)
{
    QStringList s =
        missingColumns(d, db, {u"goodsbatch"_s, u"finadetail"_s, u"custinfo"_s, u"finainfo"_s});
    for (const QString &table : {u"partnerledger"_s, u"settlement"_s}) {
        s.append(createTable(d, *TCatalogue::table(table)));
        s.append(
            u"CREATE INDEX IF NOT EXISTS %1_stamp ON %1 (unitid, updatetime, id)"_s.arg(table));
    }
    s << u"CREATE INDEX IF NOT EXISTS partnerledger_partner ON partnerledger (unitid, custid, "
         "busidate)"_s
      << u"CREATE INDEX IF NOT EXISTS partnerledger_source ON partnerledger (unitid, sourceid)"_s
      // the debts list reads the live ledger by partner and source from this index alone
      << u"CREATE INDEX IF NOT EXISTS partnerledger_ages ON partnerledger (unitid, custid, "
         "sourceid, busidate, kind, amount) WHERE "_s +
             NotDeletedSql()
      << u"CREATE INDEX IF NOT EXISTS settlement_bill ON settlement (unitid, batchid)"_s
      << u"CREATE INDEX IF NOT EXISTS settlement_payment ON settlement (unitid, payid)"_s
      << u"CREATE INDEX IF NOT EXISTS goodsbatch_partner ON goodsbatch (unitid, custid, "
         "busidate)"_s
      << u"CREATE INDEX IF NOT EXISTS finadetail_partner ON finadetail (unitid, custid, "
         "busidate)"_s
      << u"CREATE INDEX IF NOT EXISTS finadetail_account ON finadetail (unitid, finaid)"_s
      << u"UPDATE goodsbatch SET payamt = occuramt WHERE payamt IS NULL"_s
      << u"UPDATE custinfo SET savetime = updatetime WHERE COALESCE(savetime, 0) = 0"_s
      << u"UPDATE finainfo SET savetime = updatetime WHERE COALESCE(savetime, 0) = 0"_s;
    return s;
}

// The balance a shop typed into a partner's or an account's 余额 becomes its opening
// balance, dated when the row was made; the balances are then their journals' sums.
void openingBalances(QSqlDatabase db)
{
    struct TOld
    {
        QString unitid, id, day;
        double balance;
        qint64 stamp;
    };
    const auto read = [&](const QString &sql) {
        QList<TOld> rows;
        TSql q(db, sql);
        q.exec();
        while (q.next()) {
            bool ok = false;
            const double balance = q.value(2).toString().trimmed().toDouble(&ok);
            rows.append({q.value(0).toString(), q.value(1).toString(),
                         TDebtBooks::dayOf(q.value(3)),
                         ok && std::isfinite(balance) && std::abs(balance) < 1e12
                             ? TDebtBooks::cents(balance)
                             : 0.0,
                         q.value(4).toLongLong()});
        }
        return rows;
    };
    // partners with a ledger already came through here (or were kept by the service)
    const QList<TOld> partners =
        read(u"SELECT c.unitid, c.id, c.custbal, c.createdate, c.updatetime FROM custinfo c WHERE "
             "c.openbal IS NULL AND NOT EXISTS (SELECT 1 FROM partnerledger l WHERE l.unitid = "
             "c.unitid AND l.custid = c.id)"_s);
    for (const TOld &p : partners) {
        TSql(db, u"UPDATE custinfo SET openbal = ?, opendate = ?, custbal = ? WHERE unitid = ? "
                 "AND id = ?"_s)
            .bindAll({p.balance, p.day + u" 00:00:00"_s, TDebtBooks::balanceText(p.balance),
                      p.unitid, p.id})
            .exec();
        if (p.balance != 0.0)
            TSql(db, u"INSERT INTO partnerledger (id, unitid, changeflag, updatetime, createdate, "
                     "custid, sourceid, kind, busidate, amount) VALUES (?, ?, 0, ?, ?, ?, ?, ?, "
                     "?, ?)"_s)
                .bindAll({TCounters::newRowId(), p.unitid, p.stamp,
                          TRowJson::formatDateTime(QDateTime::currentDateTime()), p.id, p.id,
                          int(LedgerOpening), p.day, p.balance})
                .exec();
    }
    const QList<TOld> accounts =
        read(u"SELECT unitid, id, finabal, createdate, updatetime FROM finainfo WHERE openbal IS "
             "NULL"_s);
    for (const TOld &a : accounts) {
        TSql(db, u"UPDATE finainfo SET openbal = ?, opendate = ? WHERE unitid = ? AND id = ?"_s)
            .bindAll({a.balance, a.day + u" 00:00:00"_s, a.unitid, a.id})
            .exec();
        TSql(db, u"UPDATE finainfo SET finabal = ? WHERE unitid = ? AND id = ?"_s)
            .bindAll({TDebtBooks::balanceText(TDebtBooks::accountBalance(db, a.unitid, a.id)),
                      a.unitid, a.id})
            .exec();
    }
}

// Cost: the goods' moving average, each line's unit cost, each movement's unit cost and
// order, and the users who see no costs. What was there before takes the goods' purchase
// price as it stands now: every goods costs its purchase price, every posted line and
// every movement went at it, and a goods whose journal has no opening row gets one of
// nothing at that price, dated before all its movements, where the walk of its average
// starts. Lines still waiting for their header are stamped when it comes.
QStringList costs(const TSqlDialect &d, const QSqlDatabase &db)
{
    const QString price = u"(SELECT COALESCE(g.goodspricein, 0) FROM goodsinfo g WHERE g.unitid = "
                          "%1.unitid AND g.id = %1.goodsid)"_s;
    return missingColumns(d, db,
                          {u"goodsinfo"_s, u"goodsdetail"_s, u"goodsnumlog"_s, u"userinfo"_s}) +
           QStringList{
               u"UPDATE goodsinfo SET goodscost = COALESCE(goodspricein, 0)"_s,
               u"UPDATE goodsdetail SET goodscost = CASE WHEN EXISTS (SELECT 1 FROM goodsbatch h "
               "WHERE h.unitid = goodsdetail.unitid AND h.id = goodsdetail.batchid) THEN %1 "
               "END"_s.arg(price.arg(u"goodsdetail"_s)),
               u"UPDATE goodsnumlog SET seq = 0, goodscost = %1"_s.arg(price.arg(u"goodsnumlog"_s)),
               u"INSERT INTO goodsnumlog (id, unitid, changeflag, updatetime, createdate, goodsid, "
               "batchid, lineid, goodsnum, goodsprice, goodsamt, goodscost, seq) SELECT 'O-' || "
               "g.id, g.unitid, 0, 0, g.createdate, g.id, '', '', 0, COALESCE(g.goodspricein, 0), "
               "0, COALESCE(g.goodspricein, 0), 0 FROM goodsinfo g WHERE NOT EXISTS (SELECT 1 "
               "FROM goodsnumlog l WHERE l.unitid = g.unitid AND l.goodsid = g.id AND "
               "COALESCE(l.batchid, '') = '')"_s,
               // the margin reads the live lines of a bill from this index alone
               u"CREATE INDEX IF NOT EXISTS goodsdetail_margin ON goodsdetail (unitid, batchid, "
               "goodsid, goodsnum, goodsamt, goodscost) WHERE "_s +
                   NotDeletedSql()};
}

// The rows' change history, read by record and by day, and the computer each session's
// login named, which the history keeps with each change. Sessions of before sign no computer.
QStringList history(const TSqlDialect &d, const QSqlDatabase &db)
{
    QStringList s{
        createTable(d, *TCatalogue::table(u"rowhistory"_s)),
        u"CREATE INDEX IF NOT EXISTS rowhistory_row ON rowhistory (unitid, tablename, "
        "rowid, updatetime)"_s,
        u"CREATE INDEX IF NOT EXISTS rowhistory_time ON rowhistory (unitid, createdate)"_s,
        u"CREATE INDEX IF NOT EXISTS rowhistory_bill ON rowhistory (unitid, billid)"_s};
    if (!db.record(u"sessions"_s).contains(u"computer"_s))
        s.append(u"ALTER TABLE sessions ADD COLUMN computer TEXT"_s);
    return s;
}

const QList<TMigration> &migrations()
{
    static const QList<TMigration> all{{1, &firstSchema},   {2, &listIndexes},
                                       {3, &writeLog},      {4, &billStates},
                                       {5, &journalByBill}, {6, &debts, &openingBalances},
                                       {7, &costs},         {8, &history}};
    return all;
}

} // namespace

TStore::TStore(const QString &url)
    : m_url(url), m_dialect(url.startsWith(u"postgres"_s) ? TSqlDialect::Kind::Postgres
                                                          : TSqlDialect::Kind::Sqlite),
      m_connectionPrefix(u"quelmor-store-%1-"_s.arg(storeSerial.fetchAndAddRelaxed(1)))
{
    if (m_dialect.kind() == TSqlDialect::Kind::Sqlite) {
        if (!url.startsWith(u"sqlite:"_s) || url.size() <= 7)
            throw TDatabaseError("store address must be sqlite:PATH or postgresql://...");
        m_sqlitePath = url.mid(7);
        // "?synchronous=normal" trades the last acknowledged writes at a power loss (never at
        // a crash of the program) for fewer syncs; a store syncs every commit by default
        static const QRegularExpression synchronous(u"\\?synchronous=(full|normal)$"_s);
        if (const QRegularExpressionMatch chosen = synchronous.match(m_sqlitePath);
            chosen.hasMatch()) {
            m_sqliteSynchronous = chosen.captured(1).toUpper();
            m_sqlitePath.chop(chosen.capturedLength());
        }
        QDir().mkpath(QFileInfo(m_sqlitePath).absolutePath());
    } else {
        const QUrl parsed(url);
        if (!parsed.isValid() || parsed.host().isEmpty() || parsed.path().size() < 2)
            throw TDatabaseError("store address must be postgresql://user:password@host:port/name");
    }
}

TStore::~TStore()
{
    if (m_writer.joinable()) {
        {
            const std::lock_guard lock(m_writesMutex);
            m_writerStopping = true;
        }
        m_writesChanged.notify_all();
        m_writer.join();
    }
    if (m_checkpoints.joinable()) {
        {
            const std::lock_guard lock(m_stopMutex);
            m_stopping = true;
        }
        m_stopped.notify_all();
        m_checkpoints.join();
    }
}

void TStore::startCheckpoints()
{
    if (m_dialect.kind() != TSqlDialect::Kind::Sqlite || m_backgroundCheckpoints.exchange(true))
        return;
    m_checkpoints = std::thread([this] {
        std::unique_lock lock(m_stopMutex);
        while (!m_stopped.wait_for(lock, CheckpointInterval, [this] { return m_stopping; })) {
            lock.unlock();
            try {
                checkpointRound();
            } catch (const TDatabaseError &) {
                // the next round tries again
            }
            lock.lock();
        }
    });
}

void TStore::write(const std::function<void()> &work)
{
    if (m_dialect.kind() != TSqlDialect::Kind::Sqlite || std::this_thread::get_id() == m_writerId)
        return work();
    TWriteTask task{&work, nullptr};
    {
        std::unique_lock lock(m_writesMutex);
        if (!m_writer.joinable()) {
            m_writer = std::thread([this] { runWrites(); });
            m_writerId = m_writer.get_id();
        }
        m_writes.push_back(&task);
        m_writesChanged.notify_all();
        m_writesChanged.wait(lock, [&task] { return task.done; });
    }
    if (task.error)
        std::rethrow_exception(task.error);
}

size_t TStore::waitingWrites()
{
    const std::lock_guard lock(m_writesMutex);
    return m_writes.size();
}

void TStore::runWrites()
{
    std::unique_lock lock(m_writesMutex);
    for (;;) {
        m_writesChanged.wait(lock, [this] { return m_writerStopping || !m_writes.empty(); });
        if (m_writes.empty())
            return;
        std::vector<TWriteTask *> group;
        while (!m_writes.empty() && group.size() < MaxWriteGroup) {
            group.push_back(m_writes.front());
            m_writes.pop_front();
        }
        lock.unlock();
        if (group.size() == 1) {
            try {
                (*group.front()->work)();
            } catch (...) {
                group.front()->error = std::current_exception();
            }
        } else {
            runWriteGroup(group);
        }
        lock.lock();
        for (TWriteTask *task : group)
            task->done = true;
        m_writesChanged.notify_all();
    }
}

namespace {

// False once SQLite has ended the transaction itself, as it may on a full disk or an I/O
// error: the work done in it so far is gone.
bool inTransaction(QSqlDatabase db)
{
    const QVariant handle = db.driver()->handle();
    return qstrcmp(handle.typeName(), "sqlite3*") == 0 &&
           sqlite3_get_autocommit(*static_cast<sqlite3 *const *>(handle.constData())) == 0;
}

} // namespace

// A write that fails only loses its savepoint. A write whose failure took the whole
// transaction with it, or a commit that fails, fails every write of the group that ran
// before it; the writes after it start a new group.
void TStore::runWriteGroup(const std::vector<TWriteTask *> &group)
{
    QSqlDatabase db = connection();
    const std::lock_guard writers(m_writerQueue);
    std::vector<TWriteTask *> pending; // done, waiting for the commit
    const auto failPending = [&pending](const std::exception_ptr &error) {
        for (TWriteTask *task : pending)
            task->error = error;
        pending.clear();
    };
    size_t next = 0;
    while (next < group.size()) {
        try {
            control(db, m_dialect.beginWrite());
        } catch (...) {
            for (; next < group.size(); ++next)
                group[next]->error = std::current_exception();
            return;
        }
        m_grouping = true;
        bool lost = false;
        while (next < group.size() && !lost) {
            TWriteTask *task = group[next++];
            try {
                (*task->work)();
                pending.push_back(task);
            } catch (...) {
                task->error = std::current_exception();
                lost = !inTransaction(db);
                if (lost)
                    failPending(task->error);
            }
        }
        m_grouping = false;
        if (lost)
            continue;
        try {
            control(db, u"COMMIT"_s);
            pending.clear();
        } catch (...) {
            failPending(std::current_exception());
            QSqlQuery rollback(db);
            rollback.exec(u"ROLLBACK"_s);
        }
    }
}

// A passive checkpoint copies what it can without waiting for anyone. Under writes that
// never pause it cannot restart the log, which then grows without end: once the log holds
// more than RestartFrames, this process's writers wait while a RESTART checkpoint copies
// the rest and waits (briefly) for older readers, so that the next write starts the log
// from its beginning; journal_size_limit then cuts the file back.
void TStore::checkpointRound()
{
    QSqlDatabase db = connection();
    // this thread's connection waits briefly, for it holds the writers while it waits
    control(db, u"PRAGMA busy_timeout=%1"_s.arg(CheckpointWaitMs));
    if (walFrames(db, u"PASSIVE"_s) < RestartFrames)
        return;
    const std::lock_guard writers(m_writerQueue);
    walFrames(db, u"RESTART"_s);
}

qint64 TStore::walFrames(QSqlDatabase db, const QString &mode)
{
    QSqlQuery q(db);
    if (!q.exec(u"PRAGMA wal_checkpoint(%1)"_s.arg(mode)) || !q.next())
        fail(u"checkpoint"_s, q.lastError());
    return q.value(1).toLongLong(); // frames in the log (busy, log, checkpointed)
}

QSqlDatabase TStore::connection()
{
    const QString name = m_connectionPrefix +
                         QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.isValid() && db.isOpen())
        return db;
    const QString prefix = name + u'\n';
    auto &prepared = threadConnections.prepared;
    for (auto it = prepared.begin(); it != prepared.end();)
        it = it.key().startsWith(prefix) ? prepared.erase(it) : std::next(it);
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(m_dialect.driver(), name);
        threadConnections.names.append(name);
    }
    if (m_dialect.kind() == TSqlDialect::Kind::Sqlite) {
        db.setDatabaseName(m_sqlitePath);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=30000"_s);
    } else {
        const QUrl parsed(m_url);
        db.setHostName(parsed.host());
        db.setPort(parsed.port(5432));
        db.setUserName(parsed.userName());
        db.setPassword(parsed.password());
        db.setDatabaseName(parsed.path().mid(1));
        QStringList options;
        const auto items = QUrlQuery(parsed).queryItems();
        for (const auto &item : items)
            options.append(item.first + u'=' + item.second);
        db.setConnectOptions(options.join(u';'));
    }
    if (!db.open())
        fail(u"cannot open the store"_s, db.lastError());
    if (m_dialect.kind() == TSqlDialect::Kind::Sqlite) {
        control(db, u"PRAGMA journal_mode=WAL"_s);
        // a commit is acknowledged only once the log is on the disk: in WAL mode NORMAL
        // syncs at checkpoints only, and a power loss could take back an acknowledged bill
        control(db, u"PRAGMA synchronous=%1"_s.arg(m_sqliteSynchronous));
        // Reads map the file instead of copying each page through read(); every worker
        // thread has a connection, so this saves a page cache copy per thread too.
        control(db, u"PRAGMA mmap_size=1073741824"_s);
        // A statement inside a write's savepoint keeps its journal in memory, not in a
        // file made and removed for each statement.
        control(db, u"PRAGMA temp_store=MEMORY"_s);
        control(db, u"PRAGMA journal_size_limit=%1"_s.arg(WalSizeLimit));
        if (m_backgroundCheckpoints.load())
            control(db, u"PRAGMA wal_autocheckpoint=0"_s);
    } else {
        // an acknowledged write is flushed: a cluster or database set to synchronous_commit
        // off is overruled for this service's sessions (any stronger setting is kept)
        QSqlQuery q(db);
        if (!q.exec(u"SHOW synchronous_commit"_s) || !q.next())
            fail(u"synchronous_commit"_s, q.lastError());
        if (q.value(0).toString() == u"off"_s)
            control(db, u"SET synchronous_commit TO on"_s);
    }
    return db;
}

void TStore::migrate()
{
    QSqlDatabase db = connection();
    TTransaction tx(*this, TTransaction::Mode::Write);
    if (!m_dialect.migrationLock().isEmpty())
        TSql(db, m_dialect.migrationLock()).exec();
    control(db, u"CREATE TABLE IF NOT EXISTS schemaversion (version BIGINT NOT NULL)"_s);
    TSql current(db, u"SELECT MAX(version) FROM schemaversion"_s);
    current.exec();
    const int have = current.next() ? current.value(0).toInt() : 0;
    current.query().finish();
    for (const TMigration &m : migrations()) {
        if (m.version <= have)
            continue;
        const QStringList statements = m.statements(m_dialect, db);
        for (const QString &statement : statements)
            control(db, statement);
        if (m.rows)
            m.rows(db);
        TSql(db, u"INSERT INTO schemaversion (version) VALUES (?)"_s).bind(m.version).exec();
    }
    tx.commit();
}

TSql::TSql(QSqlDatabase db, const QString &sql)
{
    const QString key = db.connectionName() + u'\n' + sql;
    auto &cache = threadConnections.prepared;
    const auto found = cache.constFind(key);
    if (found != cache.cend() && !(*found)->inUse) {
        m_prepared = *found;
    } else {
        m_prepared = std::make_shared<TPreparedQuery>(db);
        m_prepared->query.setForwardOnly(true);
        if (!m_prepared->query.prepare(sql))
            fail(u"cannot prepare "_s + sql.left(80), m_prepared->query.lastError());
        if (found == cache.cend()) {
            if (cache.size() > 500) // texts made from many column sets: start afresh
                cache.clear();
            cache.insert(key, m_prepared);
        }
    }
    m_prepared->inUse = true;
    m_query = &m_prepared->query;
}

TSql::~TSql()
{
    m_query->finish();
    m_prepared->inUse = false;
}

TSql &TSql::bind(const QVariant &value)
{
    m_query->bindValue(m_bound++, value);
    return *this;
}

TSql &TSql::bindAll(const QVariantList &values)
{
    for (const QVariant &v : values)
        bind(v);
    return *this;
}

TSql &TSql::exec()
{
    if (!m_query->exec())
        fail(u"statement failed "_s + m_query->lastQuery().left(80), m_query->lastError());
    return *this;
}

namespace {

void bindDirect(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    // the same storage classes as Qt's SQLite driver gives each type
    int rc = SQLITE_OK;
    if (value.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        }
    }
    if (rc != SQLITE_OK)
        throw TDatabaseError(std::string("cannot bind a value: ") +
                             sqlite3_errmsg(sqlite3_db_handle(stmt)));
}

} // namespace

TSqlRows::TSqlRows(QSqlDatabase db, const QString &sql, const QVariantList &binds)
{
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        m_sql = std::make_unique<TSql>(db, sql);
        m_sql->bindAll(binds).exec();
        return;
    }
    const QString key = db.connectionName() + u"\ndirect\n"_s + sql;
    auto &cache = threadConnections.prepared;
    const auto found = cache.constFind(key);
    if (found != cache.cend() && !(*found)->inUse) {
        m_prepared = *found;
    } else {
        m_prepared = std::make_shared<TPreparedQuery>(db);
        const QByteArray text = sql.toUtf8();
        auto *connection = *static_cast<sqlite3 *const *>(handle.constData());
        if (sqlite3_prepare_v3(connection, text.constData(), int(text.size()),
                               SQLITE_PREPARE_PERSISTENT, &m_prepared->direct,
                               nullptr) != SQLITE_OK)
            throw TDatabaseError("cannot prepare " + text.left(80).toStdString() + ": " +
                                 sqlite3_errmsg(connection));
        if (found == cache.cend()) {
            if (cache.size() > 500)
                cache.clear();
            cache.insert(key, m_prepared);
        }
    }
    m_prepared->inUse = true;
    m_stmt = m_prepared->direct;
    for (int i = 0; i < binds.size(); ++i)
        bindDirect(m_stmt, i + 1, binds.at(i));
}

TSqlRows::~TSqlRows()
{
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_prepared->inUse = false;
    }
}

bool TSqlRows::next()
{
    if (m_sql)
        return m_sql->next();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw TDatabaseError(std::string("statement failed: ") +
                         sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
}

void TSqlRows::execute(QSqlDatabase db, const QString &sql, const QVariantList &binds)
{
    TSqlRows statement(db, sql, binds);
    while (statement.next()) {
    }
}

bool TSqlRows::isNull(int index) const
{
    return m_sql ? m_sql->value(index).isNull() : sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

qint64 TSqlRows::integer(int index) const
{
    return m_sql ? m_sql->value(index).toLongLong() : sqlite3_column_int64(m_stmt, index);
}

double TSqlRows::real(int index) const
{
    return m_sql ? m_sql->value(index).toDouble() : sqlite3_column_double(m_stmt, index);
}

QByteArray TSqlRows::bytes(int index) const
{
    if (m_sql) {
        const QVariant v = m_sql->value(index);
        return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
    }
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, index));
    return QByteArray::fromRawData(data, sqlite3_column_bytes(m_stmt, index));
}

TTransaction::TTransaction(TStore &store, Mode mode)
    : m_store(store), m_queued(store.writerQueue(), std::defer_lock), m_db(store.connection()),
      m_savepoint(mode == Mode::Write && store.inWriteGroup())
{
    if (m_savepoint) {
        control(m_db, u"SAVEPOINT groupwrite"_s);
        m_open = true;
        return;
    }
    if (mode == Mode::Write && store.dialect().kind() == TSqlDialect::Kind::Sqlite)
        m_queued.lock();
    const TSqlDialect &d = store.dialect();
    control(m_db, mode == Mode::Write ? d.beginWrite() : d.beginRead());
    m_open = true;
}

TTransaction::~TTransaction()
{
    if (!m_open)
        return;
    QSqlQuery rollback(m_db);
    if (m_savepoint) {
        rollback.exec(u"ROLLBACK TO groupwrite"_s);
        rollback.exec(u"RELEASE groupwrite"_s);
    } else {
        rollback.exec(u"ROLLBACK"_s);
    }
}

void TTransaction::commit()
{
    m_open = false;
    if (m_savepoint) {
        control(m_db, u"RELEASE groupwrite"_s);
        return;
    }
    control(m_db, u"COMMIT"_s);
    // The file lock is gone with the commit; the next writer of this process (possibly
    // this thread, in a transaction of its own) may start now.
    if (m_queued.owns_lock())
        m_queued.unlock();
}
