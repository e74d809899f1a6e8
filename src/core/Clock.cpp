/*
 * Supplies two clocks for delayed calls: one runs them from Qt timers, the other when advance()
 * moves its time by hand. Both hand out rising ids and keep pending calls under them, and a call
 * leaves that table before it runs, so it may cancel its own id or schedule more.
 */
#include "core/Clock.h"

#include <QTimer>

#include <algorithm>

namespace quillo {

Clock &Clock::steady()
{
    static SteadyClock clock;
    return clock;
}

SteadyClock::SteadyClock() : m_timers(std::make_unique<QObject>())
{}

SteadyClock::~SteadyClock() = default;

Clock::TimePoint SteadyClock::now() const
{
    return std::chrono::steady_clock::now();
}

Clock::CallId SteadyClock::callAfter(Duration delay, QObject *context, std::function<void()> call)
{
    const CallId id = m_nextId++;
    auto *timer = new QTimer(m_timers.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Rounded up so that the call does not come early: 1.2 ms waits 2 ms. A negative delay becomes
    // 0.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
    timer->setInterval(std::max<std::chrono::milliseconds::rep>(0, ms.count()));
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, call = std::move(call)] {
        m_pending.remove(id);
        // The timer is still emitting its signal here, so its deletion is left to the event loop.
        timer->deleteLater();
        call();
    });
    // A context that goes takes its pending call with it.
    if (context)
        QObject::connect(context, &QObject::destroyed, timer, [this, id] { cancel(id); });
    m_pending.insert(id, timer);
    timer->start();
    return id;
}

void SteadyClock::cancel(CallId id)
{
    const QPointer<QTimer> timer = m_pending.take(id);
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
}

Clock::CallId ManualClock::callAfter(Duration delay, QObject *context, std::function<void()> call)
{
    const CallId id = m_nextId++;
    // A null QPointer alone could not tell "no context given" from "context destroyed", so the
    // first case is recorded separately.
    m_calls.emplace(id, Pending{m_now + delay, context != nullptr, context, std::move(call)});
    return id;
}

void ManualClock::cancel(CallId id)
{
    m_calls.erase(id);
}

void ManualClock::advance(Duration by)
{
    const TimePoint end = m_now + by;
    for (;;) {
        // The earliest due call, first scheduled first among equals; calls may schedule more.
        auto next = m_calls.end();
        for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
            // The map runs in id order and the comparison is strict, so among equal due times the
            // earliest scheduled call stays chosen.
            if (it->second.due <= end &&
                (next == m_calls.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_calls.end())
            break;
        Pending pending = std::move(next->second);
        m_calls.erase(next);
        // now() reads the due time during the call. Advancing 5 s from 1000 s with calls due at
        // 1002 and 1004, the first sees 1002; if it schedules another 1 s later, that one runs at
        // 1003, before 1004. A due time already past does not turn the clock back.
        m_now = std::max(m_now, pending.due);
        if (!pending.hasContext || pending.context)
            pending.call();
    }
    m_now = end;
}

} // namespace quillo
