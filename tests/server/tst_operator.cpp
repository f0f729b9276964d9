// Running the service as an operator does: readiness for the service manager, a backup of a
// store that is being written to, and the consistency check of a store changed by hand.
#include "serviceprocess.h"
#include "wireclient.h"

#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace WireRows;

namespace {

// Builds a goodsinfo row whose name is 货品 followed by its number and whose stock is the given
// amount.
QJsonObject goods(const QString &id, const QString &no, double stock)
{
    return {{u"id"_s, id},          {u"goodsno"_s, no},   {u"goodsname"_s, u"货品"_s + no},
            {u"goodsnum"_s, stock}, {u"changeflag"_s, 1}, {u"goodspricein"_s, 2.5}};
}

// Wraps rows as the savetable argument: the table name plus its rows under "data".
QJsonObject save(const QString &table, const QJsonArray &rows)
{
    return {{u"table"_s, table}, {u"data"_s, rows}};
}

// A unit of its own, its administrator logged in; nullptr when that fails.
std::unique_ptr<TWireClient> newUnit(int port, QString *unitid = nullptr)
{
    // registerUnit returns an empty id on failure. In that case no client is returned and unitid
    // is left unchanged.
    auto client = std::make_unique<TWireClient>(port);
    const QString id = client->registerUnit(u"操作测试商店"_s, u"boss"_s, u"secret-9"_s);
    if (id.isEmpty())
        return nullptr;
    if (unitid)
        *unitid = id;
    return client;
}

// A datagram socket in the role of systemd's notification socket.
class TNotifySocket
{
public:
    // Binds a Unix datagram socket at the path. The 20 s receive timeout makes receive() return
    // empty instead of blocking forever when nothing is sent.
    explicit TNotifySocket(const QString &path) : m_fd(::socket(AF_UNIX, SOCK_DGRAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        const timeval wait{20, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~TNotifySocket() { ::close(m_fd); }
    bool bound() const { return m_bound; }
    // Returns one datagram of at most 512 bytes, or an empty array on timeout or error.
    QByteArray receive()
    {
        char buffer[512];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? QByteArray(buffer, n) : QByteArray();
    }

private:
    int m_fd;
    bool m_bound = false;
};

} // namespace

class TstOperator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readinessForTheServiceManager();
    void backupUnderWriteLoad();
    void backupRefusals_data();
    void backupRefusals();
    void checkFindsChangesByHand_data();
    void checkFindsChangesByHand();

private:
    std::unique_ptr<TServiceProcess> m_service;
};

void TstOperator::initTestCase()
{
    // Under PostgreSQL the whole test case is skipped when no cluster can be reached.
    if (TServiceProcess::usesPostgres() && !TServiceProcess::postgresAvailable())
        QSKIP("no PostgreSQL cluster (QUELMOR_TEST_PG_URL); run the tests under "
              "scripts/with-postgres.sh");
    m_service = std::make_unique<TServiceProcess>();
    QVERIFY2(m_service->start(), m_service->log().constData());
}

void TstOperator::readinessForTheServiceManager()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"notify"_s);
    TNotifySocket socket(path);
    QVERIFY(socket.bound());
    TServiceProcess service;
    // NOTIFY_SOCKET is set only around start(), so only this process gets it and not the service
    // the other tests share.
    qputenv("NOTIFY_SOCKET", QFile::encodeName(path));
    const bool started = service.start();
    qunsetenv("NOTIFY_SOCKET");
    QVERIFY2(started, service.log().constData());
    // READY=1 must arrive, and the help page must answer 200 right after it. The second receive
    // expects STOPPING=1 once stop() is called.
    QCOMPARE(socket.receive(), QByteArray("READY=1"));
    // ready means answering
    TWireClient client(service.port());
    QCOMPARE(client.get("/goods/doc/help.php").http, 200);
    service.stop();
    QCOMPARE(socket.receive(), QByteArray("STOPPING=1"));
    QVERIFY(service.log().contains("stopping"));
}

void TstOperator::backupUnderWriteLoad()
{
    const QString target = m_service->dataDir() + u"/backup.db"_s;
    // A PostgreSQL store refuses the backup command with exit code 3 and leaves no file behind.
    if (TServiceProcess::usesPostgres()) {
        QByteArray out;
        QCOMPARE(m_service->command({u"backup"_s, target}, &out), 3);
        QVERIFY(!QFile::exists(target));
        return;
    }
    QString unitid;
    auto admin = newUnit(m_service->port(), &unitid);
    QVERIFY(admin);
    // A writer saves one goods row a request, as fast as the service takes them.
    QMutex mutex;
    QStringList acknowledged;
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    // The writer logs in on its own connection. A failed login sets refused and ends the thread.
    // Each save with a nonzero status counts as refused, and only acknowledged ids are recorded,
    // under the mutex.
    std::thread writer([&] {
        TWireClient client(m_service->port());
        if (!client.login(unitid, u"boss"_s, u"secret-9"_s)) {
            refused = 1;
            return;
        }
        for (int n = 0; !stop; ++n) {
            const QString id = newId();
            const auto r = client.call(u"savetable"_s,
                                       save(u"goodsinfo"_s, {goods(id, QString::number(n), 1)}));
            if (r.status() != 0) {
                ++refused;
                continue;
            }
            const QMutexLocker lock(&mutex);
            acknowledged.append(id);
        }
    });
    // Returns a copy taken under the lock, so the test thread reads a snapshot while the writer
    // keeps appending.
    const auto acknowledgedSoFar = [&] {
        const QMutexLocker lock(&mutex);
        return acknowledged;
    };
    // Waits up to 60 s for 50 acknowledged rows or any refusal, so the backup starts while writes
    // are still flowing.
    QTRY_VERIFY_WITH_TIMEOUT(acknowledgedSoFar().size() >= 50 || refused > 0, 60000);
    // Only rows acknowledged before the backup began must be in the copy. The count acknowledged
    // during the backup is only logged.
    const QStringList before = acknowledgedSoFar();
    QByteArray out;
    const int code = m_service->command({u"backup"_s, target}, &out);
    const qsizetype during = acknowledgedSoFar().size() - before.size();
    // The writer is stopped and joined before refused is read, so no save is still in flight.
    stop = true;
    writer.join();
    QCOMPARE(refused.load(), 0);
    QVERIFY2(code == 0, out.constData());
    QVERIFY(out.contains("integrity ok"));
    qInfo("rows acknowledged while the backup ran: %lld", qlonglong(during));

    // The copy stands alone, is sound and holds every row acknowledged before it began.
    QVERIFY(!QFile::exists(target + u"-wal"_s));
    QVERIFY(!QFile::exists(target + u".partial"_s));
    {
        // The copy is opened read-only under its own connection name inside a block. The
        // QSqlDatabase handle must be gone before removeDatabase, which Qt requires.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"copy"_s);
        db.setDatabaseName(target);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(u"PRAGMA integrity_check"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"ok"_s);
        QVERIFY(q.exec(u"SELECT id FROM goodsinfo WHERE unitid = '%1'"_s.arg(unitid)));
        QSet<QString> copied;
        while (q.next())
            copied.insert(q.value(0).toString());
        for (const QString &id : before)
            QVERIFY2(copied.contains(id), qPrintable(id));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"copy"_s);

    // A second backup replaces the first as a whole.
    QCOMPARE(m_service->command({u"backup"_s, target}), 0);
}

void TstOperator::backupRefusals_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("reason");
    // Targets are relative to the data directory. The write-ahead log counts as the store itself,
    // and "." is the data directory.
    QTest::newRow("the store itself") << u"service.db"_s << QByteArray("the store itself");
    QTest::newRow("its write-ahead log") << u"service.db-wal"_s << QByteArray("the store itself");
    QTest::newRow("a folder") << u"."_s << QByteArray("is a folder");
    QTest::newRow("a missing folder") << u"no/such/folder/copy.db"_s << QByteArray("copy.db");
}

void TstOperator::backupRefusals()
{
    if (TServiceProcess::usesPostgres())
        QSKIP("PostgreSQL stores are backed up with pg_dump");
    QFETCH(QString, target);
    QFETCH(QByteArray, reason);
    // Runs the service program as a separate process with an empty config and the running
    // service's store. This shows a refused backup exits with 1 and names the reason on stderr
    // while the service keeps running.
    QProcess p;
    p.start(QStringLiteral(QUELMOR_SERVICE_PROGRAM),
            {u"--config"_s, QProcess::nullDevice(), u"--store"_s, m_service->storeUrl(),
             u"backup"_s, m_service->dataDir() + u'/' + target});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(p.readAllStandardError().contains(reason), qPrintable(target));
    // the store is untouched and still serves
    QCOMPARE(m_service->command({u"check"_s}), 0);
    QVERIFY(m_service->isRunning());
}

void TstOperator::checkFindsChangesByHand_data()
{
    // %1 in each SQL string and finding is replaced by the unit id. Damage breaks one rule of the
    // store, repair restores it, and finding is the text the check must print.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("repair");
    QTest::addColumn<QString>("finding");
    // Opening stock 100 minus the sale of 10 gives movements of 90, so stock 95 is reported and
    // setting it to 90 repairs it.
    QTest::newRow("stock changed by hand")
        << u"UPDATE goodsinfo SET goodsnum = 95 WHERE unitid = '%1'"_s
        << u"UPDATE goodsinfo SET goodsnum = 90 WHERE unitid = '%1'"_s
        << u"unit %1: goods 7 (货品7) has stock 95, its movements add up to 90"_s;
    QTest::newRow("counter behind the rows")
        << u"UPDATE unitinfo SET stamp = 1 WHERE unitid = '%1'"_s
        << u"UPDATE unitinfo SET stamp = 1000 WHERE unitid = '%1'"_s
        << u"unit %1: counter 1 is behind goodsinfo.updatetime"_s;
    QTest::newRow("bill line of goods that do not exist")
        << u"UPDATE goodsdetail SET goodsid = 'gone' WHERE unitid = '%1'"_s
        << u"UPDATE goodsdetail SET goodsid = (SELECT id FROM goodsinfo WHERE unitid = '%1') "
           "WHERE unitid = '%1'"_s
        << u"unit %1: goodsinfo gone does not exist, but goodsdetail "_s;
    // a line without its bill is waiting for its header for a day (its write's stamp 0 has
    // no time in the write log: older than that)
    QTest::newRow("bill line of a bill that does not exist")
        << u"UPDATE goodsdetail SET batchid = 'gone', updatetime = 0 WHERE unitid = '%1'"_s
        << u"UPDATE goodsdetail SET batchid = (SELECT id FROM goodsbatch WHERE unitid = '%1') "
           "WHERE unitid = '%1'"_s
        << u"unit %1: 1 lines of bill gone have no header for more than a day"_s;
    // Marking the bill with billstate 2 leaves its sale movement of 10 × direction −1 = −10 in
    // place, which the check reports.
    QTest::newRow("voided bill whose stock stayed moved")
        << u"UPDATE goodsbatch SET billstate = 2 WHERE unitid = '%1'"_s
        << u"UPDATE goodsbatch SET billstate = 0 WHERE unitid = '%1'"_s
        << u"is voided, but its movements add up to -10"_s;
    QTest::newRow("bill of a counterpart that does not exist")
        << u"UPDATE goodsbatch SET custid = 'nobody' WHERE unitid = '%1'"_s
        << u"UPDATE goodsbatch SET custid = '' WHERE unitid = '%1'"_s
        << u"unit %1: custinfo nobody does not exist, but goodsbatch "_s;
    // Only movement rows with a line id are moved to a missing goods row. The repair points all of
    // the unit's movements back at the one goods row.
    QTest::newRow("movement of goods that do not exist")
        << u"UPDATE goodsnumlog SET goodsid = 'gone' WHERE unitid = '%1' AND lineid <> ''"_s
        << u"UPDATE goodsnumlog SET goodsid = (SELECT id FROM goodsinfo WHERE unitid = '%1') "
           "WHERE unitid = '%1'"_s
        << u"unit %1: goodsinfo gone does not exist, but goodsnumlog "_s;
}

// Each row uses a new unit, so the damage of earlier rows does not show up. The check must pass
// first, then exit with 3 and print the finding after the damage, then pass again after the
// repair.
void TstOperator::checkFindsChangesByHand()
{
    QFETCH(QString, damage);
    QFETCH(QString, repair);
    QFETCH(QString, finding);
    QString unitid;
    auto admin = newUnit(m_service->port(), &unitid);
    QVERIFY(admin);
    // opening stock 100, a sale of 10
    const QString g = newId(), bill = newId(), line = newId();
    QCOMPARE(admin->call(u"savetable"_s, save(u"goodsinfo"_s, {goods(g, u"7"_s, 100)})).status(),
             0);
    const QJsonObject header{{u"id"_s, bill},
                             {u"reptype"_s, 2},
                             {u"busidate"_s, u"2026-12-01 00:00:00"_s},
                             {u"changeflag"_s, 1}};
    const QJsonObject sale{{u"id"_s, line},     {u"batchid"_s, bill},   {u"goodsid"_s, g},
                           {u"goodsnum"_s, 10}, {u"goodsnumdir"_s, -1}, {u"goodsprice"_s, 3.0},
                           {u"changeflag"_s, 1}};
    QCOMPARE(admin->call(u"savetable"_s, save(u"goodsdetail"_s, {sale})).status(), 0);
    // The bill line is saved before its header, so the store briefly holds a line without a bill.
    QCOMPARE(admin->call(u"savetable"_s, save(u"goodsbatch"_s, {header})).status(), 0);
    QByteArray out;
    QVERIFY2(m_service->command({u"check"_s}, &out) == 0, out.constData());
    QVERIFY(out.contains("store consistent"));

    // runOnStore changes the store directly, without going through the service's requests.
    QVERIFY(m_service->runOnStore({damage.arg(unitid)}));
    QCOMPARE(m_service->command({u"check"_s}, &out), 3);
    QVERIFY2(QString::fromUtf8(out).contains(finding.arg(unitid)), out.constData());

    QVERIFY(m_service->runOnStore({repair.arg(unitid)}));
    QVERIFY2(m_service->command({u"check"_s}, &out) == 0, out.constData());
}

QTEST_GUILESS_MAIN(TstOperator)
#include "tst_operator.moc"
