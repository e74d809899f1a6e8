#include "core/ModelWorkers.h"

#include "core/ErrorText.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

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
        {
            const std::lock_guard lock(m_mutex);
            --m_count;
        }
        m_idle.notify_all();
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

std::atomic_bool waitOnDestruction{false};

} // namespace

struct ModelWorkers::Shared {
    QPointer<QObject> owner; // made on the owner's thread, only copied elsewhere
    std::stop_source shutdown;
    TaskCount tasks;
};

void ModelWorkers::Poster::operator()(std::function<void()> call) const
{
    QCoreApplication *const app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued on the application object, which outlives every model, and run only while the
    // owner still exists.
    QMetaObject::invokeMethod(
        app,
        [owner = m_owner, call = std::move(call)] {
            if (owner)
                call();
        },
        Qt::QueuedConnection);
}

ModelWorkers::ModelWorkers(QObject *owner) : m_shared(std::make_shared<Shared>())
{
    m_shared->owner = owner;
}

ModelWorkers::~ModelWorkers()
{
    m_shared->shutdown.request_stop();
    if (waitOnDestruction.load())
        m_shared->tasks.waitForZero(std::chrono::minutes(5));
}

void ModelWorkers::run(Task task)
{
    run(std::stop_source(std::nostopstate), std::move(task));
}

void ModelWorkers::run(std::stop_source taskStop, Task task)
{
    std::shared_ptr<Shared> shared = m_shared;
    shared->tasks.begin();
    processCount().begin();
    pool().start([shared, taskStop = std::move(taskStop), task = std::move(task)]() mutable {
        try {
            if (taskStop.stop_possible()) {
                const std::stop_callback link(shared->shutdown.get_token(),
                                              [&taskStop] { taskStop.request_stop(); });
                task(taskStop.get_token());
            } else {
                task(shared->shutdown.get_token());
            }
        } catch (...) {
            qCWarning(lcCore) << "A worker task ended with an error:"
                              << describeException(std::current_exception());
        }
        // What the task holds goes before it counts as ended.
        task = nullptr;
        shared->tasks.end();
        processCount().end();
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
    return m_shared->tasks.count();
}

bool ModelWorkers::waitForIdle(std::chrono::milliseconds timeout) const
{
    return m_shared->tasks.waitForZero(timeout);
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
    std::thread([context = QPointer<QObject>(context), timeout, done = std::move(done)] {
        const bool idle = waitForProcessIdle(timeout);
        if (QCoreApplication *const app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [context, done, idle] {
                    if (context)
                        done(idle);
                },
                Qt::QueuedConnection);
        }
    }).detach();
}

void ModelWorkers::setWaitOnDestructionForTests(bool wait)
{
    waitOnDestruction.store(wait);
}

} // namespace quillo
