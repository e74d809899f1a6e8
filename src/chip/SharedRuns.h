#pragma once

#include <QString>

#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace quillo {

// Runs of blocking operations by key, merged: a caller that comes while the run of its key goes
// on waits for that run and shares its result or its exception. The key is free again as soon
// as the run ends, so a later call runs anew. The operation runs on the first caller's thread;
// the others block on theirs. Any thread.
template <typename Result> class SharedRuns
{
public:
    Result run(const QString &key, const std::function<Result()> &operation)
    {
        std::shared_ptr<Run> running;
        {
            std::unique_lock lock(m_mutex);
            if (const auto found = m_runs.find(key); found != m_runs.end()) {
                running = found->second;
                ++running->waiting;
                m_changed.wait(lock, [&] { return running->done; });
                if (running->failure)
                    std::rethrow_exception(running->failure);
                return *running->result;
            }
            running = std::make_shared<Run>();
            m_runs.emplace(key, running);
        }
        try {
            Result result = operation();
            finish(key, *running, result, nullptr);
            return result;
        } catch (...) {
            finish(key, *running, std::nullopt, std::current_exception());
            throw;
        }
    }

    // How many callers came while the run of `key` went on and wait for it; 0 without a run.
    int waiting(const QString &key) const
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_runs.find(key);
        return found == m_runs.end() ? 0 : found->second->waiting;
    }

private:
    struct Run {
        bool done = false;
        int waiting = 0;
        std::optional<Result> result;
        std::exception_ptr failure;
    };

    void finish(const QString &key, Run &run, std::optional<Result> result,
                std::exception_ptr failure)
    {
        const std::lock_guard lock(m_mutex);
        if (run.done)
            return;
        run.result = std::move(result);
        run.failure = std::move(failure);
        run.done = true;
        m_runs.erase(key);
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<QString, std::shared_ptr<Run>> m_runs;
};

} // namespace quillo
