#pragma once

#include "audio/ChipStreamTransport.h"
#include "core/ProcessRunner.h"

#include <QStringList>

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <stdexcept>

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

// Runs one chip helper program as an interactive child of the process runner, with an empty
// environment, and keeps the last 4096 bytes of its standard error. Writing after the child
// has gone fails with EPIPE and is ignored: the process ignores SIGPIPE (see the app's and the
// test programs' main); the child gets the default disposition back. Shared by the chip stream,
// its reader and the shutdown task.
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

    pid_t processId() const { return m_child->processId(); }

private:
    std::unique_ptr<ProcessRunner::Interactive> m_child;
    std::mutex m_lock;
    bool m_closed = false;
};

} // namespace quillo
