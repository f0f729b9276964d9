// The operator's commands of the real quelmor-service, run as a person runs them.
#include "serviceprocess.h"
#include "wireclient.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Another program holding the store's write lock (SQLite's file lock, or on PostgreSQL the
// lock every process takes while it migrates), so that a command started now waits for it.
class TStoreLockHolder
{
public:
    explicit TStoreLockHolder(const QString &storeUrl)
    {
        QSqlDatabase db;
        if (storeUrl.startsWith(u"sqlite:"_s)) {
            db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
            db.setDatabaseName(storeUrl.mid(7));
        } else {
            const QUrl url(storeUrl);
            db = QSqlDatabase::addDatabase(u"QPSQL"_s, m_name);
            db.setHostName(url.host());
            db.setPort(url.port(5432));
            db.setUserName(url.userName());
            db.setPassword(url.password());
            db.setDatabaseName(url.path().mid(1));
        }
        if (!db.open())
            return;
        QSqlQuery q(db);
        m_held = storeUrl.startsWith(u"sqlite:"_s)
                     ? q.exec(u"BEGIN IMMEDIATE"_s)
                     : q.exec(u"BEGIN"_s) && q.exec(u"SELECT pg_advisory_xact_lock(861000)"_s);
    }
    ~TStoreLockHolder()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            QSqlQuery(db).exec(u"ROLLBACK"_s);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool held() const { return m_held; }

private:
    QString m_name = u"quelmor-test-lock"_s;
    bool m_held = false;
};

} // namespace

class TstAdmin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void seedingAgain();
    void commandEndsOnStopSignal_data();
    void commandEndsOnStopSignal();
};

void TstAdmin::initTestCase()
{
    if (TServiceProcess::usesPostgres() && !TServiceProcess::postgresAvailable())
        QSKIP("no PostgreSQL cluster (QUELMOR_TEST_PG_URL); run the tests under "
              "scripts/with-postgres.sh");
}

// The run command seeds the demonstration unit on every start.
void TstAdmin::seedingAgain()
{
    TServiceProcess service;
    QByteArray output;
    QCOMPARE(service.command({u"seed-demo"_s, u"demo"_s, u"888888"_s}, &output), 0);
    QVERIFY(output.contains("created"));
    QCOMPARE(service.command({u"seed-demo"_s, u"demo"_s, u"888888"_s}, &output), 0);
    QVERIFY(output.contains("exists already"));
    QCOMPARE(service.command({u"seed-demo"_s, u"demo"_s, u"another-1"_s}), 0);
    // Another demonstration user is added beside the first.
    QCOMPARE(service.command({u"seed-demo"_s, u"guest"_s, u"guest-1"_s}, &output), 0);
    QVERIFY(output.contains("added"));
    // Other commands still take the write lock after a seed.
    QCOMPARE(service.command({u"create-unit"_s, u"另一家"_s, u"boss"_s, u"boss-1"_s}), 0);
    QCOMPARE(service.command({u"reset-password"_s, u"100"_s, u"nobody"_s, u"x"_s}), 1);

    QVERIFY2(service.start(), service.log().constData());
    TWireClient client(service.port());
    TWireClient::Result refused;
    QVERIFY(!client.login(u"100"_s, u"demo"_s, u"888888"_s, &refused));
    QVERIFY(refused.status() < 0);
    QVERIFY(client.login(u"100"_s, u"demo"_s, u"another-1"_s));
    QCOMPARE(client.user().value(u"userright"_s).toVariant().toString(), u"0"_s);
    TWireClient guest(service.port());
    QVERIFY(guest.login(u"100"_s, u"guest"_s, u"guest-1"_s));
    QCOMPARE(guest.user().value(u"userright"_s).toVariant().toString(), u"0"_s);

    // The demonstration goods, customers and accounts came once, however often it was seeded,
    // and reach a client's download with their stock.
    const auto download = [&client](const QString &table) {
        const auto r = client.call(
            u"download"_s, {{u"table"_s, table}, {u"updatetime"_s, u"0"_s}, {u"id"_s, u""_s}});
        return r.json.value(u"data"_s).toArray();
    };
    const QJsonArray goods = download(u"goodsinfo"_s);
    QCOMPARE(goods.size(), 3);
    QCOMPARE(download(u"custinfo"_s).size(), 2);
    QCOMPARE(download(u"finainfo"_s).size(), 2);
    QStringList numbers;
    for (const QJsonValue &row : goods) {
        numbers.append(row[u"goodsno"_s].toString());
        QVERIFY(row[u"goodsnum"_s].toDouble() > 0);
    }
    numbers.sort();
    QCOMPARE(numbers, (QStringList{u"000001"_s, u"000002"_s, u"000003"_s}));
}

void TstAdmin::commandEndsOnStopSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
}

// A command waiting for the store (another process writing) ends when asked to.
void TstAdmin::commandEndsOnStopSignal()
{
    QFETCH(int, signal);
    TServiceProcess service;
    QCOMPARE(service.command({u"seed-demo"_s, u"demo"_s, u"888888"_s}), 0);
    TStoreLockHolder lock(service.storeUrl());
    QVERIFY(lock.held());
    const auto command = service.startCommand({u"seed-demo"_s, u"demo"_s, u"other-2"_s});
    QVERIFY(command->waitForStarted(10000));
    QVERIFY(!command->waitForFinished(700)); // waiting for the lock
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(command->processId()), signal);
    QVERIFY2(command->waitForFinished(5000), "the command ignored the stop signal");
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(command->exitStatus(), QProcess::CrashExit);
}

QTEST_GUILESS_MAIN(TstAdmin)
#include "tst_admin.moc"
