// Load figures of quelmor-service on loopback: a unit with 100 000 goods and 20 000 bills,
// 8 connections. Runs on SQLite, and on PostgreSQL when QUELMOR_TEST_PG_URL names a
// cluster (scripts/with-postgres.sh). Usage: bench_service [seconds per figure]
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
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr int Connections = 8;
constexpr int Goods = 100000;
constexpr int Bills = 20000;

QString newId()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

struct TFigure
{
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    int errors = 0;
};

// Runs `request` on 8 threads for the given time; each thread has its own client.
TFigure measure(int seconds, const std::function<std::function<bool()>(int)> &makeWorker)
{
    std::vector<std::vector<qint64>> latencies(Connections);
    std::atomic<int> errors{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < Connections; ++c) {
        threads.emplace_back([&, c] {
            const std::function<bool()> request = makeWorker(c);
            QElapsedTimer timer;
            while (!stop.load()) {
                timer.start();
                if (!request())
                    ++errors;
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

void report(const char *what, const TFigure &f)
{
    std::printf("| %-44s | %9.0f | %8.2f | %8.2f | %6d |\n", what, f.perSecond, f.p50, f.p99,
                f.errors);
    std::fflush(stdout);
}

QJsonObject tableText(const QString &table, const QJsonArray &rows)
{
    return {{u"table"_s, table}, {u"data"_s, rows}};
}

// Clients on 8 threads posting to an in-process server that answers "{}".
TFigure emptyRepliesFrom(int port, int seconds)
{
    return measure(seconds, [port](int) {
        auto client = std::make_shared<httplib::Client>("127.0.0.1", port);
        client->set_tcp_nodelay(true);
        client->set_keep_alive(true);
        return [client] {
            const auto r = client->Post("/goods/main.php?m=00", "{}", "application/json");
            return r && r->status == 200;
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

int runStore(const char *name, int seconds)
{
    TServiceProcess service;
    QByteArray out;
    if (service.command({u"create-unit"_s, u"基准测试商店"_s, u"boss"_s, u"bench-pass"_s}, &out) !=
        0)
        return 1;
    const QString unit = QString::fromUtf8(out).section(u' ', 1, 1);
    if (!service.start({u"--page-size"_s, u"100"_s, u"--part-size"_s, u"500"_s}))
        return 1;
    TWireClient admin(service.port());
    if (!admin.login(unit, u"boss"_s, u"bench-pass"_s))
        return 1;
    QStringList goodsIds;
    QElapsedTimer seeding;
    seeding.start();
    if (!seed(admin, &goodsIds))
        return 1;
    std::printf("\n%s: seeded %d goods and %d bills in %.1f s\n\n", name, Goods, Bills,
                seeding.elapsed() / 1000.0);
    std::printf("| %-44s | %9s | %8s | %8s | %6s |\n|---|---:|---:|---:|---:|\n",
                "figure (8 connections)", "req/s", "p50 ms", "p99 ms", "errors");

    const auto pageWorker = [&](const QJsonObject &where, bool deep) {
        return [&, where, deep](int c) -> std::function<bool()> {
            auto client = std::make_shared<TWireClient>(service.port());
            client->setVisitId(admin.visitId());
            const auto first = client->call(
                u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s}, {u"where"_s, where}}, unit);
            auto page = std::make_shared<QJsonObject>(first.json.value(u"page"_s).toObject());
            const int pages = std::max(1, page->value(u"pagenum"_s).toInt());
            auto index = std::make_shared<int>(c);
            return [client, page, pages, index, unit, deep] {
                *index = deep ? (*index * 7919 + 13) % pages : (*index + 1) % std::min(pages, 10);
                page->insert(u"pageindex"_s, *index);
                const QByteArray body =
                    QJsonDocument(QJsonObject{{u"unitid"_s, unit}, {u"page"_s, *page}})
                        .toJson(QJsonDocument::Compact);
                const auto r = client->callUnparsed(u"selectpage"_s, body, unit);
                return r.http == 200 && r.raw.contains("\"data\":[{") &&
                       r.raw.contains("\"status\":0");
            };
        };
    };
    // Page after page with the page object of each reply, as the list's page buttons do.
    const auto nextPageWorker = [&](const QJsonObject &where) {
        return [&, where](int) -> std::function<bool()> {
            auto client = std::make_shared<TWireClient>(service.port());
            client->setVisitId(admin.visitId());
            const auto first = client->call(
                u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s}, {u"where"_s, where}}, unit);
            const QJsonObject start = first.json.value(u"page"_s).toObject();
            auto page = std::make_shared<QJsonObject>(start);
            return [client, page, start, unit] {
                const int next = page->value(u"pageindex"_s).toInt() + 1;
                if (next >= page->value(u"pagenum"_s).toInt())
                    *page = start;
                page->insert(u"pageindex"_s, next >= page->value(u"pagenum"_s).toInt() ? 1 : next);
                const auto r =
                    client->call(u"selectpage"_s, {{u"unitid"_s, unit}, {u"page"_s, *page}}, unit);
                *page = r.json.value(u"page"_s).toObject();
                return r.status() == 0 && !r.json.value(u"data"_s).toArray().isEmpty();
            };
        };
    };
    report("empty reply, the service's HTTP server", emptyReplies(seconds));
    report("empty reply, cpp-httplib thread pool", emptyRepliesThreadPool(seconds));
    report("selectpage goods, next page each time",
           measure(seconds, nextPageWorker(QJsonObject{})));
    report("selectpage goods, find text, next page",
           measure(seconds, nextPageWorker(QJsonObject{{u"findstr"_s, u"型号5"_s}})));
    report("selectpage goods, first 10 pages", measure(seconds, pageWorker(QJsonObject{}, false)));
    report("selectpage goods, any page (deep offsets)",
           measure(seconds, pageWorker(QJsonObject{}, true)));
    report("selectpage goods, find text, first 10 pages",
           measure(seconds, pageWorker(QJsonObject{{u"findstr"_s, u"型号5"_s}}, false)));
    report("savetable 20-line sale bill (lines + header)",
           measure(seconds, [&](int) -> std::function<bool()> {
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
                   const auto l =
                       client->call(u"savetable"_s, tableText(u"goodsdetail"_s, lines), unit);
                   const auto h = client->call(
                       u"savetable"_s,
                       tableText(u"goodsbatch"_s,
                                 {QJsonObject{{u"id"_s, bill},
                                              {u"reptype"_s, 2},
                                              {u"busidate"_s,
                                               QDate::currentDate().toString(u"yyyy-MM-dd"_s)},
                                              {u"occuramt"_s, 200.0}}}),
                       unit);
                   return l.status() == 0 && h.status() == 0;
               };
           }));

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
    int rc = 0;
    qputenv("QUELMOR_TEST_STORE", "sqlite");
    rc |= runStore("SQLite", seconds);
    if (TServiceProcess::postgresAvailable()) {
        qputenv("QUELMOR_TEST_STORE", "pg");
        rc |= runStore("PostgreSQL", seconds);
    }
    return rc;
}
