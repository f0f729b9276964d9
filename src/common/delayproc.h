#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Calls to run later on the window thread, once or repeatedly: the heartbeat, the first
// update check, the restart after an update, the safety release of the wait dialog and the
// delayed closing of a page.

using TDelayTarget = std::function<void(const QString &parameter)>;
// A target that may end its own repetition by setting stop.
using TStoppableDelayTarget = std::function<void(const QString &parameter, bool &stop)>;

// One pending call, owned by the manager.
struct TDelayProc
{
    enum Kind
    {
        MethodCall = 1,         // method of a receiver taking the parameter text
        ProcedureCall = 2,      // plain procedure taking the parameter text
        StoppableMethodCall = 3 // method of a receiver taking the parameter text and "stop"
    };

    quint64 handle = 0; // what schedule returned; never reused
    int timerId = 0;    // the armed timer, 0 while none is armed
    Kind kind = ProcedureCall;
    QPointer<QObject> receiver; // kinds 1 and 3: the call is dropped once it is destroyed
    TDelayTarget target;
    TStoppableDelayTarget stoppableTarget;
    QString parameter;
    bool repeat = false;
    int remaining = 1;      // calls that may still happen
    double interval = 0;    // seconds before each call
    int milliseconds = 0;   // the interval as armed
    bool cancelled = false; // cancelled while its own call was running
    QMetaObject::Connection receiverWatch;
};

// Runs delayed calls with Qt timers of the thread it lives in. Each schedule returns a
// handle (a number, never 0 for a scheduled call, never reused), so a handle kept after its
// call has run or was cancelled is harmless: cancel() simply finds nothing.
//
// A call runs at least once; it repeats only when repeat is set, at most count times in all,
// and kind 3 can stop it early. The interval is seconds × 1000 rounded to milliseconds
// (negative or NaN counts as 0, at most about 24 days). A receiver that is destroyed takes its
// pending calls with it. After shutdown() (also run by the destructor) nothing runs and
// scheduling returns 0.
class TDelayProcManager : public QObject
{
    Q_OBJECT

public:
    explicit TDelayProcManager(QObject *parent = nullptr);
    ~TDelayProcManager() override;

    // Kind 1: receiver->method(parameter). 0 when receiver is null.
    quint64 scheduleMethod(const QString &parameter, bool repeat, int count, QObject *receiver,
                           TDelayTarget target, double seconds);
    // Kind 3: receiver->method(parameter, stop). 0 when receiver is null.
    quint64 scheduleMethod(const QString &parameter, bool repeat, int count, QObject *receiver,
                           TStoppableDelayTarget target, double seconds);
    // Kind 1 or 3 with a member function of the receiver.
    template <class T>
    quint64 scheduleMethod(const QString &parameter, bool repeat, int count, T *receiver,
                           void (T::*method)(const QString &), double seconds)
    {
        return scheduleMethod(
            parameter, repeat, count, receiver,
            TDelayTarget([receiver, method](const QString &p) { (receiver->*method)(p); }),
            seconds);
    }
    template <class T>
    quint64 scheduleMethod(const QString &parameter, bool repeat, int count, T *receiver,
                           void (T::*method)(const QString &, bool &), double seconds)
    {
        return scheduleMethod(
            parameter, repeat, count, receiver,
            TStoppableDelayTarget(
                [receiver, method](const QString &p, bool &stop) { (receiver->*method)(p, stop); }),
            seconds);
    }
    // Kind 2.
    quint64 scheduleProcedure(TDelayTarget procedure, const QString &parameter, bool repeat,
                              int count, double seconds);

    // Removes a pending call; a handle whose call already ran, was cancelled or is 0 is
    // ignored. Cancelling a repeating call from inside its own run ends the repetition.
    void cancel(quint64 handle);

    // Stops every timer and drops every call; later schedules are refused.
    void shutdown();

    bool isActive() const { return m_active; }
    bool isPending(quint64 handle) const;
    qsizetype pendingCount() const { return qsizetype(m_pending.size()); }
    // The armed interval of a pending call in milliseconds, -1 when it is not pending.
    int armedMilliseconds(quint64 handle) const;

    // Interval in seconds as milliseconds for the timer: × 1000 rounded, within 0..INT_MAX.
    static int toMilliseconds(double seconds);

signals:
    // A repeating call could not be re-armed; it stays in the list until cancelled.
    // The texts are "setTimer fail" and "fail DelayFunc".
    void timerFailed(const QString &text, const QString &caption);

protected:
    void timerEvent(QTimerEvent *event) override;
    // Starts a timer and returns its id, 0 on failure.
    virtual int armTimer(int milliseconds);

private:
    quint64 add(std::unique_ptr<TDelayProc> call);
    void run(TDelayProc &call);
    std::vector<std::unique_ptr<TDelayProc>>::iterator findHandle(quint64 handle);
    void dispose(TDelayProc &call);

    std::vector<std::unique_ptr<TDelayProc>> m_pending;
    std::vector<TDelayProc *> m_running; // calls running now (a call may run an event loop)
    quint64 m_lastHandle = 0;
    bool m_active = true;
};
