/*
 * Keeps delayed calls as owned records in a pending list, each with its own Qt timer. The schedule
 * functions fill a record, and add() gives it a fresh handle, arms its timer and watches its
 * receiver. timerEvent() takes the record out of the list and lists it in m_running while it runs,
 * so a cancel() from inside the call only flags it. Afterwards the record is either disposed or
 * re-armed and put back. dispose() kills a record's timer and drops its receiver watch, and
 * shutdown() applies it to every pending record.
 */
#include "common/delayproc.h"

#include <QTimerEvent>
#include <algorithm>
#include <climits>
#include <cmath>

TDelayProcManager::TDelayProcManager(QObject *parent) : QObject(parent) {}

TDelayProcManager::~TDelayProcManager()
{
    shutdown();
}

int TDelayProcManager::toMilliseconds(double seconds)
{
    // Written as a negated test so NaN, which fails every comparison, lands here too: both -1 and
    // NaN give 0.
    if (!(seconds > 0)) // negative or NaN
        return 0;
    // std::round takes halves away from zero: 1.2345 s gives 1234.5 and then 1235 ms. 3e6 s gives
    // 3e9, which the next line caps at INT_MAX before the int cast.
    const double milliseconds = std::round(seconds * 1000);
    return milliseconds >= double(INT_MAX) ? INT_MAX : int(milliseconds);
}

quint64 TDelayProcManager::scheduleMethod(const QString &parameter, bool repeat, int count,
                                          QObject *receiver, TDelayTarget target, double seconds)
{
    if (!receiver || !target)
        return 0;
    auto call = std::make_unique<TDelayProc>();
    call->kind = TDelayProc::MethodCall;
    call->receiver = receiver;
    call->target = std::move(target);
    call->parameter = parameter;
    call->repeat = repeat;
    // count is stored unchecked: with 0 or less the call still runs once, because the check after
    // the run sees remaining below 1.
    call->remaining = count;
    call->interval = seconds;
    return add(std::move(call));
}

quint64 TDelayProcManager::scheduleMethod(const QString &parameter, bool repeat, int count,
                                          QObject *receiver, TStoppableDelayTarget target,
                                          double seconds)
{
    if (!receiver || !target)
        return 0;
    auto call = std::make_unique<TDelayProc>();
    call->kind = TDelayProc::StoppableMethodCall;
    call->receiver = receiver;
    call->stoppableTarget = std::move(target);
    call->parameter = parameter;
    call->repeat = repeat;
    call->remaining = count;
    call->interval = seconds;
    return add(std::move(call));
}

quint64 TDelayProcManager::scheduleProcedure(TDelayTarget procedure, const QString &parameter,
                                             bool repeat, int count, double seconds)
{
    if (!procedure)
        return 0;
    auto call = std::make_unique<TDelayProc>();
    call->kind = TDelayProc::ProcedureCall;
    call->target = std::move(procedure);
    call->parameter = parameter;
    call->repeat = repeat;
    call->remaining = count;
    call->interval = seconds;
    return add(std::move(call));
}

quint64 TDelayProcManager::add(std::unique_ptr<TDelayProc> call)
{
    if (!m_active)
        return 0;
    // Pre-increment makes the first handle 1, so 0 stays free to mean a refused schedule.
    const quint64 handle = ++m_lastHandle;
    call->handle = handle;
    call->milliseconds = toMilliseconds(call->interval);
    // When the receiver is destroyed its handle is cancelled, which drops a pending record or
    // flags a running one.
    if (call->receiver) {
        call->receiverWatch = connect(call->receiver.data(), &QObject::destroyed, this,
                                      [this, handle] { cancel(handle); });
    }
    call->timerId = armTimer(call->milliseconds);
    m_pending.push_back(std::move(call));
    // A failed arm is reported, but the record stays pending with timerId 0, so it never fires
    // until it is cancelled.
    if (m_pending.back()->timerId == 0)
        emit timerFailed(QStringLiteral("setTimer fail"), QStringLiteral("fail DelayFunc"));
    return handle;
}

int TDelayProcManager::armTimer(int milliseconds)
{
    return startTimer(milliseconds, Qt::PreciseTimer);
}

std::vector<std::unique_ptr<TDelayProc>>::iterator TDelayProcManager::findHandle(quint64 handle)
{
    return std::find_if(m_pending.begin(), m_pending.end(),
                        [handle](const auto &call) { return call->handle == handle; });
}

bool TDelayProcManager::isPending(quint64 handle) const
{
    return armedMilliseconds(handle) >= 0;
}

int TDelayProcManager::armedMilliseconds(quint64 handle) const
{
    for (const auto &call : m_pending) {
        if (call->handle == handle)
            return call->milliseconds;
    }
    return -1;
}

void TDelayProcManager::dispose(TDelayProc &call)
{
    if (call.timerId != 0)
        killTimer(call.timerId);
    call.timerId = 0;
    disconnect(call.receiverWatch);
}

void TDelayProcManager::cancel(quint64 handle)
{
    if (handle == 0)
        return;
    // A running call is no longer in m_pending, so it can only be flagged here; timerEvent()
    // disposes it once its run returns.
    for (TDelayProc *running : m_running) {
        if (running->handle == handle) {
            running->cancelled = true;
            return;
        }
    }
    const auto it = findHandle(handle);
    if (it == m_pending.end())
        return;
    std::unique_ptr<TDelayProc> call = std::move(*it);
    m_pending.erase(it);
    dispose(*call);
}

void TDelayProcManager::shutdown()
{
    m_active = false;
    std::vector<std::unique_ptr<TDelayProc>> pending;
    pending.swap(m_pending);
    for (const auto &call : pending)
        dispose(*call);
}

void TDelayProcManager::run(TDelayProc &call)
{
    bool stop = false;
    switch (call.kind) {
    case TDelayProc::MethodCall:
        if (call.receiver)
            call.target(call.parameter);
        break;
    case TDelayProc::ProcedureCall:
        call.target(call.parameter);
        break;
    case TDelayProc::StoppableMethodCall:
        if (call.receiver)
            call.stoppableTarget(call.parameter, stop);
        break;
    }
    if (stop)
        call.cancelled = true;
}

void TDelayProcManager::timerEvent(QTimerEvent *event)
{
    if (!m_active)
        return;
    // the newest record with this timer id, as timer ids can be reused
    const auto found =
        std::find_if(m_pending.rbegin(), m_pending.rend(),
                     [event](const auto &call) { return call->timerId == event->timerId(); });
    if (found == m_pending.rend())
        return;
    std::unique_ptr<TDelayProc> call = std::move(*found);
    // std::next(found).base() is the forward iterator to the same element that the reverse
    // iterator found points at.
    m_pending.erase(std::next(found).base());
    killTimer(call->timerId);
    call->timerId = 0;
    // Counted before the run, so count 3 with repeat runs with remaining 2, 1 and 0 and stops
    // after the third call.
    --call->remaining;

    // The QPointer tells whether the target destroyed the manager; in that case no member may be
    // touched, and the local unique_ptr frees the record.
    const QPointer<TDelayProcManager> self(this);
    m_running.push_back(call.get());
    run(*call);
    if (!self) // the target destroyed the manager
        return;
    std::erase(m_running, call.get());

    const bool receiverGone = call->kind != TDelayProc::ProcedureCall && !call->receiver;
    // Ends the call after a shutdown during the run, a cancel or stop, a lost receiver, no repeat
    // or a used-up count; otherwise it is re-armed with the same milliseconds.
    if (!m_active || call->cancelled || receiverGone || !call->repeat || call->remaining < 1) {
        dispose(*call);
        return;
    }
    call->timerId = armTimer(call->milliseconds);
    m_pending.push_back(std::move(call));
    if (m_pending.back()->timerId == 0)
        emit timerFailed(QStringLiteral("setTimer fail"), QStringLiteral("fail DelayFunc"));
}
