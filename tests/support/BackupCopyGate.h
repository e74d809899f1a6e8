#pragma once

#include "backup/BackupOperation.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

namespace quillo::test {

// Holds each backup copy (the rsync run with "--info=progress2") at its first line while the
// gate is closed, so a test can look at a backup that runs; other rsync runs pass. Open unless
// closed. Thread-safe.
class BackupCopyGate
{
public:
    explicit BackupCopyGate(bool open = true) : m_open(open) {}

    // For BackupViewModel::Services::runProcess: the shared runner, through the gate.
    BackupOperation::RunProcess runner()
    {
        return [this](const QString &rsync, const QStringList &arguments,
                      const BackupOperation::LineHandler &onLine, std::stop_token stop) {
            if (!arguments.contains(QStringLiteral("--info=progress2")))
                return BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
            auto counted = std::make_shared<bool>(false);
            const BackupOperation::LineHandler held = [this, onLine, stop,
                                                       counted](const QString &line) {
                std::unique_lock guard(m_mutex);
                if (!*counted) {
                    *counted = true;
                    ++m_arrived;
                }
                m_changed.wait(guard, stop, [this] { return m_open; });
                guard.unlock();
                onLine(line);
            };
            return BackupOperation::runProcessWithSharedRunner(rsync, arguments, held, stop);
        };
    }

    void close()
    {
        const std::lock_guard guard(m_mutex);
        m_open = false;
    }
    void open()
    {
        {
            const std::lock_guard guard(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Copies that have reached the gate since the last reset, each once.
    int arrived() const
    {
        const std::lock_guard guard(m_mutex);
        return m_arrived;
    }
    void resetArrived()
    {
        const std::lock_guard guard(m_mutex);
        m_arrived = 0;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_open;
    int m_arrived = 0;
};

} // namespace quillo::test
