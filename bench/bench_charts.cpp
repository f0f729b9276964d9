// The charts of a year of a large unit, end to end: the "getchart" request to the real service
// on loopback and the building of the chart's series in the chart window (offscreen). The
// unit holds 200 000 sale bills over the last 365 days (one in ten a sale return, one in fifty
// voided) with five lines each, 1 000 000 lines over 2 000 goods and 1 000 customers. Times,
// one request at a time, for the sale list's year: by month (with the year before), by day,
// the top goods and the top customers; first summed by the store at every request (the
// service without its kept pages), then as the service keeps a chart while its unit is
// unchanged (the first request of each grouping left out). Runs on SQLite, and on PostgreSQL
// when QUELMOR_TEST_PG_URL names a cluster (scripts/with-postgres.sh).
//
// The rows are written straight into the store's tables by two statements that generate
// them: a chart reads only the stored bills and lines, and a million lines sent through
// "savetable" (posted with their stock movements) would take most of an hour.
//
//   bench_charts [rounds [bills]]      (default 30 rounds, 200 000 bills)
#include "charts/chartwindow.h"
#include "common/rowkinds.h"
#include "serviceprocess.h"
#include "wireclient.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int LinesEach = 5;
constexpr int GoodsCount = 2000;
constexpr int Customers = 1000;

// The statements that fill the unit: bills on every day of the last 365, and their lines.
QStringList fillStatements(const QString &unit, int bills, bool postgres)
{
    const QString first = QDate::currentDate().addDays(-364).toString(u"yyyy-MM-dd"_s);
    // the numbers 1..n; the day of a number's bill as "yyyy-MM-dd 00:00:00"
    const auto numbers = [&](int n) {
        return postgres ? u"generate_series(1, %1) AS n(i)"_s.arg(n)
                        : u"(WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s "
                          "WHERE i < %1) SELECT i FROM s) n"_s.arg(n);
    };
    const QString day =
        postgres ? u"to_char(DATE '%1' + (n.i % 365), 'YYYY-MM-DD') || ' 00:00:00'"_s.arg(first)
                 : u"date('%1', '+' || (n.i % 365) || ' days') || ' 00:00:00'"_s.arg(first);
    const QString bill =
        u"INSERT INTO goodsbatch (unitid, id, changeflag, updatetime, reptype, "
        "batchno, custid, custname, busidate, occuramt, billstate) SELECT '%1', "
        "'B' || n.i, 0, n.i, CASE WHEN n.i % 10 = 0 THEN %2 ELSE %3 END, "
        "'XS' || n.i, 'C' || (n.i % %4), '客户' || (n.i % %4), %5, "
        "%6 * (1 + n.i % 7), CASE WHEN n.i % 50 = 0 THEN %7 ELSE 0 END FROM %8"_s.arg(unit)
            .arg(int(SaleReturn))
            .arg(int(SaleBill))
            .arg(Customers)
            .arg(day)
            .arg(LinesEach * 12.5)
            .arg(int(BillVoided))
            .arg(numbers(bills));
    const QString lines =
        u"INSERT INTO goodsdetail (unitid, id, changeflag, updatetime, batchid, goodsid, "
        "goodsname, goodsnum, goodsprice, goodsamt, recno) SELECT '%1', 'L' || n.i, 0, n.i, "
        "'B' || ((n.i - 1) / %2 + 1), 'G' || (n.i % %3), '商品' || (n.i % %3), 1, "
        "12.5 * (1 + ((n.i - 1) / %2 + 1) % 7), 12.5 * (1 + ((n.i - 1) / %2 + 1) % 7), "
        "(n.i - 1) % %2 + 1 FROM %4"_s.arg(unit)
            .arg(LinesEach)
            .arg(GoodsCount)
            .arg(numbers(bills * LinesEach));
    QStringList statements{bill, lines};
    if (postgres)
        statements << u"ANALYZE goodsbatch"_s << u"ANALYZE goodsdetail"_s;
    return statements;
}

const char *captionOf(TChartGrouping grouping)
{
    switch (grouping) {
    case TChartGrouping::Day:
        return "by day";
    case TChartGrouping::Month:
        return "by month";
    case TChartGrouping::Goods:
        return "top 10 goods";
    case TChartGrouping::Partner:
        return "top 10 customers";
    }
    return "";
}

void report(const char *what, QList<double> ms, QList<double> drawing, int bars)
{
    std::sort(ms.begin(), ms.end());
    std::sort(drawing.begin(), drawing.end());
    const auto at = [](const QList<double> &list, double q) {
        return list.at(qMin(list.size() - 1, qsizetype(q * list.size())));
    };
    std::printf("| %-34s | %4d | %8.1f | %8.1f | %8.1f | %8.1f |\n", what, bars, at(ms, 0.5),
                at(ms, 0.9), ms.last(), at(drawing, 0.5));
    std::fflush(stdout);
}

void timeChart(TWireClient &client, TChartWindow &window, TChartGrouping grouping, int rounds,
               bool skipFirst)
{
    const TChartAsk ask{.source = u"goodsbatch"_s,
                        .kind = SaleBill,
                        .from = QDate::currentDate().addDays(-364),
                        .to = QDate::currentDate()};
    const QJsonObject data{{u"source"_s, ask.source},
                           {u"kind"_s, ask.kind},
                           {u"from"_s, ask.from.toString(u"yyyy-MM-dd"_s)},
                           {u"to"_s, ask.to.toString(u"yyyy-MM-dd"_s)},
                           {u"wherestr"_s, QString()},
                           {u"group"_s, GroupingKey(grouping)}};
    QList<double> ms, drawing;
    int bars = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto r = client.call(u"getchart"_s, {{u"data"_s, data}});
        if (r.status() != 0)
            qFatal("getchart failed: %s", qPrintable(r.message()));
        const qint64 asked = timer.nsecsElapsed();
        const std::optional<TChartFigures> figures = ReadChartFigures(ask, grouping, r.json);
        if (!figures)
            qFatal("no figures");
        window.ShowFigures(*figures);
        const qint64 total = timer.nsecsElapsed();
        bars = int(figures->categories.size());
        if (skipFirst && i == 0)
            continue;
        ms.append(double(total) / 1e6);
        drawing.append(double(total - asked) / 1e6);
    }
    report(captionOf(grouping), ms, drawing, bars);
}

void run(const char *storeName, int rounds, int bills)
{
    TServiceProcess service;
    QByteArray out;
    if (service.command({u"create-unit"_s, u"图表基准"_s, u"boss"_s, u"bench-pass"_s}, &out) != 0)
        qFatal("no unit: %s", out.constData());
    static const QRegularExpression created(u"unit (\\S+) created"_s);
    const QString unit = created.match(QString::fromUtf8(out)).captured(1);
    QElapsedTimer filling;
    filling.start();
    if (!service.runOnStore(fillStatements(unit, bills, TServiceProcess::usesPostgres())))
        qFatal("filling the store failed");
    const double filled = double(filling.elapsed()) / 1000;
    std::printf("\n%s: %d bills, %d lines written in %.1f s\n", storeName, bills, bills * LinesEach,
                filled);
    TChartWindow window(nullptr, {});
    window.resize(900, 560);
    for (const bool kept : {false, true}) {
        if (!service.start(kept ? QStringList() : QStringList{u"--page-cache-mb"_s, u"0"_s}))
            qFatal("the service did not start: %s", service.log().constData());
        TWireClient client(service.port());
        if (!client.login(unit, u"boss"_s, u"bench-pass"_s))
            qFatal("no login");
        std::printf("\n| %-34s | %4s | %8s | %8s | %8s | %8s |\n|---|---:|---:|---:|---:|---:|\n",
                    kept ? "sale list, a year, kept" : "sale list, a year, summed each time",
                    "bars", "p50 ms", "p90 ms", "max ms", "draw p50");
        for (const TChartGrouping grouping : {TChartGrouping::Month, TChartGrouping::Day,
                                              TChartGrouping::Goods, TChartGrouping::Partner})
            timeChart(client, window, grouping, kept ? rounds + 1 : rounds, kept);
        service.stop();
    }
    service.stop();
    if (const QString keep = qEnvironmentVariable("QUELMOR_BENCH_KEEP"); !keep.isEmpty())
        QFile::copy(service.dataDir() + u"/service.db"_s, keep); // a SQLite store, for study
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int bills = argc > 2 ? std::max(10, atoi(argv[2])) : 200000;
    qputenv("QUELMOR_TEST_STORE", "sqlite");
    run("SQLite", rounds, bills);
    if (TServiceProcess::postgresAvailable()) {
        qputenv("QUELMOR_TEST_STORE", "pg");
        run("PostgreSQL", rounds, bills);
    }
    return 0;
}
