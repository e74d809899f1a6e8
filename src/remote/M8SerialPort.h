#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

class QThread;

namespace quillo {

namespace detail {
class M8SerialPortCore;
}

// The port interface the remote link and the remote view model use. `onData` and `onClose` are
// set by the owner before `start` and are called on the port's thread; every operation may be
// called from any thread and only queues work there.
class M8SerialPortProtocol
{
public:
    // Why a port ended by itself.
    struct CloseReason {
        enum class Kind { error, endOfFile };
        Kind kind = Kind::endOfFile;
        int errorNumber = 0; // with `error`

        static CloseReason error(int errorNumber) { return {Kind::error, errorNumber}; }
        static CloseReason endOfFile() { return {Kind::endOfFile, 0}; }

        friend bool operator==(const CloseReason &, const CloseReason &) = default;
    };

    using DataCallback = std::function<void(const std::uint8_t *bytes, std::size_t count)>;
    using CloseCallback = std::function<void(CloseReason reason)>;
    using SendCompletion = std::function<void(bool allWritten)>;

    virtual ~M8SerialPortProtocol() = default;

    // Receives every chunk read.
    DataCallback onData;
    // Told once when the device ends on its own; never after `close`.
    CloseCallback onClose;

    // Starts reading. Called once, after the callbacks are set.
    virtual void start() = 0;
    // Writes `bytes` as one write; `completion` gets whether every byte went out.
    virtual void send(QByteArray bytes, SendCompletion completion = {}) = 0;
    // Discards unread input.
    virtual void flushInput() = 0;
    // Drains briefly, flushes and closes; `onClose` is not called.
    virtual void close() = 0;
    // Blocks the caller until everything queued so far has run, or `timeout`; true when it
    // ran. For a worker waiting out the goodbye at quit, never the GUI thread.
    virtual bool waitForQueued(std::chrono::milliseconds timeout) = 0;
};

// The M8's serial device, opened for exclusive raw access. All reads, writes and the close run
// on the port's own thread "quillo.main.remote.serial"; the caller never blocks, except in
// `waitForQueued`. Dropping the port stops delivery at once; its thread ends by itself.
class M8SerialPort final : public M8SerialPortProtocol
{
public:
    // Why a port could not be opened, and at which step.
    class OpenError : public std::exception
    {
    public:
        enum class Kind { failed, busy, notFound };
        // open(2), the advisory lock, configuring the terminal (raw mode).
        enum class Step { open, lock, configure };

        explicit OpenError(Kind kind, int errorNumber = 0, Step step = Step::open)
            : m_kind(kind), m_errorNumber(errorNumber), m_step(step)
        {}

        Kind kind() const { return m_kind; }
        // With `failed`: the errno.
        int errorNumber() const { return m_errorNumber; }
        Step step() const { return m_step; }
        // "open", "lock" or "configure".
        const char *stepName() const;
        const char *what() const noexcept override;

        friend bool operator==(const OpenError &a, const OpenError &b)
        {
            return a.m_kind == b.m_kind && a.m_errorNumber == b.m_errorNumber &&
                   a.m_step == b.m_step;
        }

    private:
        Kind m_kind;
        int m_errorNumber;
        Step m_step;
    };

    // The size of the read buffer, the most one chunk can hold.
    static constexpr std::size_t kReadBufferSize = 16384;
    // The thread's name.
    static const char *const kThreadName;

    // Opens `path` (the M8's tty): exclusive, raw, non-blocking; not yet reading. Throws
    // OpenError. A terminal that does not take TIOCEXCL (ENOTTY, EINVAL) is opened under the
    // advisory lock alone.
    static std::shared_ptr<M8SerialPort> open(const QString &path);

    ~M8SerialPort() override;

    const QString &path() const { return m_path; }
    // The port's thread, for tests.
    QThread *thread() const { return m_thread; }
    // Port threads whose objects still exist: each is deleted on its creator's event loop once
    // it has finished. Tests wait for 0 before they end.
    static int threadObjects();

    void start() override;
    void send(QByteArray bytes, SendCompletion completion = {}) override;
    void flushInput() override;
    void close() override;
    bool waitForQueued(std::chrono::milliseconds timeout) override;

private:
    M8SerialPort(QString path, int fd);

    QString m_path;
    QThread *m_thread = nullptr;
    detail::M8SerialPortCore *m_core = nullptr;
};

} // namespace quillo
