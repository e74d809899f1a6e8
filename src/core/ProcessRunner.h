#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <unordered_set>

namespace quillo {

// The one runner of external programs: card and backup work (rsync, lsblk, blkid)
// through run(), helpers the app talks to through start(). One shared instance;
// run() is a blocking call made on a worker thread and is safe to call from
// several threads at once.
//
// Each child gets standard input from /dev/null, its own process group, and (unless asked
// for an empty one) the caller's environment with LC_ALL=C.UTF-8 and LANGUAGE removed, so that
// numbers, progress lines and file names come out in the one form our parsers read. A child gets
// SIGTERM when the thread that started it ends, so none outlives a killed app (run() itself always
// waits for its child).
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
        LaunchError(const std::string &what, int code) : std::runtime_error(what), m_code(code) {}
        // The system's error number where there is one, else 0.
        int code() const { return m_code; }

    private:
        int m_code = 0;
    };

    struct InteractiveOptions {
        // An empty environment instead of the caller's with the pinned locale.
        bool emptyEnvironment = false;
        // How much of the end of standard error is kept.
        qsizetype errorLimit = 4096;
    };

    // A running child the caller talks to: its standard input to write, its standard output
    // to read, its standard error gathered. A thread of the handle's own starts the child and
    // watches it, so the child gets SIGTERM when the handle ends or the app dies, and
    // terminateAll() reaches it too. Calls are safe from any thread unless noted.
    class Interactive
    {
    public:
        // Ends the child as end(0) does and waits for its watcher.
        ~Interactive();
        Interactive(const Interactive &) = delete;
        Interactive &operator=(const Interactive &) = delete;

        pid_t processId() const;
        // Readable once the child has exited; open as long as the handle.
        int pidfd() const;

        // Writes `bytes` with one write that never blocks; false when refused (a full pipe, a
        // gone child, closed input). Up to PIPE_BUF bytes go whole or not at all.
        bool write(QByteArrayView bytes);
        // Ends the child's standard input; later writes are refused.
        void closeInput();
        // One reading thread. Blocks until standard output has bytes and stores up to
        // `capacity` of them in `into`; 0 once that output has ended.
        qsizetype read(char *into, qsizetype capacity);
        // The last errorLimit bytes of standard error so far.
        QByteArray standardError() const;
        // Waits up to `timeout` for standard error to end; true when it has.
        bool waitForStandardErrorEnd(std::chrono::milliseconds timeout) const;
        // Waits up to `timeout` for the child to exit; true when it has.
        bool waitForExit(std::chrono::milliseconds timeout) const;
        // SIGTERM to the child's process group while it runs.
        void terminate();
        // Closes standard input, gives the child `grace` to exit by itself, then sends SIGTERM
        // to its group and, two seconds later, SIGKILL. Returns once it exited, or five seconds
        // after SIGKILL (logged).
        void end(std::chrono::milliseconds grace);

    private:
        friend class ProcessRunner;
        struct State;
        explicit Interactive(std::unique_ptr<State> state);
        std::unique_ptr<State> m_state;
    };

    // A bounded run: how much is kept and how long the child may take.
    struct CappedOptions {
        // Standard output beyond this many bytes ends the child (SIGTERM) and is not kept.
        qsizetype outputCap = 0;
        // Standard error is kept in whole reads while below this many bytes.
        qsizetype errorLimit = 16384;
        // Then SIGTERM to the child's group, and SIGKILL two seconds later.
        std::chrono::milliseconds timeout{0};
        // Where the time-out's time comes from; empty: the steady clock.
        std::function<std::chrono::steady_clock::time_point()> clock;
        // An empty environment instead of the caller's with the pinned locale.
        bool emptyEnvironment = true;
    };

    struct CappedResult {
        enum class End {
            exited,     // in time, with output within the cap
            overflowed, // in time, after output beyond the cap (then empty)
            timedOut    // not in time; whatever else happened
        };
        End end = End::exited;
        int status = 0; // as in Result
        QByteArray output;
        QByteArray errors;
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

    // Runs `executablePath` with `arguments` (no shell) within `options`' bounds and waits until
    // the child has exited and both pipes are closed; the time-out holds until then, also for a
    // process of the child's group that keeps a pipe open. Throws LaunchError when the program
    // cannot start. Not cancellable: the run ends by the child's end, an overflow or the time-out
    // (and terminateAll()).
    CappedResult runCapped(const QString &executablePath, const QStringList &arguments,
                           const CappedOptions &options);

    // Starts `executablePath` with `arguments` (no shell) to talk to, with a pipe for each
    // standard stream, its own process group, default signal dispositions and no blocked
    // signal. Returns once the program runs; throws LaunchError (with the system's error
    // number) when it cannot start.
    std::unique_ptr<Interactive> start(const QString &executablePath, const QStringList &arguments,
                                       const InteractiveOptions &options);
    std::unique_ptr<Interactive> start(const QString &executablePath, const QStringList &arguments)
    {
        return start(executablePath, arguments, InteractiveOptions());
    }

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
