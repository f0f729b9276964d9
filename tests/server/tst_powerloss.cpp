// Power cuts under a stream of bill saves, on a SQLite store: the service runs with a file
// system that holds unsynced writes in memory and loses them (or tears them) at a chosen
// write. Whatever the service acknowledged must be there after the restart, whole, with
// stock equal to its journal and no bill number issued twice. The same run on the store's
// weaker setting must lose acknowledged bills, or the test could not fail.
//
// QUELMOR_POWERLOSS_TRIALS sets the trials of each mode (default 6; the benchmark runs 500
// of each).
#include "serviceprocess.h"
#include "wireclient.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <atomic>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;
using namespace WireRows;

namespace {

constexpr int Writers = 2;
constexpr int BillsAtMost = 60; // a stream the cut has not ended by then stops here
const QString User = u"boss"_s;
const QString Password = u"pass-word"_s;

struct TBill
{
    QString id;
    QString number;
};

struct TTrial
{
    bool cut = false;          // the power went during the stream
    QList<TBill> acknowledged; // bills whose header the service stored and answered
    QStringList lost;          // acknowledged and missing or not whole after the restart
    QStringList reissued;      // numbers given again after the restart
    bool verified = false;     // the restart and every look-up went through
    int checkExit = -1;        // the store check after the restart
    QByteArray checkOutput;
};

QJsonObject saleLine(const QString &batchid, const QString &goodsid, int recno)
{
    return {{u"id"_s, newId()},   {u"batchid"_s, batchid}, {u"goodsid"_s, goodsid},
            {u"goodsnum"_s, 1.0}, {u"goodsnumdir"_s, -1},  {u"goodsprice"_s, 2.5},
            {u"changeflag"_s, 1}, {u"recno"_s, recno}};
}

QJsonObject saleBill(const QString &id)
{
    return {{u"id"_s, id},
            {u"reptype"_s, 2},
            {u"busidate"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s)},
            {u"changeflag"_s, 1}};
}

// Saves one bill of two lines; its number when the header was acknowledged, std::nullopt
// when the service is gone, an empty text when it refused.
std::optional<QString> saveBill(TWireClient &client, const QString &unit, const QString &goodsid,
                                const QString &bill)
{
    const auto lines = client.call(
        u"savetable"_s,
        tableText(u"goodsdetail"_s, {saleLine(bill, goodsid, 1), saleLine(bill, goodsid, 2)}),
        unit);
    if (lines.http == 0)
        return std::nullopt;
    if (lines.status() != 0)
        return QString();
    const auto head =
        client.call(u"savetable"_s, tableText(u"goodsbatch"_s, {saleBill(bill)}), unit);
    if (head.http == 0)
        return std::nullopt;
    if (head.status() != 0)
        return QString();
    return head.json[u"data"_s].toArray().first()[u"batchno"_s].toString();
}

QJsonArray rowsWhere(TWireClient &client, const QString &table, const QJsonObject &where)
{
    return client.call(u"selecttable"_s, {{u"table"_s, table}, {u"where"_s, where}})
        .json[u"data"_s]
        .toArray();
}

} // namespace

// How one run goes: the cut's mode, the write it comes at (0: never), the seed of a torn
// cut, an addition to the store's address, and the bills the stream saves at most.
struct TRunSetup
{
    QString mode = u"drop"_s;
    long long cutAt = 0;
    quint64 seed = 0;
    QString storeSuffix;
    int bills = BillsAtMost;
};

class TstPowerLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void acknowledgedBillsSurvive_data();
    void acknowledgedBillsSurvive();
    void syncingOnlyAtCheckpointsLosesBills();

private:
    // The writes a run makes with the stream of `bills`, the power never cut.
    long long writesOfARun(int bills);
    TTrial runTrial(const TRunSetup &setup, long long *writes = nullptr);
    // Restarts on what the disk kept and checks every acknowledged bill.
    void verifyAfterRestart(TServiceProcess &service, const QString &unit, TTrial &trial);

    long long m_startWrites = 0;
    long long m_streamWrites = 0;
    int m_trials = 6;
};

void TstPowerLoss::initTestCase()
{
    if (TServiceProcess::usesPostgres())
        QSKIP("power cuts are a SQLite file system's test");
    QVERIFY2(QFile::exists(QStringLiteral(QUELMOR_POWERCUT_LIBRARY)), QUELMOR_POWERCUT_LIBRARY);
    m_trials = qEnvironmentVariableIntValue("QUELMOR_POWERLOSS_TRIALS");
    if (m_trials <= 0)
        m_trials = 6;
    // the cut points are spread over the writes of a stream of bills after the start
    m_startWrites = writesOfARun(0);
    m_streamWrites = writesOfARun(BillsAtMost / 2) - m_startWrites;
    QVERIFY2(m_startWrites > 0 && m_streamWrites > 0, "the power cut library counted no writes");
    qInfo("a start makes %lld writes, a stream of %d bills %lld more", m_startWrites,
          BillsAtMost / 2, m_streamWrites);
}

long long TstPowerLoss::writesOfARun(int bills)
{
    long long writes = 0;
    TRunSetup setup;
    setup.bills = bills;
    runTrial(setup, &writes);
    return writes;
}

TTrial TstPowerLoss::runTrial(const TRunSetup &setup, long long *writes)
{
    TTrial trial;
    TServiceProcess service;
    QByteArray out;
    if (service.command({u"create-unit"_s, u"断电测试商店"_s, User, Password}, &out) != 0)
        return trial;
    const QString unit = QString::fromUtf8(out).section(u' ', 1, 1);
    const QString report = service.dataDir() + u"/writes.txt"_s;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LD_PRELOAD"_s, QStringLiteral(QUELMOR_POWERCUT_LIBRARY));
    environment.insert(u"QUELMOR_POWERCUT_AT"_s, QString::number(setup.cutAt));
    environment.insert(u"QUELMOR_POWERCUT_MODE"_s, setup.mode);
    environment.insert(u"QUELMOR_POWERCUT_SEED"_s, QString::number(setup.seed));
    environment.insert(u"QUELMOR_POWERCUT_REPORT"_s, report);
    service.setEnvironment(environment);
    QStringList options;
    if (!setup.storeSuffix.isEmpty())
        options << u"--store"_s << service.storeUrl() + setup.storeSuffix;

    std::mutex mutex;
    if (service.start(options)) {
        TWireClient admin(service.port());
        const QString goodsid = newId();
        const bool ready =
            admin.login(unit, User, Password) &&
            admin.call(u"savetable"_s,
                       tableText(u"goodsinfo"_s, {QJsonObject{{u"id"_s, goodsid},
                                                              {u"goodsname"_s, u"电池"_s},
                                                              {u"goodsnum"_s, 100000.0}}}))
                    .status() == 0;
        std::atomic<int> started{0};
        std::vector<std::thread> writers;
        for (int w = 0; ready && w < Writers; ++w) {
            writers.emplace_back([&] {
                TWireClient client(service.port());
                client.setVisitId(admin.visitId());
                while (started.fetch_add(1) < setup.bills) {
                    const QString bill = newId();
                    const std::optional<QString> number = saveBill(client, unit, goodsid, bill);
                    if (!number)
                        return; // the power went
                    if (number->isEmpty())
                        continue;
                    const std::lock_guard lock(mutex);
                    trial.acknowledged.append({bill, *number});
                }
            });
        }
        for (std::thread &writer : writers)
            writer.join();
    }
    service.stop(); // a service the cut ended has gone already
    trial.cut = service.process()->exitCode() == 137;
    if (writes) {
        QFile counted(report);
        *writes = counted.open(QIODevice::ReadOnly) ? counted.readAll().trimmed().toLongLong() : 0;
        return trial;
    }
    verifyAfterRestart(service, unit, trial);
    return trial;
}

void TstPowerLoss::verifyAfterRestart(TServiceProcess &service, const QString &unit, TTrial &trial)
{
    // the power took the shared memory of the log's index with it
    QFile::remove(service.storeUrl().mid(QStringLiteral("sqlite:").size()) + u"-shm"_s);
    service.setEnvironment({});
    trial.checkExit = service.command({u"check"_s}, &trial.checkOutput);
    if (!service.start())
        return;
    TWireClient client(service.port());
    if (!client.login(unit, User, Password))
        return;
    QSet<QString> numbers;
    for (const TBill &bill : std::as_const(trial.acknowledged)) {
        numbers.insert(bill.number);
        const QJsonArray head = rowsWhere(client, u"goodsbatch"_s, {{u"id"_s, bill.id}});
        const QJsonArray lines = rowsWhere(client, u"goodsdetail"_s, {{u"batchid"_s, bill.id}});
        if (head.size() != 1 || head.first()[u"batchno"_s].toString() != bill.number ||
            lines.size() != 2)
            trial.lost.append(bill.number);
    }
    // the counters go on after the last number they gave
    const QJsonArray goods = rowsWhere(client, u"goodsinfo"_s, {});
    const std::optional<QString> next =
        goods.isEmpty() ? std::nullopt
                        : saveBill(client, unit, goods.first()[u"id"_s].toString(), newId());
    if (next && numbers.contains(*next))
        trial.reissued.append(*next);
    trial.verified = next.has_value() && !next->isEmpty();
}

void TstPowerLoss::acknowledgedBillsSurvive_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("unsynced writes lost") << u"drop"_s;
    QTest::newRow("unsynced writes partly written, the last torn") << u"torn"_s;
}

void TstPowerLoss::acknowledgedBillsSurvive()
{
    QFETCH(QString, mode);
    int cuts = 0;
    qsizetype acknowledged = 0;
    for (int t = 0; t < m_trials; ++t) {
        TRunSetup setup;
        setup.mode = mode;
        setup.seed = QRandomGenerator::global()->generate64();
        setup.cutAt = m_startWrites + 1 + QRandomGenerator::global()->bounded(m_streamWrites);
        const TTrial trial = runTrial(setup);
        const QByteArray where = "trial " + QByteArray::number(t) + ", cut at write " +
                                 QByteArray::number(setup.cutAt) + ", seed " +
                                 QByteArray::number(setup.seed);
        QVERIFY2(trial.verified, where + ": the restarted service did not answer");
        QVERIFY2(trial.checkExit == 0, where + ": " + trial.checkOutput);
        QVERIFY2(trial.lost.isEmpty(), where + ": lost " + trial.lost.join(u' ').toUtf8());
        QVERIFY2(trial.reissued.isEmpty(),
                 where + ": reissued " + trial.reissued.join(u' ').toUtf8());
        cuts += trial.cut ? 1 : 0;
        acknowledged += trial.acknowledged.size();
    }
    qInfo("%d trials, %d cut during the stream, %lld acknowledged bills, none lost", m_trials, cuts,
          qlonglong(acknowledged));
    QVERIFY(cuts > m_trials / 2);
}

void TstPowerLoss::syncingOnlyAtCheckpointsLosesBills()
{
    // with the log synced only at checkpoints, a cut loses the bills acknowledged since the
    // last one: the trials above would see it
    const int trials = std::max(m_trials, 10);
    for (int t = 0; t < trials; ++t) {
        TRunSetup setup;
        setup.storeSuffix = u"?synchronous=normal"_s;
        setup.cutAt = m_startWrites + 1 + QRandomGenerator::global()->bounded(m_streamWrites);
        const TTrial trial = runTrial(setup);
        if (!trial.lost.isEmpty()) {
            qInfo("trial %d lost %lld of %lld acknowledged bills", t, qlonglong(trial.lost.size()),
                  qlonglong(trial.acknowledged.size()));
            return;
        }
    }
    QFAIL("no trial lost an acknowledged bill with the log synced only at checkpoints");
}

QTEST_GUILESS_MAIN(TstPowerLoss)
#include "tst_powerloss.moc"
