// Delayed and repeating calls.
#include "common/delayproc.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <climits>
#include <limits>

namespace {

// Intervals are given in seconds; this is ten milliseconds.
constexpr double Soon = 0.01; // seconds

class Receiver : public QObject
{
    Q_OBJECT

public:
    QStringList calls;
    // INT_MAX keeps recordUntil from ever asking to stop unless a test lowers it.
    int stopAfter = INT_MAX;

    void record(const QString &parameter) { calls << parameter; }
    // Setting stop to true tells the manager to end a repeating call after this run.
    void recordUntil(const QString &parameter, bool &stop)
    {
        calls << parameter;
        stop = calls.size() >= stopAfter;
    }
};

// A manager whose timers stop arming after a given number.
class FailingManager : public TDelayProcManager
{
public:
    // One arm succeeds; every later one returns zero, which the manager treats as a failed timer.
    int armsLeft = 1;

protected:
    int armTimer(int milliseconds) override
    {
        // Post-decrement: with armsLeft at 1 the first call arms and leaves 0, and the second
        // finds 0 and fails.
        return armsLeft-- > 0 ? TDelayProcManager::armTimer(milliseconds) : 0;
    }
};

} // namespace

class TestDelayProc : public QObject
{
    Q_OBJECT

private slots:
    void repeatAndCount_data();
    void repeatAndCount();
    void methodsReceiveTheirParameter();
    void stopFlagEndsRepetition();
    void cancelledCallNeverRuns();
    void staleHandlesAreHarmless();
    void cancelFromInsideItsOwnRunEndsRepetition();
    void cancelDuringNestedEventLoop();
    void destroyedReceiverIsNeverCalled();
    void receiverDestroyedByItsOwnCall();
    void intervalIsArmedInMilliseconds_data();
    void intervalIsArmedInMilliseconds();
    void failedRearmIsReported();
    void shutdownDropsEverything();
    void refusesCallsWithoutTarget();
};

void TestDelayProc::repeatAndCount_data()
{
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("runs");
    QTest::newRow("once, count 1") << false << 1 << 1;
    QTest::newRow("no repeat ignores count") << false << 5 << 1;
    QTest::newRow("repeat, count 1") << true << 1 << 1;
    QTest::newRow("repeat, count 4") << true << 4 << 4;
    // A repeating call with a count of zero or below still runs once, the same as with a count of
    // one.
    QTest::newRow("repeat, count 0 still runs once") << true << 0 << 1;
    QTest::newRow("repeat, negative count") << true << -3 << 1;
}

void TestDelayProc::repeatAndCount()
{
    QFETCH(bool, repeat);
    QFETCH(int, count);
    QFETCH(int, runs);
    TDelayProcManager manager;
    int called = 0;
    const quint64 handle = manager.scheduleProcedure([&called](const QString &) { ++called; },
                                                     QString(), repeat, count, Soon);
    // A zero handle would mean the call was refused.
    QVERIFY(handle != 0);
    // QTRY_VERIFY spins the event loop until the condition holds or its timeout passes, which lets
    // the timers fire.
    QTRY_VERIFY(!manager.isPending(handle));
    QCOMPARE(called, runs);
    // A finished call is no longer counted as pending.
    QCOMPARE(manager.pendingCount(), 0);
}

void TestDelayProc::methodsReceiveTheirParameter()
{
    TDelayProcManager manager;
    Receiver receiver;
    QString procedureGot;
    manager.scheduleMethod(QStringLiteral("heart"), false, 1, &receiver, &Receiver::record, Soon);
    // The same receiver, given here with a bare lambda instead of a member pointer.
    manager.scheduleMethod(QStringLiteral("lambda"), false, 1, &receiver,
                           TDelayTarget([&receiver](const QString &p) { receiver.record(p); }),
                           Soon);
    manager.scheduleProcedure([&procedureGot](const QString &p) { procedureGot = p; },
                              QStringLiteral("update"), false, 1, Soon);
    QTRY_COMPARE(manager.pendingCount(), 0);
    // Both calls share one interval, so their order is not checked.
    receiver.calls.sort();
    QCOMPARE(receiver.calls, QStringList({QStringLiteral("heart"), QStringLiteral("lambda")}));
    QCOMPARE(procedureGot, QStringLiteral("update"));
}

void TestDelayProc::stopFlagEndsRepetition()
{
    TDelayProcManager manager;
    Receiver receiver;
    receiver.stopAfter = 2;
    // Asks for ten runs, but recordUntil sets stop at the second.
    const quint64 handle = manager.scheduleMethod(QStringLiteral("p"), true, 10, &receiver,
                                                  &Receiver::recordUntil, Soon);
    QTRY_VERIFY(!manager.isPending(handle));
    QCOMPARE(receiver.calls.size(), 2);
}

void TestDelayProc::cancelledCallNeverRuns()
{
    TDelayProcManager manager;
    Receiver receiver;
    const quint64 cancelled = manager.scheduleMethod(QStringLiteral("cancelled"), false, 1,
                                                     &receiver, &Receiver::record, Soon);
    // The later call fires after the cancelled one would have, so seeing it shows the cancelled
    // one had its chance and did not run.
    manager.scheduleMethod(QStringLiteral("later"), false, 1, &receiver, &Receiver::record,
                           3 * Soon);
    manager.cancel(cancelled);
    QVERIFY(!manager.isPending(cancelled));
    QTRY_COMPARE(receiver.calls, QStringList{QStringLiteral("later")});
}

// A handle kept after its call ran or was cancelled never touches a newer call.
void TestDelayProc::staleHandlesAreHarmless()
{
    TDelayProcManager manager;
    int first = 0;
    const quint64 ran =
        manager.scheduleProcedure([&first](const QString &) { ++first; }, {}, false, 1, Soon);
    QTRY_COMPARE(first, 1);
    // Sixty seconds keeps this call pending throughout the checks below.
    const quint64 pending = manager.scheduleProcedure([](const QString &) {}, {}, false, 1, 60);
    // The new call does not reuse the handle of the finished one.
    QVERIFY(pending != ran);
    // Cancelling a finished handle twice, and handle zero, leaves the pending call untouched.
    manager.cancel(ran);
    manager.cancel(ran);
    manager.cancel(0);
    QVERIFY(manager.isPending(pending));
    manager.cancel(pending);
    manager.cancel(pending);
    QCOMPARE(manager.pendingCount(), 0);
}

void TestDelayProc::cancelFromInsideItsOwnRunEndsRepetition()
{
    TDelayProcManager manager;
    int runs = 0;
    // The handle is declared before the lambda, which captures it by reference, so the call sees
    // the value assigned on return.
    quint64 handle = 0;
    handle = manager.scheduleProcedure(
        [&](const QString &) {
            // Cancelling on the second run stops a call asked for 100 runs at exactly two.
            if (++runs == 2)
                manager.cancel(handle);
        },
        {}, true, 100, Soon);
    QTRY_VERIFY(!manager.isPending(handle));
    QCOMPARE(runs, 2);
}

// A call that waits in an event loop (a modal box) is cancelled by another call meanwhile.
void TestDelayProc::cancelDuringNestedEventLoop()
{
    TDelayProcManager manager;
    QEventLoop modal;
    int runs = 0;
    quint64 waiting = 0;
    waiting = manager.scheduleProcedure(
        [&](const QString &) {
            // The first run blocks in a nested loop, and the other call's timer fires inside that
            // loop.
            if (++runs == 1)
                modal.exec();
        },
        {}, true, 100, Soon);
    manager.scheduleProcedure(
        [&](const QString &) {
            manager.cancel(waiting);
            modal.quit();
        },
        {}, false, 1, 3 * Soon);
    // runs staying at 1 shows the repeating call ran neither again while its first run waited nor
    // after it was cancelled.
    QTRY_VERIFY(!manager.isPending(waiting) && runs == 1 && !modal.isRunning());
    QCOMPARE(manager.pendingCount(), 0);
}

void TestDelayProc::destroyedReceiverIsNeverCalled()
{
    TDelayProcManager manager;
    auto *receiver = new Receiver;
    int sentinel = 0;
    const quint64 handle =
        manager.scheduleMethod(QStringLiteral("p"), true, 100, receiver, &Receiver::record, Soon);
    // This later call serves as a marker: once it has run, the receiver's call would have been due
    // as well.
    manager.scheduleProcedure([&sentinel](const QString &) { ++sentinel; }, {}, false, 1, 3 * Soon);
    delete receiver; // a use after free here would be caught by the sanitizers and valgrind
    // Deleting the receiver removes its call at once, before any timer fires.
    QVERIFY(!manager.isPending(handle));
    QTRY_COMPARE(sentinel, 1);
}

void TestDelayProc::receiverDestroyedByItsOwnCall()
{
    TDelayProcManager manager;
    auto *receiver = new Receiver;
    int runs = 0;
    // The receiver is the context of a plain lambda that deletes it; the repetition ends after
    // that one run.
    const quint64 handle = manager.scheduleMethod({}, true, 100, receiver,
                                                  TDelayTarget([&runs, receiver](const QString &) {
                                                      ++runs;
                                                      delete receiver; // a page closing itself
                                                  }),
                                                  Soon);
    QTRY_VERIFY(!manager.isPending(handle));
    QCOMPARE(runs, 1);
}

void TestDelayProc::intervalIsArmedInMilliseconds_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("milliseconds");
    QTest::newRow("0.3") << 0.3 << 300;
    QTest::newRow("heartbeat") << 180.0 << 180000;
    // 12.5 milliseconds rounds half up to 13.
    QTest::newRow("rounded half up") << 0.0125 << 13;
    QTest::newRow("below half a millisecond") << 0.0004 << 0;
    // A negative or NaN interval is armed as zero.
    QTest::newRow("negative") << -5.0 << 0;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0;
    // Intervals past the int range are clamped to INT_MAX instead of overflowing.
    QTest::newRow("too long") << 1e12 << INT_MAX;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << INT_MAX;
}

void TestDelayProc::intervalIsArmedInMilliseconds()
{
    QFETCH(double, seconds);
    QFETCH(int, milliseconds);
    QCOMPARE(TDelayProcManager::toMilliseconds(seconds), milliseconds);
    // Short intervals are checked only for their conversion; a timer is scheduled below only when
    // it cannot fire before being cancelled.
    if (milliseconds < 1000)
        return; // long intervals only: nothing here may fire during the test
    TDelayProcManager manager;
    const quint64 handle = manager.scheduleProcedure([](const QString &) {}, {}, false, 1, seconds);
    QCOMPARE(manager.armedMilliseconds(handle), milliseconds);
    manager.cancel(handle);
    // A cancelled handle reports -1 instead of an interval.
    QCOMPARE(manager.armedMilliseconds(handle), -1);
}

void TestDelayProc::failedRearmIsReported()
{
    FailingManager manager;
    QSignalSpy failed(&manager, &TDelayProcManager::timerFailed);
    int runs = 0;
    const quint64 handle =
        manager.scheduleProcedure([&runs](const QString &) { ++runs; }, {}, true, 5, Soon);
    // The first run arms once; re-arming after it fails and emits timerFailed with these two
    // texts.
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("setTimer fail"));
    QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("fail DelayFunc"));
    QCOMPARE(runs, 1);
    QVERIFY(manager.isPending(handle)); // kept, so that it can still be cancelled
    manager.cancel(handle);
    QCOMPARE(manager.pendingCount(), 0);
}

void TestDelayProc::shutdownDropsEverything()
{
    TDelayProcManager manager;
    int runs = 0;
    manager.scheduleProcedure([&runs](const QString &) { ++runs; }, {}, true, 10, Soon);
    manager.scheduleProcedure([&runs](const QString &) { ++runs; }, {}, false, 1, Soon);
    // Shutdown drops both the repeating and the one-off call before either runs.
    manager.shutdown();
    QVERIFY(!manager.isActive());
    QCOMPARE(manager.pendingCount(), 0);
    // After shutdown even a zero-interval call is refused with handle zero.
    QCOMPARE(manager.scheduleProcedure([&runs](const QString &) { ++runs; }, {}, false, 1, 0), 0u);

    // a manager still running its calls can be shut down from one of them
    TDelayProcManager other;
    int otherRuns = 0;
    const quint64 handle = other.scheduleProcedure(
        [&](const QString &) {
            ++otherRuns;
            // Shutting the manager down from inside its own call ends the repetition after one
            // run.
            other.shutdown();
        },
        {}, true, 10, Soon);
    QTRY_VERIFY(!other.isPending(handle));
    QCOMPARE(otherRuns, 1);
    // The first manager's calls never ran.
    QCOMPARE(runs, 0);
}

void TestDelayProc::refusesCallsWithoutTarget()
{
    TDelayProcManager manager;
    // An empty target is refused with handle zero, and nothing is left pending.
    QCOMPARE(manager.scheduleProcedure(TDelayTarget(), {}, false, 1, Soon), 0u);
    // A method call needs a receiver; null is refused even with a valid target.
    QCOMPARE(
        manager.scheduleMethod({}, false, 1, nullptr, TDelayTarget([](const QString &) {}), Soon),
        0u);
    Receiver receiver;
    // An empty stoppable target is refused just like an empty plain one.
    QCOMPARE(manager.scheduleMethod({}, false, 1, &receiver, TStoppableDelayTarget(), Soon), 0u);
    QCOMPARE(manager.pendingCount(), 0);
}

QTEST_GUILESS_MAIN(TestDelayProc)
#include "tst_delayproc.moc"
