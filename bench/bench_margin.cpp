// The margin on a large unit, through the real service on loopback: 100 000 goods, a year of
// sales (with a sale return every tenth bill) of four lines each over those goods, and a
// year of purchases. Times, one request at a time, the year's margin by goods (the widest
// grouping: one row per goods sold), by customer, by month, and one month by bill.
// Runs on SQLite, and on PostgreSQL when QUELMOR_TEST_PG_URL names a cluster
// (scripts/with-postgres.sh).
//
//   bench_margin [rounds [goods [sales a day]]]      (default 30 rounds, 100 000 goods, 60)
#include "serviceprocess.h"
#include "wireclient.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

using namespace WireRows;

namespace {

// Each bill gets this many lines. At the default 60 sales a day, that is 5 475 purchases, 21 900
// sales and 2 190 returns, or 29 565 bills and 118 260 goodsdetail rows.
constexpr int LinesEach = 4;
constexpr int Customers = 500;
// Rows per savetable request. With the default 100 000 goods, saveAll sends the goods list as 50
// requests.
constexpr int PerSave = 2000;

// Bills are dated from today backwards, so the 364-to-0 days-ago span used by addBills lines up
// with the window that run() queries.
QString daysAgo(int days)
{
    return QDate::currentDate().addDays(-days).toString(u"yyyy-MM-dd"_s);
}

// Slices rows into calls of at most PerSave rows. Any non-zero status stops the process, so no
// timing runs over a partly written store. An empty array sends nothing.
void saveAll(TWireClient &client, const QString &table, const QJsonArray &rows)
{
    for (qsizetype start = 0; start < rows.size(); start += PerSave) {
        QJsonArray part;
        for (qsizetype i = start; i < std::min(rows.size(), start + PerSave); ++i)
            part.append(rows[i]);
        const auto r = client.call(u"savetable"_s, tableText(table, part));
        if (r.status() != 0)
            qFatal("saving %s failed: %s", qPrintable(table), qPrintable(r.message()));
    }
}

// Takes ms by value so it sorts its own copy. at(q) reads index floor(q·n), capped at the last
// element: with 30 rounds, p50 is index 15 and p90 is index 27. The list must not be empty; main
// clamps rounds to at least 1.
void report(const char *what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms.at(qMin(ms.size() - 1, qsizetype(q * ms.size()))); };
    std::printf("  %-48s n=%3lld  p50 %8.2f ms  p90 %8.2f ms  max %8.2f ms\n", what,
                qlonglong(ms.size()), at(0.5), at(0.9), ms.last());
    std::fflush(stdout);
}

// Timed until the whole reply has arrived; reading it as JSON is the client's and is timed
// once apart (a year by goods is some megabytes).
void timeMargin(TWireClient &client, const char *what, const QJsonObject &data, int rounds)
{
    // The body is built once, outside the loop, so each timed span holds only the request and the
    // full reply.
    const QByteArray body = QJsonDocument(QJsonObject{{u"data"_s, data}}).toJson();
    QList<double> ms;
    QByteArray reply;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto r = client.callUnparsed(u"getmargin"_s, body);
        ms.append(double(timer.nsecsElapsed()) / 1e6);
        if (r.http != 200)
            qFatal("getmargin failed: %d", r.http);
        // Only the last round's reply is kept. It alone is parsed, checked and used for the
        // printed row count and size.
        reply = r.raw;
    }
    QElapsedTimer parsing;
    parsing.start();
    const QJsonObject parsed = QJsonDocument::fromJson(reply).object();
    const double parseMs = double(parsing.nsecsElapsed()) / 1e6;
    // An HTTP 200 reply can still carry a non-zero status. A missing status reads as -1 and also
    // stops the bench, printing the reply's first 200 bytes.
    if (parsed.value(u"status"_s).toInt(-1) != 0)
        qFatal("getmargin failed: %s", reply.left(200).constData());
    report(qPrintable(u"%1 (%2 rows, %3 KB)"_s.arg(QString::fromUtf8(what))
                          .arg(parsed.value(u"data"_s).toArray().size())
                          .arg(reply.size() / 1024)),
           ms);
    std::printf("  %-40s %.1f ms\n", "  (reading that reply as JSON)", parseMs);
}

// Bills of one kind with their lines, one bill of LinesEach lines over the goods.
void addBills(TWireClient &client, int reptype, int count, const QStringList &goods,
              const QStringList &customers, quint32 seed)
{
    QJsonArray heads, lines;
    // Purchases (1) and returns (4) carry direction 1 on every line, and sales (2) carry -1.
    const int direction = reptype == 1 || reptype == 4 ? 1 : -1;
    for (int b = 0; b < count; ++b) {
        const QString id = newId();
        double total = 0;
        for (int l = 0; l < LinesEach; ++l) {
            // One step of a 32-bit linear congruential sequence, wrapping through unsigned
            // overflow. Each kind gets its own fixed seed (7, 11, 13), so both stores receive
            // identical data.
            seed = seed * 1664525u + 1013904223u;
            // The goods index, the quantity (1 to 5) and the price (10 to 99) all come from the
            // same seed value.
            const qsizetype g = qsizetype(seed % quint32(goods.size()));
            const double quantity = 1 + seed % 5, price = 10 + seed % 90;
            total += quantity * price;
            lines.append(QJsonObject{{u"id"_s, newId()},
                                     {u"batchid"_s, id},
                                     {u"goodsid"_s, goods[g]},
                                     {u"goodsno"_s, u"%1"_s.arg(g, 6, 10, QChar(u'0'))},
                                     {u"goodsname"_s, u"商品%1"_s.arg(g)},
                                     {u"goodsnum"_s, quantity},
                                     {u"goodsnumdir"_s, direction},
                                     {u"goodsprice"_s, price},
                                     {u"goodsamt"_s, quantity * price},
                                     {u"recno"_s, l + 1},
                                     {u"changeflag"_s, 1}});
        }
        // Customers are assigned in turn by bill number, so bills 0 and 500 share a customer.
        const int customer = b % customers.size();
        heads.append(QJsonObject{{u"id"_s, id},
                                 {u"reptype"_s, reptype},
                                 {u"custid"_s, customers[customer]},
                                 {u"custname"_s, u"客户%1"_s.arg(customer)},
                                 {u"busidate"_s, daysAgo(364 - b * 365 / count)},
                                 {u"occuramt"_s, total},
                                 {u"changeflag"_s, 1}});
        // Lines are flushed each time 2 000 have built up (every 500 bills). Heads accumulate and
        // are saved only after all lines.
        if (lines.size() >= PerSave) {
            saveAll(client, u"goodsdetail"_s, lines);
            lines = {};
        }
    }
    saveAll(client, u"goodsdetail"_s, lines);
    saveAll(client, u"goodsbatch"_s, heads);
}

void run(const char *storeName, int rounds, int goodsCount, int salesADay)
{
    TServiceProcess service;
    if (!service.start())
        qFatal("the service did not start: %s", service.log().constData());
    TWireClient client(service.port());
    // Registers a fresh unit. The id in its reply is the unit used for the login below.
    const auto reg = client.call(u"regunit"_s, {{u"unitname"_s, u"毛利测试商店"_s},
                                                {u"username"_s, u"boss"_s},
                                                {u"userpwd"_s, u"secret-1"_s},
                                                {u"tel"_s, u""_s},
                                                {u"qq"_s, u""_s},
                                                {u"email"_s, u""_s}});
    if (!client.login(reg.json.value(u"id"_s).toString(), u"boss"_s, u"secret-1"_s))
        qFatal("no login");

    QElapsedTimer filling;
    filling.start();
    QStringList goods, customers;
    QJsonArray rows;
    // Goods numbers are zero-padded to six digits (7 → "000007"). Each item starts with stock 20
    // and a purchase price of 5 to 44, cycling with the index.
    for (int i = 0; i < goodsCount; ++i) {
        goods.append(newId());
        rows.append(QJsonObject{{u"id"_s, goods.last()},
                                {u"goodsno"_s, u"%1"_s.arg(i, 6, 10, QChar(u'0'))},
                                {u"goodsname"_s, u"商品%1"_s.arg(i)},
                                {u"goodsnum"_s, 20},
                                {u"goodspricein"_s, 5 + i % 40},
                                {u"changeflag"_s, 1}});
    }
    saveAll(client, u"goodsinfo"_s, rows);
    // Emptied so the same array can carry the customers without resending goods.
    rows = {};
    for (int i = 0; i < Customers; ++i) {
        customers.append(newId());
        rows.append(QJsonObject{{u"id"_s, customers.last()},
                                {u"custno"_s, u"%1"_s.arg(i, 4, 10, QChar(u'0'))},
                                {u"custname"_s, u"客户%1"_s.arg(i)},
                                {u"changeflag"_s, 1}});
    }
    saveAll(client, u"custinfo"_s, rows);
    // A year of sales: at 60 a day that is 21 900, with a quarter as many purchases and a tenth as
    // many returns.
    const int sales = salesADay * 365;
    addBills(client, 1, sales / 4, goods, customers, 7); // purchases move the averages
    addBills(client, 2, sales, goods, customers, 11);
    addBills(client, 4, sales / 10, goods, customers, 13); // returns without source
    std::printf("%s: %d goods, %d purchases, %d sales, %d returns of %d lines written in %.1f s\n",
                storeName, goodsCount, sales / 4, sales, sales / 10, LinesEach,
                double(filling.elapsed()) / 1000);

    const QJsonObject year{{u"from"_s, daysAgo(364)}, {u"to"_s, daysAgo(0)}};
    // Copies the year window and adds the grouping, so the three yearly queries differ only in
    // "by".
    const auto by = [&](const QString &grouping) {
        QJsonObject data = year;
        data.insert(u"by"_s, grouping);
        return data;
    };
    timeMargin(client, "a year by goods", by(u"goods"_s), rounds);
    timeMargin(client, "a year by customer", by(u"customer"_s), rounds);
    timeMargin(client, "a year by month", by(u"month"_s), rounds);
    // The bill grouping is queried over the last 30 days only.
    timeMargin(client, "a month by bill",
               {{u"from"_s, daysAgo(30)}, {u"to"_s, daysAgo(0)}, {u"by"_s, u"bill"_s}}, rounds);
    service.stop();
    // Runs after stop(). QFile::copy does not overwrite an existing file, so on the second run,
    // into the same path, the copy leaves the first file in place.
    if (const QString keep = qEnvironmentVariable("QUELMOR_BENCH_KEEP"); !keep.isEmpty())
        QFile::copy(service.dataDir() + u"/service.db"_s, keep); // a SQLite store, for study
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Each argument is clamped to at least 1. A zero or non-numeric argument (atoi gives 0) still
    // runs one round, with 1 sale a day giving 365 sales, 91 purchases and 36 returns.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int goods = argc > 2 ? std::max(1, atoi(argv[2])) : 100000;
    const int salesADay = argc > 3 ? std::max(1, atoi(argv[3])) : 60;
    // The only difference between the two runs is this variable, set before each call to run().
    qputenv("QUELMOR_TEST_STORE", "sqlite");
    run("SQLite", rounds, goods, salesADay);
    if (TServiceProcess::postgresAvailable()) {
        qputenv("QUELMOR_TEST_STORE", "pg");
        run("PostgreSQL", rounds, goods, salesADay);
    }
    return 0;
}
