#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>

namespace quillo {

// The one way a view model runs work off the GUI thread.
//
// Tasks run on a process-wide pool and get the model's shutdown token (or their own stop source,
// which the shutdown also fires). A task returns its value and a continuation takes it on the
// GUI thread, only while the model still exists: the task itself never touches the model.
// What a task reports as it goes reaches the model through a reporter, under the same rule. A dying
// model requests stop and returns at once; a task keeps alive what it uses and ends on its own.
// Tasks are counted, per model and for the process, so a quit can wait for them without blocking
// the GUI thread.
class ModelWorkers
{
public:
    using Task = std::function<void(std::stop_token)>;
    // Gets the exception that left a task's work, on the owner's thread.
    using Failure = std::function<void(std::exception_ptr)>;

    // Posts calls back to the owner's thread; copyable, safe to keep in a task that outlives
    // the owner.
    class Poster
    {
    public:
        // Runs `call` later on the owner's thread, or never if the owner is gone by then.
        void operator()(std::function<void()> call) const;

    private:
        friend class ModelWorkers;
        explicit Poster(QPointer<QObject> owner) : m_owner(std::move(owner)) {}
        QPointer<QObject> m_owner;
    };

    // `owner` is the view model: its thread receives the posts, its end drops them.
    explicit ModelWorkers(QObject *owner);
    // Requests stop; does not wait (unless waitOnDestructionForTests is set).
    ~ModelWorkers();
    ModelWorkers(const ModelWorkers &) = delete;
    ModelWorkers &operator=(const ModelWorkers &) = delete;

    // Runs `task` on a worker with the shutdown token. An exception leaving the task is logged.
    void run(Task task);
    // Runs `task` with `taskStop`'s token; the shutdown requests stop on it too.
    void run(std::stop_source taskStop, Task task);

    // Runs `work(stop)` on a worker and hands what it returns to `then` on the owner's thread,
    // unless the owner is gone or the stop was requested by then. An exception leaving `work`
    // goes to `failed` under the same rule, or is logged without one. Both are copied.
    template <class Work, class Then>
    requires std::invocable<Work &, std::stop_token>
    void run(Work work, Then then, Failure failed = {})
    {
        run(std::stop_source(std::nostopstate), std::move(work), std::move(then),
            std::move(failed));
    }
    // The same with `taskStop`'s token.
    template <class Work, class Then>
    requires std::invocable<Work &, std::stop_token>
    void run(std::stop_source taskStop, Work work, Then then, Failure failed = {})
    {
        deliver(std::move(taskStop), false, std::move(work), std::move(then), std::move(failed));
    }
    // The same, but `then` or `failed` runs also when `taskStop` was asked to stop (only the
    // owner's end or shutdown drops it): for work whose end the owner must hear of, a cancel
    // included.
    template <class Work, class Then>
    requires std::invocable<Work &, std::stop_token>
    void runToEnd(std::stop_source taskStop, Work work, Then then, Failure failed = {})
    {
        deliver(std::move(taskStop), true, std::move(work), std::move(then), std::move(failed));
    }

    // A call a task makes as it goes (progress, the first part of a result): `handler`, made on
    // the owner's thread, runs there later with copies of the arguments, only while the owner
    // exists. Copyable: the task keeps it, never the owner.
    template <class Handler> auto reporter(Handler handler) const
    {
        return [post = poster(), handler = std::move(handler)](const auto &...args) {
            post([handler, args...] { handler(args...); });
        };
    }
    Poster poster() const;
    std::stop_token stopToken() const;
    // Asks every task of this model to stop.
    void requestStop();

    // Tasks of this model started and not yet ended.
    int pending() const;
    // Blocks until this model's tasks have ended, or `timeout`; true when none is left.
    // Never called on the GUI thread.
    bool waitForIdle(std::chrono::milliseconds timeout) const;

    // Tasks of every model in the process.
    static int pendingInProcess();
    // Blocks until every model's tasks have ended, or `timeout`; true when none is left.
    static bool waitForProcessIdle(std::chrono::milliseconds timeout);
    // Calls `done(true)` on the GUI thread once every model's tasks have ended, or `done(false)`
    // after `timeout`; dropped if `context` is gone. Call it on `context`'s thread, which runs an
    // event loop. For a quit that keeps the GUI responsive.
    static void whenProcessIdle(QObject *context, std::chrono::milliseconds timeout,
                                std::function<void(bool idle)> done);

    // Work no model owns (an engine's run, the join of a thread that cannot join itself): runs
    // on the models' pool with `stop` and counts for the process, so a quit waits for it.
    static void runUnowned(std::stop_token stop, Task task);
    // A part of a running task that the task waits for (a segment of a scan): runs with `stop`
    // on a pool of its own, so that tasks waiting for their parts never starve them, and counts
    // for the process. At most min(8, ideal thread count) parts run at once.
    static void runPart(std::stop_token stop, Task part);
    // Runs `part(index, stop)` for every index below `count`, at most `limit` at once (at least
    // one; 0: the parts' pool size), as parts of the calling task, which takes its share itself
    // and returns once every part has ended. The first exception to leave a part stops the
    // others (their token) and the indices not yet begun, and is rethrown once those that run
    // have ended. Blocks: never on the GUI thread.
    using IndexedPart = std::function<void(qsizetype index, std::stop_token)>;
    static void runParts(std::stop_token stop, qsizetype count, const IndexedPart &part,
                         int limit = 0);

    // Test programs set this once: a destroyed model then waits for its tasks, so fakes owned
    // by a fixture outlive the tasks that use them.
    static void setWaitOnDestructionForTests(bool wait);

private:
    // run() with a continuation: dropped once the task's stop (or with `toEnd` the shutdown's)
    // was requested.
    template <class Work, class Then>
    void deliver(std::stop_source taskStop, bool toEnd, Work work, Then then, Failure failed);

    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

template <class Work, class Then>
void ModelWorkers::deliver(std::stop_source taskStop, bool toEnd, Work work, Then then,
                           Failure failed)
{
    using Value = std::invoke_result_t<Work &, std::stop_token>;
    run(std::move(taskStop),
        [post = poster(), shutdown = stopToken(), toEnd, work = std::move(work),
         then = std::move(then), failed = std::move(failed)](std::stop_token stop) mutable {
            const std::stop_token dropOn = toEnd ? shutdown : stop;
            try {
                if constexpr (std::is_void_v<Value>) {
                    work(stop);
                    post([dropOn, then] {
                        if (!dropOn.stop_requested())
                            then();
                    });
                } else {
                    auto value = std::make_shared<Value>(work(stop));
                    post([dropOn, then, value] {
                        if (!dropOn.stop_requested())
                            then(std::move(*value));
                    });
                }
            } catch (...) {
                if (!failed)
                    throw;
                post([dropOn, failed, error = std::current_exception()] {
                    if (!dropOn.stop_requested())
                        failed(error);
                });
            }
        });
}

} // namespace quillo
