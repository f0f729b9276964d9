// The SQLite write-ahead log under writes that never pause: four clients save 20-line sale
// bills back to back while two others page through the goods, and the log must stay short.
// QUELMOR_WAL_SOAK_SECONDS sets the length of the run (60 by default).
#include "serviceprocess.h"
#include "wireclient.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>
#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using namespace WireRows;

// Six client threads share one service and one session while the main thread samples the size of
// the write-ahead log file.
class TstWalBound : public QObject
{
    Q_OBJECT

private slots:
    void logStaysShortUnderContinuousWrites();
};

void TstWalBound::logStaysShortUnderContinuousWrites()
{
    if (TServiceProcess::usesPostgres())
        QSKIP("a SQLite store only");
    // 64 << 20 is 67,108,864 bytes (64 MiB), the bound that the largest sampled log size must stay
    // under.
    constexpr qint64 Limit = 64 << 20;
    // An unset, zero, negative or unparsable variable gives 0, so the run falls back to 60
    // seconds.
    const int seconds = qEnvironmentVariableIntValue("QUELMOR_WAL_SOAK_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("QUELMOR_WAL_SOAK_SECONDS")
                            : 60;
    TServiceProcess service;
    QByteArray out;
    QCOMPARE(
        service.command({u"create-unit"_s, u"日志测试商店"_s, u"boss"_s, u"pass-word"_s}, &out), 0);
    // The unit id is the second space-separated word that create-unit prints.
    const QString unit = QString::fromUtf8(out).section(u' ', 1, 1);
    QVERIFY2(service.start(), service.log().constData());
    TWireClient admin(service.port());
    QVERIFY(admin.login(unit, u"boss"_s, u"pass-word"_s));
    QJsonArray goods;
    QStringList goodsIds;
    for (int i = 0; i < 400; ++i) {
        goodsIds.append(newId());
        // The goods numbers are zero-padded to five digits, so item 7 gets "00007".
        goods.append(QJsonObject{{u"id"_s, goodsIds.last()},
                                 {u"goodsno"_s, u"%1"_s.arg(i, 5, 10, QLatin1Char('0'))},
                                 {u"goodsname"_s, u"商品%1"_s.arg(i)},
                                 {u"goodsnum"_s, 1e6}});
    }
    QCOMPARE(admin.call(u"savetable"_s, tableText(u"goodsinfo"_s, goods)).status(), 0);

    // mid(7) drops the "sqlite:" prefix to leave the database path, and SQLite keeps the
    // write-ahead log beside it under the same name plus "-wal".
    const QString walPath = service.storeUrl().mid(7) + u"-wal"_s;
    std::atomic<bool> stop{false};
    // The counters are atomic because all six threads update them at once.
    std::atomic<int> bills{0}, pages{0}, failures{0};
    std::vector<std::thread> clients;
    for (int w = 0; w < 4; ++w) {
        // w is captured by value so that each writer keeps its own offset, and each client reuses
        // the admin's visit id instead of logging in again.
        clients.emplace_back([&, w] {
            TWireClient client(service.port());
            client.setVisitId(admin.visitId());
            for (int b = 0; !stop; ++b) {
                const QString bill = newId();
                QJsonArray lines;
                for (int l = 0; l < 20; ++l)
                    lines.append(
                        QJsonObject{{u"id"_s, newId()},
                                    {u"batchid"_s, bill},
                                    {u"goodsid"_s, goodsIds.at((w * 97 + b * 20 + l) % 400)},
                                    {u"goodsnum"_s, 1.0},
                                    {u"goodsnumdir"_s, -1},
                                    {u"goodsprice"_s, 2.5},
                                    {u"goodsamt"_s, 2.5},
                                    {u"recno"_s, l + 1},
                                    {u"changeflag"_s, 1}});
                // The detail lines are saved before their batch row, and && skips the batch when
                // the lines fail, so each bill counts once as either saved or failed.
                const bool saved =
                    client.call(u"savetable"_s, tableText(u"goodsdetail"_s, lines)).status() == 0 &&
                    client.call(u"savetable"_s,
                                tableText(
                                    u"goodsbatch"_s,
                                    {QJsonObject{{u"id"_s, bill},
                                                 {u"reptype"_s, 2},
                                                 {u"busidate"_s,
                                                  QDate::currentDate().toString(u"yyyy-MM-dd"_s)},
                                                 {u"occuramt"_s, 50.0},
                                                 {u"changeflag"_s, 1}}}))
                            .status() == 0;
                saved ? ++bills : ++failures;
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        clients.emplace_back([&] {
            TWireClient client(service.port());
            client.setVisitId(admin.visitId());
            QJsonObject page;
            while (!stop) {
                const auto reply =
                    page.isEmpty() ? client.call(u"selecttable"_s, {{u"table"_s, u"goodsinfo"_s}})
                                   : client.call(u"selectpage"_s, {{u"page"_s, page}});
                reply.status() == 0 ? ++pages : ++failures;
                page = reply.json.value(u"page"_s).toObject();
                // The page index advances and wraps to 0 at pagenum: with pagenum 3, index 2 gives
                // next 3, which is not below 3, so it becomes 0.
                const int next = page.value(u"pageindex"_s).toInt() + 1;
                page.insert(u"pageindex"_s, next < page.value(u"pagenum"_s).toInt() ? next : 0);
            }
        });
    }

    qint64 largest = 0;
    QElapsedTimer clock;
    clock.start();
    // qWait keeps the event loop running between samples, and a log file that does not exist yet
    // reads as size 0.
    while (clock.elapsed() < seconds * 1000LL) {
        QTest::qWait(100);
        largest = std::max(largest, QFileInfo(walPath).size());
    }
    // The threads are stopped and joined before the service and the captured locals go out of
    // scope.
    stop = true;
    for (std::thread &t : clients)
        t.join();
    qInfo("%d s: %d bills, %d pages, largest log %.1f MB, database %.1f MB", seconds, bills.load(),
          pages.load(), double(largest) / (1 << 20),
          double(QFileInfo(service.storeUrl().mid(7)).size()) / (1 << 20));
    QCOMPARE(failures.load(), 0);
    QVERIFY(bills > 0 && pages > 0);
    QVERIFY2(largest < Limit, qPrintable(u"log reached %1 bytes"_s.arg(largest)));
    service.stop();
}

QTEST_GUILESS_MAIN(TstWalBound)
#include "tst_walbound.moc"
