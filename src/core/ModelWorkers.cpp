#include "core/ModelWorkers.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/ThreadHandoff.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace quillo {

namespace {

// Counts started and not yet ended tasks; waitable from any thread but the one that must not wait.
class TaskCount
{
public:
    void begin()
    {
        const std::lock_guard lock(m_mutex);
        ++m_count;
    }
    void end()
    {
        std::vector<std::function<void()>> listeners;
        {
            const std::lock_guard lock(m_mutex);
            if (--m_count == 0)
                listeners.swap(m_listeners);
        }
        m_idle.notify_all();
        for (const std::function<void()> &listener : listeners)
            listener();
    }
    // Calls `listener` once the count is zero: at once when it is, else on the thread that ends
    // the last task.
    void whenZero(std::function<void()> listener)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_count != 0) {
                m_listeners.push_back(std::move(listener));
                return;
            }
        }
        listener();
    }
    int count() const
    {
        const std::lock_guard lock(m_mutex);
        return m_count;
    }
    bool waitForZero(std::chrono::milliseconds timeout) const
    {
        std::unique_lock lock(m_mutex);
        return m_idle.wait_for(lock, timeout, [this] { return m_count == 0; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_idle;
    int m_count = 0;
    std::vector<std::function<void()>> m_listeners;
};

// Never destroyed: the last task may still be waking the waiters when the process ends.
TaskCount &processCount()
{
    static TaskCount *const count = new TaskCount;
    return *count;
}

// Never destroyed: a model does not wait for its tasks, so the pool must outlive them all.
QThreadPool &pool()
{
    static QThreadPool *const instance = [] {
        auto *created = new QThreadPool;
        // Tasks block on drives and child processes, so the count is not tied to the cores.
        created->setMaxThreadCount(64);
        created->setExpiryTimeout(5000);
        return created;
    }();
    return *instance;
}

// Never destroyed, as the models' pool: its parts belong to tasks that may outlive a model.
QThreadPool &partPool()
{
    static QThreadPool *const instance = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(std::min(8, std::max(1, QThread::idealThreadCount())));
        created->setObjectName(QStringLiteral("quillo.core.task-parts"));
        return created;
    }();
    return *instance;
}

std::atomic_bool waitOnDestruction{false};

// What hands tasks to the pools.
const char taskHandoff = 0;

// Calls for the main thread, taken in the order they came. Each is queued under a lock that
// is also held while its wake-up is posted, so everything that made it is seen where it runs.
struct MainThreadCalls {
    std::mutex lock;
    std::deque<std::function<void()>> calls;
};

MainThreadCalls &mainThreadCalls()
{
    static auto *const instance = new MainThreadCalls; // never destroyed, as the pools
    return *instance;
}

// Runs every call queued so far, in order: a wake-up lost with an ended application leaves
// nothing behind for the next one.
void runMainThreadCalls()
{
    MainThreadCalls &queue = mainThreadCalls();
    std::deque<std::function<void()>> calls;
    {
        const std::scoped_lock hold(queue.lock);
        calls.swap(queue.calls);
    }
    for (const std::function<void()> &call : calls)
        call();
}

// Runs `call` on the application's thread, from any thread; dropped once the application is
// gone.
void postToMainThread(std::function<void()> call)
{
    QCoreApplication *const app = QCoreApplication::instance();
    if (!app)
        return;
    MainThreadCalls &queue = mainThreadCalls();
    const std::scoped_lock hold(queue.lock);
    queue.calls.push_back(std::move(call));
    // A lambda without captures: its wake-up carries nothing to read before the lock.
    QMetaObject::invokeMethod(
        app, [] { runMainThreadCalls(); }, Qt::QueuedConnection);
}

// Runs `task` on `on` with `stop`, counted in `count` (when given) and for the process.
void start(QThreadPool &on, std::shared_ptr<TaskCount> count, std::stop_token stop,
           ModelWorkers::Task task)
{
    if (count)
        count->begin();
    processCount().begin();
    std::function<void()> work = [count, stop = std::move(stop), task = std::move(task)]() mutable {
        takeOver(&taskHandoff);
        try {
            task(stop);
        } catch (...) {
            qCWarning(lcCore) << "A worker task ended with an error:"
                              << describeException(std::current_exception());
        }
        // What the task holds goes before it counts as ended.
        task = nullptr;
        if (count)
            count->end();
        processCount().end();
    };
    handOver(&taskHandoff);
    on.start(std::move(work));
}

} // namespace

struct ModelWorkers::Shared {
    QPointer<QObject> owner; // made on the owner's thread, only copied elsewhere
    std::stop_source shutdown;
    const std::shared_ptr<TaskCount> tasks = std::make_shared<TaskCount>();
};

void ModelWorkers::Poster::operator()(std::function<void()> call) const
{
    // Queued on an object that outlives every model, and run only while the owner still exists.
    postToMainThread([owner = m_owner, call = std::move(call)] {
        if (owner)
            call();
    });
}

ModelWorkers::ModelWorkers(QObject *owner) : m_shared(std::make_shared<Shared>())
{
    m_shared->owner = owner;
}

ModelWorkers::~ModelWorkers()
{
    m_shared->shutdown.request_stop();
    if (waitOnDestruction.load())
        m_shared->tasks->waitForZero(std::chrono::minutes(5));
}

void ModelWorkers::run(Task task)
{
    run(std::stop_source(std::nostopstate), std::move(task));
}

void ModelWorkers::run(std::stop_source taskStop, Task task)
{
    if (!taskStop.stop_possible()) {
        start(pool(), m_shared->tasks, m_shared->shutdown.get_token(), std::move(task));
        return;
    }
    const std::stop_token token = taskStop.get_token();
    start(pool(), m_shared->tasks, token,
          [shared = m_shared, taskStop = std::move(taskStop),
           task = std::move(task)](std::stop_token stop) mutable {
              const std::stop_callback link(shared->shutdown.get_token(),
                                            [&taskStop] { taskStop.request_stop(); });
              task(std::move(stop));
          });
}

ModelWorkers::Poster ModelWorkers::poster() const
{
    return Poster(m_shared->owner);
}

std::stop_token ModelWorkers::stopToken() const
{
    return m_shared->shutdown.get_token();
}

void ModelWorkers::requestStop()
{
    m_shared->shutdown.request_stop();
}

int ModelWorkers::pending() const
{
    return m_shared->tasks->count();
}

bool ModelWorkers::waitForIdle(std::chrono::milliseconds timeout) const
{
    return m_shared->tasks->waitForZero(timeout);
}

int ModelWorkers::pendingInProcess()
{
    return processCount().count();
}

bool ModelWorkers::waitForProcessIdle(std::chrono::milliseconds timeout)
{
    return processCount().waitForZero(timeout);
}

void ModelWorkers::whenProcessIdle(QObject *context, std::chrono::milliseconds timeout,
                                   std::function<void(bool idle)> done)
{
    // Answered once, by the first of the timer and the last task's end; on the GUI thread.
    struct Answer {
        QPointer<QObject> context;
        std::function<void(bool idle)> done;
        bool given = false;
        void give(bool idle)
        {
            if (given || !context)
                return;
            given = true;
            done(idle);
        }
    };
    const auto answer = std::make_shared<Answer>(Answer{context, std::move(done)});
    QTimer::singleShot(timeout, context, [answer] { answer->give(false); });
    processCount().whenZero([answer] { postToMainThread([answer] { answer->give(true); }); });
}

void ModelWorkers::runUnowned(std::stop_token stop, Task task)
{
    start(pool(), {}, std::move(stop), std::move(task));
}

void ModelWorkers::runPart(std::stop_token stop, Task part)
{
    start(partPool(), {}, std::move(stop), std::move(part));
}

void ModelWorkers::runParts(std::stop_token stop, qsizetype count, const IndexedPart &part,
                            int limit)
{
    if (count <= 0)
        return;
    // Shared with the helpers, which may begin after every index was taken and the caller left.
    struct Run {
        IndexedPart part;
        qsizetype count = 0;
        std::mutex mutex;
        std::condition_variable ended;
        qsizetype next = 0;
        qsizetype finished = 0;
        std::exception_ptr failure;
        std::stop_source group;
    };
    const auto run = std::make_shared<Run>();
    run->part = part;
    run->count = count;
    const std::stop_callback forward(stop, [run] { run->group.request_stop(); });
    const auto takeTurns = [run] {
        for (;;) {
            qsizetype index = 0;
            {
                const std::lock_guard hold(run->mutex);
                if (run->failure || run->next == run->count)
                    return;
                index = run->next++;
            }
            try {
                run->part(index, run->group.get_token());
            } catch (...) {
                run->group.request_stop();
                const std::lock_guard hold(run->mutex);
                if (!run->failure)
                    run->failure = std::current_exception();
            }
            {
                const std::lock_guard hold(run->mutex);
                ++run->finished;
            }
            run->ended.notify_all();
        }
    };
    const int most = limit > 0 ? limit : partPool().maxThreadCount();
    const qsizetype helpers = std::min<qsizetype>(most, count) - 1;
    for (qsizetype i = 0; i < helpers; ++i)
        runPart(run->group.get_token(), [takeTurns](std::stop_token) { takeTurns(); });
    // The caller takes turns too: the parts go on even while the pool is busy.
    takeTurns();
    std::unique_lock hold(run->mutex);
    run->ended.wait(hold, [&] {
        return run->finished == run->next && (run->next == run->count || run->failure);
    });
    if (run->failure)
        std::rethrow_exception(run->failure);
}

void ModelWorkers::setWaitOnDestructionForTests(bool wait)
{
    waitOnDestruction.store(wait);
}

} // namespace quillo
