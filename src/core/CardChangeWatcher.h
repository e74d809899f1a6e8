#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace quillo {

// Watches the folder tree of one mounted card and reports that the card's content may have
// changed: at most once per report window, plus one trailing report for the changes that arrive
// inside it. Changes inside the bookkeeping folders at the top of a volume are ignored.
//
// Construction starts watching at once and never fails: a card that cannot be watched leaves a
// silent watcher. stop() (or destruction) ends everything; call it from any thread except the
// watcher's own queue. The callback runs on that queue, a worker thread named
// "quillo.main.card-change-watcher", never on the GUI thread: a receiver that touches the
// interface moves to the GUI thread itself.
class CardChangeWatcher
{
public:
    using OnChange = std::function<void(const QString &cardID)>;
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    // At most one report per window; changes inside it get one trailing report at its end.
    static constexpr std::chrono::milliseconds kReportWindow{3000};
    // File-system events are gathered this long after the first one before they are handled.
    static constexpr std::chrono::milliseconds kLatency{2000};
    static constexpr const char *kQueueName = "quillo.main.card-change-watcher";

    // Time and delayed calls. Without one, a watcher uses the steady clock and its own queue's
    // timers; tests inject a manual clock.
    class Clock
    {
    public:
        virtual ~Clock() = default;
        virtual TimePoint now() const = 0;
        // Runs `call` once the clock has moved `delay` past now(). Which thread runs it is the
        // clock's business; a watcher moves the call onto its own queue.
        virtual void callAfter(Duration delay, std::function<void()> call) = 0;
    };

    class Sink;

    // `rootPath` is resolved through symbolic links; when that fails (the card has just gone),
    // its cleaned absolute form is used.
    CardChangeWatcher(const QString &rootPath, const QString &cardID, OnChange onChange,
                      std::shared_ptr<Clock> clock = {});
    ~CardChangeWatcher();
    CardChangeWatcher(const CardChangeWatcher &) = delete;
    CardChangeWatcher &operator=(const CardChangeWatcher &) = delete;

    // The card root as reported paths begin.
    const QString &rootPath() const { return m_rootPath; }
    // False when the card could not be watched, and after stop().
    bool isWatching() const { return m_queue != nullptr; }

    // Stops watching; no report is made once it returns (a pending trailing report is dropped).
    // Idempotent.
    void stop();

    // The folders at the top of a card whose changes are bookkeeping, not content.
    static bool isIgnoredTopLevelName(QStringView name);

private:
    class Queue;

    QString m_rootPath;
    std::shared_ptr<Queue> m_queue;
    // The queue's thread when stopped from its own callback; joined at the end.
    std::thread m_stoppedThread;
};

// The reporting rule of a watcher: given the paths of a batch of file-system events, decides
// whether to report now, schedule one trailing report, or stay quiet. All of its calls must come
// from one queue, and its clock must run delayed calls on that same queue.
class CardChangeWatcher::Sink : public std::enable_shared_from_this<Sink>
{
public:
    // `clock` must outlive the sink. A pending trailing report holds the sink weakly.
    static std::shared_ptr<Sink> create(QString cardID, QString rootPath, OnChange onChange,
                                        Clock &clock);

    const QString &cardID() const { return m_cardID; }
    const QString &rootPath() const { return m_rootPath; }

    // Reports at once when the last report is a window or more old (or there was none),
    // otherwise makes sure one trailing report is scheduled for the end of the window. Only
    // relevant paths count; nothing happens after stop().
    void handle(const QStringList &paths);
    // The trailing report: clears the pending mark and reports unless stopped.
    void fireTrailing();
    // No report is made after this.
    void stop() { m_stopped = true; }

    // False only for paths below one of the ignored folders directly under the root (only the
    // first component below the root is looked at); paths outside the root count.
    bool isRelevant(const QString &path) const;

private:
    Sink(QString cardID, QString rootPath, OnChange onChange, Clock &clock);
    void report(TimePoint now);

    const QString m_cardID;
    const QString m_rootPath;
    const OnChange m_onChange;
    Clock &m_clock;
    std::optional<TimePoint> m_lastReport;
    bool m_trailingScheduled = false;
    bool m_stopped = false;
};

} // namespace quillo
