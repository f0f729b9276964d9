// Load figures of quelmor-service on loopback: a unit with 100 000 goods and 20 000 bills,
// 8 connections. Runs on SQLite, and on PostgreSQL when QUELMOR_TEST_PG_URL names a
// cluster (scripts/with-postgres.sh).
// Usage: bench_service [seconds per figure [part of a figure's name: only those figures]]
// The clients of the list figures read a reply's status and page object, not its rows.
#include "server/httpfront.h"
#include "server/httpserver.h"
#include "serviceprocess.h"
#include "wireclient.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;
using namespace WireRows;

namespace {

constexpr int Connections = 8;
constexpr int Goods = 100000;
constexpr int Bills = 20000;

struct TFigure
{
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    int errors = 0;
};

// What one step of a worker did: a request timed, or a move to where the timed requests
// start (a jump back to the first page of a range), which the figure leaves out.
enum class TStep
{
    Done,
    Failed,
    Untimed
};

// Runs `request` on 8 threads for the given time; each thread has its own client.
TFigure measure(int seconds, const std::function<std::function<TStep()>(int)> &makeWorker)
{
    std::vector<std::vector<qint64>> latencies(Connections);
    std::atomic<int> errors{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < Connections; ++c) {
        threads.emplace_back([&, c] {
            const std::function<TStep()> request = makeWorker(c);
            QElapsedTimer timer;
            while (!stop.load()) {
                timer.start();
                const TStep step = request();
                if (step == TStep::Failed)
                    ++errors;
                if (step != TStep::Untimed)
                    latencies[size_t(c)].push_back(timer.nsecsElapsed());
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (std::thread &t : threads)
        t.join();
    std::vector<qint64> all;
    for (const auto &l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    TFigure f;
    if (all.empty())
        return f;
    f.perSecond = double(all.size()) / seconds;
    f.p50 = all[all.size() / 2] / 1e6;
    f.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)] / 1e6;
    f.errors = errors.load();
    return f;
}

// The members of a list reply before its rows (status and page object): the rows are
// written last, so the page bar's next request needs only this much of the reply read.
QJsonObject envelopeOf(const QByteArray &reply)
{
    const qsizetype rows = reply.indexOf(",\"data\":[");
    return QJsonDocument::fromJson(rows < 0 ? reply : reply.left(rows) + '}').object();
}

TStep done(bool ok)
{
    return ok ? TStep::Done : TStep::Failed;
}

void report(const char *what, const TFigure &f)
{
    std::printf("| %-46s | %9.0f | %8.2f | %8.2f | %6d |\n", what, f.perSecond, f.p50, f.p99,
                f.errors);
    std::fflush(stdout);
}

// Clients on 8 threads posting to an in-process server that answers "{}".
TFigure emptyRepliesFrom(int port, int seconds)
{
    return measure(seconds, [port](int) -> std::function<TStep()> {
        auto client = std::make_shared<httplib::Client>("127.0.0.1", port);
        client->set_tcp_nodelay(true);
        client->set_keep_alive(true);
        return [client] {
            const auto r = client->Post("/goods/main.php?m=00", "{}", "application/json");
            return done(r && r->status == 200);
        };
    });
}

// The service's HTTP server with its default limits and threads, and an empty reply: the
// ceiling of the machine for this server.
TFigure emptyReplies(int seconds)
{
    THttpServer server(THttpFront::limits(0), [](const THttpRequest &, THttpResponse &res) {
        res.contentType = "application/json;charset=utf-8";
        res.body = "{}";
    });
    const int port = server.bind(u"127.0.0.1"_s, 0);
    std::thread serving([&] { server.run(); });
    const TFigure f = emptyRepliesFrom(port, seconds);
    server.stop();
    serving.join();
    return f;
}

// The same with cpp-httplib's thread pool as the service used it before (one thread per
// connection), for comparison in the same run.
TFigure emptyRepliesThreadPool(int seconds)
{
    httplib::Server server;
    server.new_task_queue = [] {
        return new httplib::ThreadPool(std::max(16u, std::thread::hardware_concurrency() * 4));
    };
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000);
    server.Post("/goods/main.php", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("{}", "application/json;charset=utf-8");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const TFigure f = emptyRepliesFrom(port, seconds);
    server.stop();
    serving.join();
    return f;
}

bool seed(TWireClient &admin, QStringList *goodsIds)
{
    for (int start = 0; start < Goods; start += 1000) {
        QJsonArray rows;
        for (int i = start; i < start + 1000; ++i) {
            const QString id = newId();
            goodsIds->append(id);
            rows.append(QJsonObject{{u"id"_s, id},
                                    {u"goodsno"_s, u"%1"_s.arg(i, 6, 10, QLatin1Char('0'))},
                                    {u"goodsname"_s, u"商品%1 型号%2"_s.arg(i).arg(i % 97)},
                                    {u"goodspy"_s, u"SP"_s},
                                    {u"goodsspeci"_s, u"规格%1"_s.arg(i % 13)},
                                    {u"goodsnum"_s, 1000000.0},
                                    {u"goodspricein"_s, 3.5},
                                    {u"goodspriceout"_s, 5.0}});
        }
        if (admin.call(u"savetable"_s, tableText(u"goodsinfo"_s, rows)).status() != 0)
            return false;
    }
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    for (int start = 0; start < Bills; start += 1000) {
        QJsonArray heads, lines;
        for (int i = start; i < start + 1000; ++i) {
            const QString bill = newId();
            heads.append(QJsonObject{{u"id"_s, bill},
                                     {u"reptype"_s, 1 + i % 2},
                                     {u"busidate"_s, today},
                                     {u"custname"_s, u"客户%1"_s.arg(i % 50)},
                                     {u"occuramt"_s, 10.0}});
            lines.append(QJsonObject{{u"id"_s, newId()},
                                     {u"batchid"_s, bill},
                                     {u"goodsid"_s, goodsIds->at(i % Goods)},
                                     {u"goodsnum"_s, 1.0},
                                     {u"goodsnumdir"_s, i % 2 ? -1 : 1},
                                     {u"goodsprice"_s, 5.0}});
        }
        if (admin.call(u"savetable"_s, tableText(u"goodsdetail"_s, lines)).status() != 0 ||
            admin.call(u"savetable"_s, tableText(u"goodsbatch"_s, heads)).status() != 0)
            return false;
    }
    return true;
}

int runStore(const char *name, int seconds, const QString &only)
{
    TServiceProcess service;
    QByteArray out;
    if (service.command({u"create-unit"_s, u"基准测试商店"_s, u"boss"_s, u"bench-pass"_s}, &out) !=
        0)
        return 1;
    const QString unit = QString::fromUtf8(out).section(u' ', 1, 1);
    // QUELMOR_BENCH_SERVICE_OPTIONS: more options of the service, e.g. "--page-cache-mb 0"
    QStringList extraOptions =
        qEnvironmentVariable("QUELMOR_BENCH_SERVICE_OPTIONS").split(u' ', Qt::SkipEmptyParts);
    // QUELMOR_BENCH_STORE_SUFFIX: added to the store's address, e.g. "?synchronous=normal"
    if (const QString suffix = qEnvironmentVariable("QUELMOR_BENCH_STORE_SUFFIX");
        !suffix.isEmpty())
        extraOptions << u"--store"_s << service.storeUrl() + suffix;
    if (!service.start(QStringList{u"--page-size"_s, u"100"_s, u"--part-size"_s, u"500"_s} +
                       extraOptions))
        return 1;
    TWireClient admin(service.port());
    if (!admin.login(unit, u"boss"_s, u"bench-pass"_s))
        return 1;
    QStringList goodsIds;
    // the empty replies do not need the rows: a run of those alone starts at once
    double seedSeconds = -1;
    const auto seeded = [&] {
        if (seedSeconds < 0) {
            QElapsedTimer seeding;
            seeding.start();
            if (!seed(admin, &goodsIds))
                return false;
            seedSeconds = seeding.elapsed() / 1000.0;
        }
        return true;
    };
    std::printf("\n%s\n\n", name);
    std::printf("| %-46s | %9s | %8s | %8s | %6s |\n|---|---:|---:|---:|---:|\n",
                "figure (8 connections)", "req/s", "p50 ms", "p99 ms", "errors");

    // A client with the session, its list loaded as the list page does ("selecttable").
    struct TLister
    {
        std::shared_ptr<TWireClient> client;
        QJsonObject firstPage; // the page object of the list's load
    };
    const auto openList = [&](const QJsonObject &where) {
        auto client = std::make_shared<TWireClient>(service.port());
        client->setVisitId(admin.visitId());
        const auto first = client->call(u"selecttable"_s,
                                        {{u"table"_s, u"goodsinfo"_s}, {u"where"_s, where}}, unit);
        return TLister{client, first.json.value(u"page"_s).toObject()};
    };
    // Pages by number (the page bar's number box), without a reply's cursor: `pick` names the
    // next page index from the one before and the page count.
    const auto pageWorker = [&](const QJsonObject &where,
                                std::function<int(int previous, int pages)> pick) {
        return [&, where, pick](int c) -> std::function<TStep()> {
            const TLister list = openList(where);
            auto page = std::make_shared<QJsonObject>(list.firstPage);
            const int pages = std::max(1, page->value(u"pagenum"_s).toInt());
            auto index = std::make_shared<int>(c);
            return [client = list.client, page, pages, index, unit, pick] {
                *index = pick(*index, pages);
                page->insert(u"pageindex"_s, *index);
                const QByteArray body =
                    QJsonDocument(QJsonObject{{u"unitid"_s, unit}, {u"page"_s, *page}})
                        .toJson(QJsonDocument::Compact);
                const auto r = client->callUnparsed(u"selectpage"_s, body, unit);
                return done(r.http == 200 && r.raw.contains("\"data\":[{") &&
                            r.raw.contains("\"status\":0"));
            };
        };
    };
    // Page after page with the page object of each reply, as the list's page buttons do,
    // through the pages [from, to) (to 0: the last); at the end it jumps back to `from`
    // by number, a step the figure leaves out.
    const auto nextPageWorker = [&](const QJsonObject &where, int from, int to) {
        return [&, where, from, to](int) -> std::function<TStep()> {
            const TLister list = openList(where);
            auto page = std::make_shared<QJsonObject>(list.firstPage);
            return [client = list.client, page, unit, from, to] {
                const int next = page->value(u"pageindex"_s).toInt() + 1;
                const int end = to > 0 ? to : page->value(u"pagenum"_s).toInt();
                const bool restart = next >= end || next <= from;
                page->insert(u"pageindex"_s, restart ? from : next);
                const QByteArray body =
                    QJsonDocument(QJsonObject{{u"unitid"_s, unit}, {u"page"_s, *page}})
                        .toJson(QJsonDocument::Compact);
                const auto r = client->callUnparsed(u"selectpage"_s, body, unit);
                const QJsonObject envelope = envelopeOf(r.raw);
                *page = envelope.value(u"page"_s).toObject();
                const bool ok = r.http == 200 && envelope.value(u"status"_s).toInt(-1) == 0 &&
                                r.raw.contains("\"data\":[{");
                return restart && ok ? TStep::Untimed : done(ok);
            };
        };
    };
    const auto saleBill = [&](int) -> std::function<TStep()> {
        auto client = std::make_shared<TWireClient>(service.port());
        client->setVisitId(admin.visitId());
        return [client, &goodsIds, unit] {
            const QString bill = newId();
            QJsonArray lines;
            for (int i = 0; i < 20; ++i)
                lines.append(QJsonObject{
                    {u"id"_s, newId()},
                    {u"batchid"_s, bill},
                    {u"goodsid"_s, goodsIds.at(QRandomGenerator::global()->bounded(Goods))},
                    {u"goodsnum"_s, 2.0},
                    {u"goodsnumdir"_s, -1},
                    {u"goodsprice"_s, 5.0},
                    {u"goodsamt"_s, 10.0},
                    {u"recno"_s, i + 1}});
            const auto l = client->call(u"savetable"_s, tableText(u"goodsdetail"_s, lines), unit);
            const auto h = client->call(
                u"savetable"_s,
                tableText(
                    u"goodsbatch"_s,
                    {QJsonObject{{u"id"_s, bill},
                                 {u"reptype"_s, 2},
                                 {u"busidate"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s)},
                                 {u"occuramt"_s, 200.0}}}),
                unit);
            return done(l.status() == 0 && h.status() == 0);
        };
    };
    const QJsonObject all, find{{u"findstr"_s, u"型号5"_s}};
    const auto firstTen = [](int previous, int pages) {
        return (previous + 1) % std::min(pages, 10);
    };
    const auto anyPage = [](int previous, int pages) { return (previous * 7919 + 13) % pages; };
    // the last ten pages: page 1 000 and the nine before it with 100 000 goods
    const auto lastTen = [](int previous, int pages) {
        return std::max(0, pages - 10) + (previous + 1) % std::min(pages, 10);
    };
    const QList<QPair<const char *, std::function<TFigure()>>> figures{
        {"empty reply, the service's HTTP server", [&] { return emptyReplies(seconds); }},
        {"empty reply, cpp-httplib thread pool", [&] { return emptyRepliesThreadPool(seconds); }},
        {"selectpage goods, next page each time",
         [&] { return measure(seconds, nextPageWorker(all, 0, 0)); }},
        {"selectpage goods, find text, next page",
         [&] { return measure(seconds, nextPageWorker(find, 0, 0)); }},
        {"selectpage goods, next page at depth 900-1000",
         [&] { return measure(seconds, nextPageWorker(all, 900, 1000)); }},
        {"selectpage goods, first 10 pages",
         [&] { return measure(seconds, pageWorker(all, firstTen)); }},
        {"selectpage goods, any page (deep offsets)",
         [&] { return measure(seconds, pageWorker(all, anyPage)); }},
        {"selectpage goods, jump to pages 991-1000",
         [&] { return measure(seconds, pageWorker(all, lastTen)); }},
        {"selectpage goods, find text, first 10 pages",
         [&] { return measure(seconds, pageWorker(find, firstTen)); }},
        {"savetable 20-line sale bill (lines + header)",
         [&] { return measure(seconds, saleBill); }},
    };
    for (int i = 0; i < figures.size(); ++i) {
        const auto &[what, run] = figures.at(i);
        if (!only.isEmpty() && !QString::fromUtf8(what).contains(only))
            continue;
        if (i >= 2 && !seeded())
            return 1;
        // on stderr, for a profiler to attach to the service for this figure alone
        std::fprintf(stderr, "measuring: %s (service pid %lld)\n", what,
                     service.process()->processId());
        report(what, run());
    }
    if (seedSeconds >= 0)
        std::printf("\nseeded %d goods and %d bills in %.1f s\n", Goods, Bills, seedSeconds);
    if (!only.isEmpty())
        return 0;

    QElapsedTimer download;
    download.start();
    QString stamp = u"0"_s, lastId;
    int rows = 0, parts = 0;
    for (bool more = true; more; ++parts) {
        const auto r = admin.call(
            u"download"_s,
            {{u"table"_s, u"goodsinfo"_s}, {u"updatetime"_s, stamp}, {u"id"_s, lastId}}, unit);
        const QJsonArray data = r.json.value(u"data"_s).toArray();
        more = r.json.value(u"more"_s).toBool() && !data.isEmpty();
        rows += int(data.size());
        if (!data.isEmpty()) {
            stamp = QString::number(data.last()[u"updatetime"_s].toInteger());
            lastId = data.last()[u"id"_s].toString();
        }
    }
    std::printf("\nfull download of goodsinfo: %d rows in %d parts, %.2f s\n", rows, parts,
                download.elapsed() / 1000.0);
    return rows >= Goods ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    // a second argument runs only the figures whose name contains it (and no download)
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    int rc = 0;
    // QUELMOR_BENCH_STORE=sqlite or pg: one store only
    const QString store = qEnvironmentVariable("QUELMOR_BENCH_STORE");
    if (store != u"pg"_s) {
        qputenv("QUELMOR_TEST_STORE", "sqlite");
        rc |= runStore("SQLite", seconds, only);
    }
    if (TServiceProcess::postgresAvailable() && store != u"sqlite"_s) {
        qputenv("QUELMOR_TEST_STORE", "pg");
        rc |= runStore("PostgreSQL", seconds, only);
    }
    return rc;
}
