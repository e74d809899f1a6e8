#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace quillo {

// Monotonic time and delayed calls on the GUI thread: the controls' timing (wheel bursts, reopen
// guards) and the workflows' waits (countdowns, retries, batched output). The process-wide clock
// reads the steady clock and runs delayed calls from Qt timers; an owner can be given another
// one, and tests give it a manual clock so timed behaviour runs in no time.
class Clock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;
    using CallId = quint64;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    // Runs `call` once `delay` has passed, unless cancelled first or `context` is gone by then.
    // Ids are never 0, so 0 can mean "nothing pending".
    virtual CallId callAfter(Duration delay, QObject *context, std::function<void()> call) = 0;
    // Forgets a pending call; unknown or finished ids are ignored.
    virtual void cancel(CallId id) = 0;

    // The steady clock shared by every owner that was not given its own.
    static Clock &steady();
};

// The real clock: std::chrono::steady_clock and single-shot QTimers.
class SteadyClock final : public Clock
{
public:
    SteadyClock();
    ~SteadyClock() override;

    TimePoint now() const override;
    CallId callAfter(Duration delay, QObject *context, std::function<void()> call) override;
    void cancel(CallId id) override;

private:
    // Parent of the timers; dropped with the clock.
    std::unique_ptr<QObject> m_timers;
    QHash<CallId, QPointer<QTimer>> m_pending;
    CallId m_nextId = 1;
};

// A clock that moves only when told: advance() runs the calls that fall due, in time order.
class ManualClock final : public Clock
{
public:
    TimePoint now() const override { return m_now; }
    CallId callAfter(Duration delay, QObject *context, std::function<void()> call) override;
    void cancel(CallId id) override;

    void advance(Duration by);
    std::size_t pendingCount() const { return m_calls.size(); }

private:
    struct Pending {
        TimePoint due;
        bool hasContext;
        QPointer<QObject> context;
        std::function<void()> call;
    };

    TimePoint m_now{std::chrono::seconds(1000)};
    std::map<CallId, Pending> m_calls;
    CallId m_nextId = 1;
};

} // namespace quillo
