#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <unordered_set>

namespace quillo {

// The one runner of external programs for card and backup work (rsync, lsblk,
// blkid). One shared instance; run() is a blocking call made on a worker thread
// and is safe to call from several threads at once.
//
// Each child gets standard input from /dev/null, its own process group, and the
// caller's environment with LC_ALL=C.UTF-8 and LANGUAGE removed, so that numbers,
// progress lines and file names come out in the one form our parsers read. A child
// gets SIGTERM when the thread that started it ends, so none outlives a killed app
// (run() itself always waits for its child).
class ProcessRunner
{
public:
    struct Result {
        int status = 0; // exit code, or the signal number for a child ended by a signal
        QString output; // stdout and stderr in arrival order; empty when a line handler is given
    };

    // Called once per complete line (split on LF and CR, empty lines dropped,
    // UTF-8 with U+FFFD for each ill-formed sequence), in order, on the thread
    // that called run(). A last line without an ending comes after the child has
    // exited, standard output's before standard error's. Callers that need the
    // GUI thread forward each line with a queued call.
    using LineHandler = std::function<void(const QString &line)>;

    // A non-zero exit status, thrown by callers that treat one as failure.
    class ExitError : public std::runtime_error
    {
    public:
        ExitError(int status, const QString &output);
        int status() const { return m_status; }
        const QString &output() const { return m_output; }

    private:
        int m_status;
        QString m_output;
    };

    // The program could not be started (missing, not executable, …).
    class LaunchError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    static ProcessRunner &shared();

    // Runs `executablePath` with `arguments` (no shell) and waits until the child
    // has exited and both pipes are closed. The exit status is returned, never
    // judged. Throws LaunchError when the program cannot start, and Cancelled
    // when `stop` is (or becomes) requested: the child's process group then gets
    // SIGTERM once, and the run still waits for the end; Cancelled is thrown even
    // when the child exited 0. An exception from `onLine` ends the child and
    // propagates.
    Result run(const QString &executablePath, const QStringList &arguments,
               std::stop_token stop = {}, const LineHandler &onLine = {});

    // Sends SIGTERM to every running child's process group; returns at once.
    // Their runs return normally with the status of the ended child (15 unless
    // it handles SIGTERM).
    void terminateAll();

    // Number of children currently registered (for tests and the quit check).
    std::size_t runningCount() const;

    // The process id of the child that a run() called on thread `caller` has started and not
    // yet reaped; nothing while there is none.
    std::optional<pid_t> childOf(std::thread::id caller) const;

private:
    ProcessRunner() = default;

    struct Execution;
    // Held only to insert, remove or copy entries, never together with an
    // execution's own mutex. Shared ownership lets terminateAll() signal an
    // execution whose run is returning at the same moment.
    mutable std::mutex m_registryMutex;
    std::unordered_set<std::shared_ptr<Execution>> m_running;
};

} // namespace quillo
