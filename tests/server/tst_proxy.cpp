// Three service processes on one PostgreSQL database behind HAProxy, as docs/SERVICE.md
// deploys them: sales through the proxy, a session good at every process, pages never stale,
// and one process killed in the middle of the sales while the others carry on. A request that
// failed is sent again as it was (the client's retry): it lands once or is refused, never
// twice.
//
// With QUELMOR_PROXY_BENCH set, the throughput of one and of three processes is printed.
#include "serviceprocess.h"
#include "wireclient.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;
using namespace WireRows;

namespace {

constexpr int Processes = 3;
const QString User = u"boss"_s;
const QString Password = u"pass-word"_s;
constexpr double OpeningStock = 100000;

int freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// HAProxy in the foreground, balancing over the ports it is given and polling /health.
class TProxy
{
public:
    bool start(const QList<int> &ports)
    {
        m_port = freePort();
        QString servers;
        for (qsizetype i = 0; i < ports.size(); ++i)
            servers += u"    server s%1 127.0.0.1:%2 check\n"_s.arg(i + 1).arg(ports[i]);
        QFile config(m_dir.filePath(u"haproxy.cfg"_s));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral(R"(global
    maxconn 512
defaults
    mode http
    timeout connect 2s
    timeout client 60s
    timeout server 60s
    # a request is sent again only when it never reached a process (connection refused)
    retries 3
    option redispatch
frontend shop
    bind 127.0.0.1:%1
    default_backend services
backend services
    balance roundrobin
    option httpchk GET /health
    http-check expect status 200
    default-server inter 200ms fall 2 rise 1
%2)")
                         .arg(m_port)
                         .arg(servers)
                         .toUtf8());
        config.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program(), {u"-db"_s, u"-f"_s, config.fileName()});
        if (!m_process.waitForStarted(10000))
            return false;
        // ready once every process answers through it
        return QTest::qWaitFor(
            [&] {
                TWireClient probe(m_port);
                int healthy = 0;
                for (int i = 0; i < ports.size(); ++i)
                    healthy += probe.get("/health").http == 200 ? 1 : 0;
                return healthy == ports.size();
            },
            15000);
    }
    ~TProxy()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    static QString program()
    {
        return QStandardPaths::findExecutable(
            u"haproxy"_s, {u"/usr/sbin"_s, u"/sbin"_s, u"/usr/local/sbin"_s, u"/usr/bin"_s});
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

QJsonObject saleLine(const QString &batchid, const QString &goodsid, int recno)
{
    return {{u"id"_s, newId()},   {u"batchid"_s, batchid}, {u"goodsid"_s, goodsid},
            {u"goodsnum"_s, 1.0}, {u"goodsnumdir"_s, -1},  {u"goodsprice"_s, 3.0},
            {u"changeflag"_s, 1}, {u"recno"_s, recno}};
}

// Sends the request until a process answers it (the proxy's 502/503 or a lost connection
// are sent again as they were); the last result.
std::atomic<int> resent{0};

TWireClient::Result callRetrying(TWireClient &client, const QString &busi, const QJsonObject &body,
                                 const QString &unit)
{
    TWireClient::Result result;
    for (int attempt = 0; attempt < 50; ++attempt) {
        result = client.call(busi, body, unit);
        if (result.http == 200)
            return result;
        ++resent;
        QThread::msleep(100);
    }
    return result;
}

// Every row of the unit's table, by download.
QJsonArray allRows(TWireClient &client, const QString &table)
{
    QJsonArray rows;
    QString stamp = u"0"_s, lastId;
    for (bool more = true; more;) {
        const auto r = client.call(
            u"download"_s, {{u"table"_s, table}, {u"updatetime"_s, stamp}, {u"id"_s, lastId}});
        const QJsonArray data = r.json.value(u"data"_s).toArray();
        more = r.json.value(u"more"_s).toBool() && !data.isEmpty();
        for (const QJsonValue &row : data)
            rows.append(row);
        if (!data.isEmpty()) {
            stamp = QString::number(data.last()[u"updatetime"_s].toInteger());
            lastId = data.last()[u"id"_s].toString();
        }
    }
    return rows;
}

} // namespace

class TstProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aSessionServesAtEveryProcess();
    void pagesFollowWritesThroughAnyProcess();
    void salesGoOnWhenAProcessIsKilled();
    void throughputOfOneAndThreeProcesses();

private:
    // Sells from `sellers` threads through the proxy, `bills` each, retrying what fails;
    // `midway` runs once half of the bills are acknowledged. The bills acknowledged.
    int sell(int sellers, int bills, const std::function<void()> &midway = {});
    void checkBooks(int acknowledged);

    std::vector<std::unique_ptr<TServiceProcess>> m_services;
    std::unique_ptr<TProxy> m_proxy;
    std::unique_ptr<TWireClient> m_admin;
    QString m_unit;
    QString m_goodsid;
};

void TstProxy::initTestCase()
{
    if (!TServiceProcess::usesPostgres() || !TServiceProcess::postgresAvailable())
        QSKIP("several processes share a PostgreSQL database; run under scripts/with-postgres.sh");
    if (TProxy::program().isEmpty())
        QSKIP("HAProxy is not installed (Debian package haproxy; scripts/setup.sh installs it)");
}

void TstProxy::init()
{
    m_services.push_back(std::make_unique<TServiceProcess>());
    QByteArray out;
    QCOMPARE(m_services.front()->command({u"create-unit"_s, u"多进程商店"_s, User, Password}, &out),
             0);
    m_unit = QString::fromUtf8(out).section(u' ', 1, 1);
    for (int i = 1; i < Processes; ++i)
        m_services.push_back(std::make_unique<TServiceProcess>(*m_services.front()));
    QList<int> ports;
    for (const auto &service : m_services) {
        QVERIFY2(service->start(), service->log().constData());
        ports.append(service->port());
    }
    m_proxy = std::make_unique<TProxy>();
    QVERIFY(m_proxy->start(ports));
    m_admin = std::make_unique<TWireClient>(m_proxy->port());
    QVERIFY(m_admin->login(m_unit, User, Password));
    m_goodsid = newId();
    QCOMPARE(m_admin
                 ->call(u"savetable"_s,
                        tableText(u"goodsinfo"_s, {QJsonObject{{u"id"_s, m_goodsid},
                                                               {u"goodsname"_s, u"电池"_s},
                                                               {u"goodsnum"_s, OpeningStock}}}))
                 .status(),
             0);
}

void TstProxy::cleanup()
{
    m_admin.reset();
    m_proxy.reset();
    // the process that made the database drops it last
    while (!m_services.empty())
        m_services.pop_back();
}

void TstProxy::aSessionServesAtEveryProcess()
{
    // the session made through the proxy is good at each process, straight or through it
    const QJsonObject goods{{u"table"_s, u"goodsinfo"_s}, {u"where"_s, QJsonObject{}}};
    for (const auto &service : m_services) {
        TWireClient straight(service->port());
        straight.setVisitId(m_admin->visitId());
        QCOMPARE(straight.call(u"selecttable"_s, goods, m_unit).status(), 0);
    }
    for (int i = 0; i < 2 * Processes; ++i)
        QCOMPARE(m_admin->call(u"selecttable"_s, goods, m_unit).status(), 0);
    // and the requests were spread over all three
    for (const auto &service : m_services)
        QVERIFY2(service->log().count("selecttable") >= 2, service->log().constData());
}

void TstProxy::pagesFollowWritesThroughAnyProcess()
{
    // each page read after a write shows it, whichever process kept the page before
    const QJsonObject page{
        {u"pageindex"_s, 0}, {u"table"_s, u"goodsinfo"_s}, {u"where"_s, QJsonObject{}}};
    for (int round = 0; round < 3 * Processes; ++round) {
        const QString name = u"电池%1号"_s.arg(round);
        QJsonObject row{{u"id"_s, m_goodsid}, {u"goodsname"_s, name}, {u"changeflag"_s, 2}};
        const auto saved = m_admin->call(u"savetable"_s, tableText(u"goodsinfo"_s, {row}));
        QVERIFY2(saved.status() == 0, qPrintable(saved.message()));
        for (int read = 0; read < Processes; ++read) {
            const auto r = m_admin->call(u"selectpage"_s, {{u"page"_s, page}});
            QVERIFY2(r.status() == 0, qPrintable(r.message()));
            QCOMPARE(r.json[u"data"_s].toArray().first()[u"goodsname"_s].toString(), name);
        }
    }
}

int TstProxy::sell(int sellers, int bills, const std::function<void()> &midway)
{
    std::atomic<int> acknowledged{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < sellers; ++s) {
        threads.emplace_back([&] {
            TWireClient client(m_proxy->port());
            client.setVisitId(m_admin->visitId());
            for (int b = 0; b < bills; ++b) {
                const QString bill = newId();
                const QJsonObject lines = tableText(
                    u"goodsdetail"_s, {saleLine(bill, m_goodsid, 1), saleLine(bill, m_goodsid, 2)});
                const QJsonObject head = tableText(
                    u"goodsbatch"_s,
                    {QJsonObject{{u"id"_s, bill},
                                 {u"reptype"_s, 2},
                                 {u"busidate"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s)},
                                 {u"changeflag"_s, 1}}});
                if (callRetrying(client, u"savetable"_s, lines, m_unit).status() == 0 &&
                    callRetrying(client, u"savetable"_s, head, m_unit).status() == 0)
                    ++acknowledged;
            }
            ++done;
        });
    }
    // the processes are this thread's to stop
    bool ran = !midway;
    while (done.load() < sellers) {
        if (!ran && acknowledged.load() >= sellers * bills / 2) {
            midway();
            ran = true;
        }
        QThread::msleep(5);
    }
    for (std::thread &t : threads)
        t.join();
    return acknowledged.load();
}

void TstProxy::checkBooks(int acknowledged)
{
    // every bill stored once and whole, every number given once, stock moved once a line
    const QJsonArray bills = allRows(*m_admin, u"goodsbatch"_s);
    const QJsonArray lines = allRows(*m_admin, u"goodsdetail"_s);
    QCOMPARE(bills.size(), acknowledged);
    QSet<QString> numbers;
    for (const QJsonValue &bill : bills)
        numbers.insert(bill[u"batchno"_s].toString());
    QCOMPARE(numbers.size(), bills.size());
    QHash<QString, int> linesPerBill;
    for (const QJsonValue &line : lines)
        ++linesPerBill[line[u"batchid"_s].toString()];
    for (const QJsonValue &bill : bills)
        QCOMPARE(linesPerBill.value(bill[u"id"_s].toString()), 2);
    const auto goods =
        m_admin->call(u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s},
                                         {u"where"_s, QJsonObject{{u"id"_s, m_goodsid}}}});
    QCOMPARE(goods.json[u"data"_s].toArray().first()[u"goodsnum"_s].toDouble(),
             OpeningStock - 2 * acknowledged);
}

void TstProxy::salesGoOnWhenAProcessIsKilled()
{
    constexpr int Sellers = 6;
    constexpr int Bills = 15;
    resent = 0;
    const int acknowledged = sell(Sellers, Bills, [&] { m_services[1]->kill(); });
    QVERIFY(!m_services[1]->isRunning());
    QVERIFY2(m_services[1]->log().count("savetable") > 0, "the killed process had no sales");
    qInfo("%d requests were sent again after the kill", resent.load());
    // every sale was stored in the end: what failed at the killed process went again
    QCOMPARE(acknowledged, Sellers * Bills);
    checkBooks(acknowledged);
    for (int i : {0, 2})
        QVERIFY2(m_services[i]->log().count("savetable") > 0, m_services[i]->log().constData());
}

void TstProxy::throughputOfOneAndThreeProcesses()
{
    if (qEnvironmentVariableIsEmpty("QUELMOR_PROXY_BENCH"))
        QSKIP("a figure for docs/benchmarks: set QUELMOR_PROXY_BENCH");
    constexpr int Sellers = 16;
    constexpr int Bills = 40;
    for (int live : {Processes, 1}) {
        // fewer processes: the others leave, and the proxy's checks take them out
        for (int i = live; i < Processes; ++i)
            m_services[i]->stop();
        QTest::qWait(1000);
        QElapsedTimer timer;
        timer.start();
        const int sold = sell(Sellers, Bills);
        const double seconds = timer.nsecsElapsed() / 1e9;
        qInfo("%d process(es): %d bills of 2 lines in %.2f s, %.0f bills/s", live, sold, seconds,
              sold / seconds);
    }
}

QTEST_GUILESS_MAIN(TstProxy)
#include "tst_proxy.moc"
