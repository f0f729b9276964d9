// Money owed on a large unit, through the real service on loopback: 10 000 partners, each
// with four sales on credit over the last year and a payment that settles oldest first, and
// one busy partner with 2 000 bills and 200 payments. Times, one request at a time:
//   - a year's statement of the busy partner and of an ordinary one;
//   - the debts list with ages (receivable, as of today) over all partners;
//   - the busy partner's open bills.
// Runs on SQLite, and on PostgreSQL when QUELMOR_TEST_PG_URL names a cluster
// (scripts/with-postgres.sh).
//
//   bench_debts [rounds [partners]]      (default 50 rounds, 10 000 partners)
#include "serviceprocess.h"
#include "wireclient.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

using namespace WireRows;

namespace {

constexpr int BillsEach = 4;
constexpr int BusyBills = 2000;
constexpr int BusyPayments = 200;
constexpr int PerSave = 2000;

// Gives a date as "yyyy-MM-dd" counted back from today, so daysAgo(0) is today and daysAgo(365)
// opens the year the statements ask for.
QString daysAgo(int days)
{
    return QDate::currentDate().addDays(-days).toString(u"yyyy-MM-dd"_s);
}

// Sends the rows in slices of PerSave through "savetable". Any nonzero status ends the program
// with the table name and the service's message, so a half-filled store never reaches the timings.
// An empty array makes no call.
void saveAll(TWireClient &client, const QString &table, const QJsonArray &rows)
{
    for (qsizetype start = 0; start < rows.size(); start += PerSave) {
        QJsonArray part;
        // std::min bounds the last slice: the 10 001 partner rows of the default run go as five
        // slices of 2 000 and one of 1.
        for (qsizetype i = start; i < std::min(rows.size(), start + PerSave); ++i)
            part.append(rows[i]);
        const auto r = client.call(u"savetable"_s, tableText(table, part));
        if (r.status() != 0)
            qFatal("saving %s failed: %s", qPrintable(table), qPrintable(r.message()));
    }
}

// One sale bill (reptype 2) for the partner, dated `age` days back, with total `total` and `paid`
// already paid. Each call takes a fresh id from newId.
QJsonObject sale(const QString &custid, int age, double total, double paid)
{
    return {{u"id"_s, newId()},     {u"reptype"_s, 2},
            {u"custid"_s, custid},  {u"busidate"_s, daysAgo(age)},
            {u"occuramt"_s, total}, {u"payamt"_s, paid},
            {u"changeflag"_s, 1}};
}

// One payment (paytype 1) from the partner into account `finaid`, dated `age` days back.
QJsonObject receipt(const QString &custid, const QString &finaid, int age, double amount)
{
    return {{u"id"_s, newId()},    {u"paytype"_s, 1},       {u"custid"_s, custid},
            {u"finaid"_s, finaid}, {u"occuramt"_s, amount}, {u"busidate"_s, daysAgo(age)},
            {u"changeflag"_s, 1}};
}

// Takes the list by value and sorts it, then picks each percentile by index q·n, clamped to the
// last element. With 50 rounds, p50 is element 25 and p90 is element 45. The flush makes each line
// appear while later requests are still running.
void report(const char *what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms.at(qMin(ms.size() - 1, qsizetype(q * ms.size()))); };
    std::printf("  %-40s n=%3lld  p50 %8.2f ms  p90 %8.2f ms  max %8.2f ms\n", what,
                qlonglong(ms.size()), at(0.5), at(0.9), ms.last());
    std::fflush(stdout);
}

// Sends the same request `rounds` times, one after another. Each time covers the whole call up to
// the reply, and it is recorded before the status is checked.
void timeCall(TWireClient &client, const char *what, const QString &busi, const QJsonObject &data,
              int rounds)
{
    QList<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto r = client.call(busi, {{u"data"_s, data}});
        ms.append(double(timer.nsecsElapsed()) / 1e6);
        if (r.status() != 0)
            qFatal("%s failed: %s", qPrintable(busi), qPrintable(r.message()));
    }
    report(what, ms);
}

// The store comes from QUELMOR_TEST_STORE, which main sets before each call.
void run(const char *storeName, int rounds, int partners)
{
    TServiceProcess service;
    if (!service.start())
        qFatal("the service did not start: %s", service.log().constData());
    TWireClient client(service.port());
    // The registration reply's "id" is the unit used for the login. A failed registration shows up
    // as the failed login below.
    const auto reg = client.call(u"regunit"_s, {{u"unitname"_s, u"欠款测试"_s},
                                                {u"username"_s, u"boss"_s},
                                                {u"userpwd"_s, u"secret-1"_s},
                                                {u"tel"_s, u""_s},
                                                {u"qq"_s, u""_s},
                                                {u"email"_s, u""_s}});
    if (!client.login(reg.json.value(u"id"_s).toString(), u"boss"_s, u"secret-1"_s))
        qFatal("no login");

    QElapsedTimer filling;
    filling.start();
    // The one cash account; every receipt below names it as finaid.
    const QString cash = newId();
    saveAll(client, u"finainfo"_s,
            {QJsonObject{{u"id"_s, cash},
                         {u"finano"_s, u"01"_s},
                         {u"finaname"_s, u"现金"_s},
                         {u"changeflag"_s, 1}}});
    QStringList ids;
    QJsonArray rows;
    // The loop runs to partners inclusive, so there are partners + 1 partners. Index 0 becomes the
    // busy partner; the others are the ordinary ones.
    for (int i = 0; i <= partners; ++i) {
        ids.append(newId());
        QJsonObject partner{{u"id"_s, ids.last()},
                            {u"custno"_s, u"%1"_s.arg(i, 6, 10, QChar(u'0'))},
                            {u"custname"_s, u"客户%1"_s.arg(i)},
                            {u"changeflag"_s, 1}};
        // Even-indexed partners get an opening balance of 50 to 56, dated 400 days back, before
        // the year the statements cover.
        if (i % 2 == 0) {
            partner.insert(u"openbal"_s, 50.0 + i % 7);
            partner.insert(u"opendate"_s, daysAgo(400));
        }
        rows.append(partner);
    }
    saveAll(client, u"custinfo"_s, rows);
    const QString busy = ids.first();

    rows = {};
    // The ages (i·7 + b·91) % 365 spread the bills over the year. For partner 1 they are 7, 98,
    // 189 and 280 days, the totals are 100 to 103, and the odd b are paid 20.
    for (int i = 1; i <= partners; ++i)
        for (int b = 0; b < BillsEach; ++b)
            rows.append(sale(ids[i], (i * 7 + b * 91) % 365, 100.0 + b, 20.0 * (b % 2)));
    // The busy partner's ages step down from 365 by integer division; for example b = 1000 gives
    // 365 − 182 = 183. Bills with b % 3 == 0 carry a payment of 80.
    for (int b = 0; b < BusyBills; ++b)
        rows.append(sale(busy, 365 - b * 365 / BusyBills, 80.0 + b % 13, b % 3 == 0 ? 80.0 : 0));
    saveAll(client, u"goodsbatch"_s, rows);

    rows = {};
    // Each ordinary partner has one receipt of 150, dated (i·3) % 200 days back.
    for (int i = 1; i <= partners; ++i)
        rows.append(receipt(ids[i], cash, (i * 3) % 200, 150.0));
    // The busy partner's 200 receipts of 400 each run from 360 days back toward today.
    for (int p = 0; p < BusyPayments; ++p)
        rows.append(receipt(busy, cash, 360 - p * 360 / BusyPayments, 400.0));
    saveAll(client, u"finadetail"_s, rows);
    std::printf("%s: %d partners, %d bills, %d payments written in %.1f s\n", storeName,
                partners + 1, partners * BillsEach + BusyBills, partners + BusyPayments,
                double(filling.elapsed()) / 1000);

    // The ordinary partner is index partners / 2. With partners = 1 that is index 0, which is the
    // busy partner itself.
    const QJsonObject year{{u"from"_s, daysAgo(365)}, {u"to"_s, daysAgo(0)}};
    QJsonObject busyYear = year, ordinaryYear = year;
    busyYear.insert(u"custid"_s, busy);
    ordinaryYear.insert(u"custid"_s, ids[partners / 2]);
    timeCall(client, "statement, a year, busy partner", u"getstatement"_s, busyYear, rounds);
    timeCall(client, "statement, a year, ordinary partner", u"getstatement"_s, ordinaryYear,
             rounds);
    timeCall(client, "debts list with ages, all partners", u"getdebts"_s,
             {{u"asof"_s, daysAgo(0)}, {u"side"_s, u"receivable"_s}}, rounds);
    timeCall(client, "open bills, busy partner", u"getopenbills"_s, {{u"custid"_s, busy}}, rounds);
    // The service is stopped before its database file is copied.
    service.stop();
    if (const QString keep = qEnvironmentVariable("QUELMOR_BENCH_KEEP"); !keep.isEmpty())
        QFile::copy(service.dataDir() + u"/service.db"_s, keep); // a SQLite store, for study
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Both arguments are clamped to at least 1; a non-numeric argument reads as 0 and so becomes
    // 1.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int partners = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
    qputenv("QUELMOR_TEST_STORE", "sqlite");
    run("SQLite", rounds, partners);
    // SQLite always runs; the PostgreSQL run happens only when TServiceProcess reports a cluster.
    if (TServiceProcess::postgresAvailable()) {
        qputenv("QUELMOR_TEST_STORE", "pg");
        run("PostgreSQL", rounds, partners);
    }
    return 0;
}
