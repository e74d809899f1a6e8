#pragma once

#include "audio/ChipStreamTransport.h"

#include <QStringList>

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quillo {

// The system's error when a helper program cannot be started.
class ChipHelperLaunchError : public std::runtime_error
{
public:
    explicit ChipHelperLaunchError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Runs one chip helper program as a child process with an empty environment and owns the three
// pipes to it (all close-on-exec on our side). A thread of its own keeps the last 4096 bytes of
// the child's standard error. Writing after the child has gone fails with EPIPE and is ignored:
// the process ignores SIGPIPE (see the app's and the test programs' main); the child gets the
// default disposition back. Shared by the chip stream, its reader thread and the shutdown task.
class ChipHelperTransport final : public ChipStreamTransport
{
public:
    static constexpr qsizetype kStderrLimit = 4096;

    // Starts `executable` (an absolute path) with `arguments`; throws ChipHelperLaunchError.
    ChipHelperTransport(const QString &executable, const QStringList &arguments);
    // Shuts the helper down if that has not happened yet.
    ~ChipHelperTransport() override;

    ChipHelperTransport(const ChipHelperTransport &) = delete;
    ChipHelperTransport &operator=(const ChipHelperTransport &) = delete;

    void send(const QByteArray &line) override;
    qsizetype read(char *into, qsizetype capacity) override;
    void settleStandardError() override;
    std::optional<QString> stderrText() const override;
    void shutdown() override;

    pid_t processId() const { return m_pid; }

private:
    void gatherStandardError();

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_errors = -1;
    // Wakes the standard-error thread at shutdown.
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_errorThread;

    mutable std::mutex m_lock;
    std::condition_variable m_errorsEnded;
    bool m_closed = false;
    bool m_errorsDone = false;
    QByteArray m_stderr;
};

} // namespace quillo
