// Several clients at once, and a service killed in the middle of a stream of writes.
#include "serviceprocess.h"
#include "wireclient.h"

#include <QDate>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <atomic>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;
using namespace WireRows;

namespace {

// A sale line of the given quantity at price 2.0; goodsnumdir −1 takes stock out, and recno is
// always 1.
QJsonObject saleLine(const QString &batchid, const QString &goodsid, double qty)
{
    return {{u"id"_s, newId()},   {u"batchid"_s, batchid}, {u"goodsid"_s, goodsid},
            {u"goodsnum"_s, qty}, {u"goodsnumdir"_s, -1},  {u"goodsprice"_s, 2.0},
            {u"changeflag"_s, 1}, {u"recno"_s, 1}};
}

// A sale header dated today with no customer, to post lines already saved under the same id.
QJsonObject saleBill(const QString &id)
{
    return {{u"id"_s, id},
            {u"reptype"_s, 2},
            {u"busidate"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s)},
            {u"changeflag"_s, 1}};
}

} // namespace

// init gives every test a fresh unit and service, and cleanup drops them, so stock and numbering
// never carry over between tests.
class TstConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void eightSellersLeaveExactStock();
    void downloadWhileWriting();
    void listPagesFollowWritesOfAnotherProcess();
    void killedServiceKeepsWholeRequests_data();
    void killedServiceKeepsWholeRequests();

private:
    std::unique_ptr<TWireClient> login();
    double stockOf(TWireClient &client, const QString &goodsid);

    std::unique_ptr<TServiceProcess> m_service;
    // Unit id parsed from the create-unit output; the threaded clients pass it with each call
    // instead of logging in.
    QString m_unit;
};

void TstConcurrency::initTestCase()
{
    if (TServiceProcess::usesPostgres() && !TServiceProcess::postgresAvailable())
        QSKIP("no PostgreSQL cluster (QUELMOR_TEST_PG_URL); run the tests under "
              "scripts/with-postgres.sh");
}

// The unit is created with a command before the service starts. The id is the second
// space-separated field of that command's output.
void TstConcurrency::init()
{
    m_service = std::make_unique<TServiceProcess>();
    QByteArray out;
    QCOMPARE(
        m_service->command({u"create-unit"_s, u"并发测试商店"_s, u"boss"_s, u"pass-word"_s}, &out),
        0);
    m_unit = QString::fromUtf8(out).section(u' ', 1, 1);
    QVERIFY(!m_unit.isEmpty());
    QVERIFY2(m_service->start(), m_service->log().constData());
}

void TstConcurrency::cleanup()
{
    // Resetting drops this test's service, so init builds a new service and unit for the next.
    m_service.reset();
}

std::unique_ptr<TWireClient> TstConcurrency::login()
{
    auto client = std::make_unique<TWireClient>(m_service->port());
    // Null when the login fails, so callers check it with QVERIFY.
    return client->login(m_unit, u"boss"_s, u"pass-word"_s) ? std::move(client) : nullptr;
}

double TstConcurrency::stockOf(TWireClient &client, const QString &goodsid)
{
    const auto r = client.call(u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s},
                                                  {u"where"_s, QJsonObject{{u"id"_s, goodsid}}}});
    // Reads the goods row by id and returns its goodsnum; if the member is missing or not a
    // number, it gives −1.
    return r.json.value(u"data"_s).toArray().first()[u"goodsnum"_s].toDouble(-1);
}

// 8 threads each post 15 sale bills of 1.5 on one goods row of stock 1000, expecting 1000 −
// 8×15×1.5 = 820. They must also get 120 different bill numbers and 120 stock movements.
void TstConcurrency::eightSellersLeaveExactStock()
{
    auto admin = login();
    QVERIFY(admin);
    const QString goodsid = newId();
    QCOMPARE(admin
                 ->call(u"savetable"_s,
                        tableText(u"goodsinfo"_s, {QJsonObject{{u"id"_s, goodsid},
                                                               {u"goodsname"_s, u"热卖"_s},
                                                               {u"goodsnum"_s, 1000.0}}}))
                 .status(),
             0);
    // Half of the sellers go through a second service process on the same store, with the
    // same session: nothing that matters lives in a process.
    TServiceProcess second(*m_service);
    QVERIFY(second.start());
    constexpr int Sellers = 8;
    constexpr int BillsEach = 15;
    std::atomic<int> failures{0};
    std::mutex mutex;
    QStringList numbers;
    std::vector<std::thread> threads;
    for (int s = 0; s < Sellers; ++s) {
        threads.emplace_back([&, s] {
            // Odd sellers use the second process and even sellers the first; all of them reuse the
            // admin's session.
            TWireClient client(s % 2 ? second.port() : m_service->port());
            client.setVisitId(admin->visitId());
            for (int b = 0; b < BillsEach; ++b) {
                const QString bill = newId();
                // The lines go first and the header after, under the same bill id.
                const auto lines = client.call(
                    u"savetable"_s, tableText(u"goodsdetail"_s, {saleLine(bill, goodsid, 1.5)}),
                    m_unit);
                const auto head = client.call(
                    u"savetable"_s,
                    tableText(u"goodsbatch"_s,
                              {QJsonObject{
                                  {u"id"_s, bill},
                                  {u"reptype"_s, 2},
                                  {u"busidate"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s)},
                                  {u"custname"_s, u"客户%1"_s.arg(s)}}}),
                    m_unit);
                // A failed bill is counted and gets no number, which also makes the stock and
                // count checks fail.
                if (lines.status() != 0 || head.status() != 0) {
                    ++failures;
                    continue;
                }
                const std::lock_guard lock(mutex);
                // The shared list is guarded by the mutex; the number comes from the first row of
                // the header reply.
                numbers.append(head.json[u"data"_s].toArray().first()[u"batchno"_s].toString());
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(failures.load(), 0);
    QCOMPARE(stockOf(*admin, goodsid), 1000.0 - Sellers * BillsEach * 1.5);
    numbers.removeDuplicates();
    // Any two bills sharing a number would be removed as duplicates and shrink the count below
    // 120.
    QCOMPARE(numbers.size(), Sellers * BillsEach); // every bill its own number
    const auto moves = admin->call(
        u"selecttable"_s, {{u"table"_s, u"[goodsnumchange]"_s}, {u"where"_s, QJsonObject{}}});
    QCOMPARE(moves.json[u"page"_s][u"records"_s].toInt(), Sellers * BillsEach);
}

// A list page is kept by the process that read it until its unit changes. Every write made
// through another process on the same store shows in the next page read here, also while
// other clients keep reading the same page at the same time.
void TstConcurrency::listPagesFollowWritesOfAnotherProcess()
{
    // The reader reads through the first process and the writer writes through the second, on one
    // session. Three more clients keep reading the same page through the first process the whole
    // time.
    auto reader = login();
    QVERIFY(reader);
    TServiceProcess second(*m_service);
    QVERIFY(second.start());
    TWireClient writer(second.port());
    writer.setVisitId(reader->visitId());
    const QString goodsid = newId();
    const auto goodsRow = [&](int version) {
        return QJsonObject{{u"id"_s, goodsid},
                           {u"goodsno"_s, u"A1"_s},
                           {u"goodsname"_s, u"货品%1"_s.arg(version)},
                           {u"goodsnum"_s, 100.0}};
    };
    QCOMPARE(writer.call(u"savetable"_s, tableText(u"goodsinfo"_s, {goodsRow(0)}), m_unit).status(),
             0);
    const QJsonObject list{{u"table"_s, u"goodsinfo"_s}, {u"where"_s, QJsonObject{}}};
    const auto listed = [&](TWireClient &client) {
        return client.call(u"selecttable"_s, list, m_unit).json[u"data"_s].toArray();
    };

    std::atomic<bool> stop{false};
    std::atomic<int> readFailures{0};
    std::vector<std::thread> others;
    for (int r = 0; r < 3; ++r)
        others.emplace_back([&] {
            TWireClient client(m_service->port());
            client.setVisitId(reader->visitId());
            while (!stop.load())
                if (client.call(u"selecttable"_s, list, m_unit).status() != 0)
                    ++readFailures;
        });
    const auto stopOthers = [&] {
        stop = true;
        for (std::thread &t : others)
            if (t.joinable())
                t.join();
    };
    // If a QCOMPARE returns early, the guard still stops and joins the readers. The joinable check
    // makes the later second call harmless.
    const auto stopOnFailure = qScopeGuard(stopOthers);
    double stock = 100.0;
    // Versions 3, 6, ..., 30 are sales, 10 in all, leaving a stock of 90. The other versions
    // rename the goods row.
    for (int version = 1; version <= 30; ++version) {
        if (version % 3 == 0) { // a sale moves the stock, not the goods row's own stamp
            const QString bill = newId();
            QCOMPARE(writer
                         .call(u"savetable"_s,
                               tableText(u"goodsdetail"_s, {saleLine(bill, goodsid, 1.0)}), m_unit)
                         .status(),
                     0);
            QCOMPARE(
                writer.call(u"savetable"_s, tableText(u"goodsbatch"_s, {saleBill(bill)}), m_unit)
                    .status(),
                0);
            stock -= 1.0;
        } else {
            QCOMPARE(
                writer.call(u"savetable"_s, tableText(u"goodsinfo"_s, {goodsRow(version)}), m_unit)
                    .status(),
                0);
        }
        const QJsonArray rows = listed(*reader);
        QCOMPARE(rows.size(), 1);
        // On a sale step the name stays that of the previous rename, so only the stock is checked.
        if (version % 3 != 0)
            QCOMPARE(rows.first()[u"goodsname"_s].toString(), u"货品%1"_s.arg(version));
        QCOMPARE(rows.first()[u"goodsnum"_s].toDouble(), stock);
    }
    QCOMPARE(
        writer
            .call(u"deletetable"_s,
                  {{u"table"_s, u"goodsinfo"_s}, {u"where"_s, QJsonObject{{u"id"_s, goodsid}}}},
                  m_unit)
            .status(),
        0);
    // After the delete, the next page must already be empty.
    QCOMPARE(listed(*reader).size(), 0);
    stopOthers();
    QCOMPARE(readFailures.load(), 0);
}

// 4 writers each upload 25 requests of 4 new customers, 400 rows in all, while the reader
// downloads them in parts. Each id must arrive exactly once: none skipped, none repeated.
void TstConcurrency::downloadWhileWriting()
{
    auto reader = login();
    QVERIFY(reader);
    constexpr int Writers = 4;
    constexpr int RequestsEach = 25;
    constexpr int RowsPerRequest = 4;
    std::atomic<int> writersLeft{Writers};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w) {
        threads.emplace_back([&] {
            TWireClient client(m_service->port());
            client.setVisitId(reader->visitId());
            for (int i = 0; i < RequestsEach; ++i) {
                QJsonArray rows;
                for (int r = 0; r < RowsPerRequest; ++r)
                    rows.append(QJsonObject{
                        {u"id"_s, newId()}, {u"custname"_s, u"c"_s}, {u"changeflag"_s, 1}});
                if (client.call(u"upload"_s, tableText(u"custinfo"_s, rows), m_unit).status() != 0)
                    ++failures;
            }
            --writersLeft;
        });
    }
    // The reader follows the table part by part like the client does, until the writers are done.
    QString stamp = u"0"_s, lastId;
    QHash<QString, int> arrivals;
    for (;;) {
        // This is sampled before the pass. Once the writers are done, one more full pass runs, so
        // rows written at the end are still read.
        const bool done = writersLeft.load() == 0;
        bool more = true;
        while (more) {
            const auto r = reader->call(
                u"download"_s,
                {{u"table"_s, u"custinfo"_s}, {u"updatetime"_s, stamp}, {u"id"_s, lastId}});
            QCOMPARE(r.status(), 0);
            const QJsonArray data = r.json.value(u"data"_s).toArray();
            // Paging stops when the service reports no more or returns an empty page.
            more = r.json.value(u"more"_s).toBool() && !data.isEmpty();
            for (const QJsonValue &row : data)
                ++arrivals[row[u"id"_s].toString()];
            // The next part starts after the last row's updatetime and id, so rows sharing a stamp
            // are neither repeated nor skipped.
            if (!data.isEmpty()) {
                stamp = QString::number(data.last()[u"updatetime"_s].toInteger());
                lastId = data.last()[u"id"_s].toString();
            }
        }
        if (done)
            break;
    }
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(failures.load(), 0);
    QCOMPARE(arrivals.size(), Writers * RequestsEach * RowsPerRequest);
    for (auto it = arrivals.cbegin(); it != arrivals.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
}

void TstConcurrency::killedServiceKeepsWholeRequests_data()
{
    QTest::addColumn<bool>("graceful");
    QTest::newRow("SIGKILL") << false;
    QTest::newRow("SIGTERM") << true;
}

// Two writers stream three-line bills until the service is killed or stopped; then it is started
// again and the stored rows are checked. Line ids are recorded in sent before each request and in
// acknowledged after a status of 0.
void TstConcurrency::killedServiceKeepsWholeRequests()
{
    QFETCH(bool, graceful);
    auto admin = login();
    QVERIFY(admin);
    const QString goodsid = newId();
    QCOMPARE(admin
                 ->call(u"savetable"_s,
                        tableText(u"goodsinfo"_s,
                                  {QJsonObject{{u"id"_s, goodsid}, {u"goodsnum"_s, 10000.0}}}))
                 .status(),
             0);
    // Two writers stream bills of three lines; the service is killed while they write.
    std::mutex mutex;
    QSet<QString> acknowledged;
    QSet<QString> sent;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&] {
            TWireClient client(m_service->port());
            client.setVisitId(admin->visitId());
            while (!stop.load()) {
                const QString bill = newId();
                QJsonArray lines{saleLine(bill, goodsid, 1), saleLine(bill, goodsid, 1),
                                 saleLine(bill, goodsid, 1)};
                {
                    const std::lock_guard lock(mutex);
                    for (const QJsonValue &l : lines)
                        sent.insert(l[u"id"_s].toString());
                }
                const auto r =
                    client.call(u"savetable"_s, tableText(u"goodsdetail"_s, lines), m_unit);
                // http 0 means no answer at all; the thread ends there.
                if (r.http == 0)
                    break; // the service is gone
                if (r.status() == 0) {
                    const std::lock_guard lock(mutex);
                    for (const QJsonValue &l : lines)
                        acknowledged.insert(l[u"id"_s].toString());
                }
                // the bill posts with its header, sent once its lines are stored
                if (r.status() == 0 &&
                    client.call(u"savetable"_s, tableText(u"goodsbatch"_s, {saleBill(bill)}),
                                m_unit)
                            .http == 0)
                    break;
            }
        });
    }
    // Waits up to 60 s for at least 60 acknowledged lines, which is 20 requests, before the
    // service is stopped.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const std::lock_guard lock(mutex);
            return acknowledged.size() >= 60;
        }(),
        60000);
    if (graceful) {
        // SIGTERM: the requests in flight are answered, then the program ends normally.
        m_service->stop();
        QCOMPARE(m_service->process()->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_service->process()->exitCode(), 0);
        QVERIFY(m_service->log().contains("stopping after the requests in flight"));
    } else {
        m_service->kill();
    }
    // Threads that did not see http 0 leave their loop at the next check.
    stop = true;
    for (std::thread &t : threads)
        t.join();

    // The rows downloaded below must be the ones written before the stop.
    QVERIFY2(m_service->start(), m_service->log().constData());
    auto after = login();
    QVERIFY(after);
    QSet<QString> stored;
    QSet<qint64> stamps;
    QHash<qint64, int> linesPerStamp;
    QString stamp = u"0"_s, lastId;
    for (bool more = true; more;) {
        const auto r = after->call(
            u"download"_s,
            {{u"table"_s, u"goodsdetail"_s}, {u"updatetime"_s, stamp}, {u"id"_s, lastId}});
        QCOMPARE(r.status(), 0);
        const QJsonArray data = r.json.value(u"data"_s).toArray();
        more = r.json.value(u"more"_s).toBool() && !data.isEmpty();
        for (const QJsonValue &row : data) {
            stored.insert(row[u"id"_s].toString());
            // The three lines of one request are expected to share one updatetime, so each stamp's
            // line count is checked below.
            ++linesPerStamp[row[u"updatetime"_s].toInteger()];
        }
        if (!data.isEmpty()) {
            stamp = QString::number(data.last()[u"updatetime"_s].toInteger());
            lastId = data.last()[u"id"_s].toString();
        }
    }
    // Every acknowledged request is there, nothing unknown is, and each request is whole:
    // three lines under one stamp, and the stock and the journal agree with the lines.
    QVERIFY(acknowledged.size() >= 60);
    for (const QString &id : std::as_const(acknowledged))
        QVERIFY(stored.contains(id));
    // Every stored line must have been sent, so no unknown row appears.
    for (const QString &id : std::as_const(stored))
        QVERIFY(sent.contains(id));
    for (auto it = linesPerStamp.cbegin(); it != linesPerStamp.cend(); ++it)
        QCOMPARE(it.value(), 3);
    // The bills whose header was stored moved the stock, each by its three lines.
    qsizetype posted = 0;
    stamp = u"0"_s;
    lastId.clear();
    // Counts the stored headers with the same cursor paging; each posted bill should have moved
    // the stock by 3.
    for (bool more = true; more;) {
        const auto r = after->call(
            u"download"_s,
            {{u"table"_s, u"goodsbatch"_s}, {u"updatetime"_s, stamp}, {u"id"_s, lastId}});
        QCOMPARE(r.status(), 0);
        const QJsonArray data = r.json.value(u"data"_s).toArray();
        more = r.json.value(u"more"_s).toBool() && !data.isEmpty();
        posted += data.size();
        if (!data.isEmpty()) {
            stamp = QString::number(data.last()[u"updatetime"_s].toInteger());
            lastId = data.last()[u"id"_s].toString();
        }
    }
    QVERIFY(posted > 0);
    // For example, 25 posted headers give 10000 − 75 = 9925, and 75 stock movements.
    QCOMPARE(stockOf(*after, goodsid), 10000.0 - 3 * posted);
    const auto moves = after->call(
        u"selecttable"_s, {{u"table"_s, u"[goodsnumchange]"_s}, {u"where"_s, QJsonObject{}}});
    QCOMPARE(moves.json[u"page"_s][u"records"_s].toInt(), 3 * posted);
}

QTEST_GUILESS_MAIN(TstConcurrency)
#include "tst_concurrency.moc"
