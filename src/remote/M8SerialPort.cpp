#include "remote/M8SerialPort.h"

#include "remote/Log.h"

#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <sys/file.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillo {

namespace {

using CloseReason = M8SerialPortProtocol::CloseReason;

// A write waits for room at most this long in total, in steps of one poll.
constexpr int kWriteWaitLimitMs = 500;
constexpr int kWritePollMs = 10;
// The close lets queued output drain for at most 20 × 5 ms.
constexpr int kDrainChecks = 20;
constexpr auto kDrainStep = std::chrono::milliseconds(5);

} // namespace

namespace detail {

// The port's state on its own thread: the descriptor, the read notifier, the buffer and the
// callbacks. Everything here runs on that thread; only `dropped` is set from elsewhere.
class M8SerialPortCore : public QObject
{
public:
    M8SerialPortCore(QString path, int fd)
        : m_path(std::move(path)), m_fd(fd), m_buffer(M8SerialPort::kReadBufferSize)
    {}

    ~M8SerialPortCore() override { closeDescriptor(); }

    // Set when the owner dropped the port: nothing is delivered after that.
    std::atomic<bool> dropped{false};

    void start(M8SerialPortProtocol::DataCallback onData,
               M8SerialPortProtocol::CloseCallback onClose)
    {
        if (m_isClosed || m_notifier)
            return;
        m_onData = std::move(onData);
        m_onClose = std::move(onClose);
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this,
                         [this] { readAvailable(); });
        // Bytes that came before the notifier existed are read at once.
        readAvailable();
    }

    void readAvailable()
    {
        while (!m_isClosed) {
            const ssize_t count = ::read(m_fd, m_buffer.data(), m_buffer.size());
            if (count > 0) {
                if (m_onData && !dropped.load(std::memory_order_acquire))
                    m_onData(m_buffer.data(), static_cast<std::size_t>(count));
                continue;
            }
            if (count == 0) {
                finish(CloseReason::endOfFile());
                return;
            }
            const int error = errno;
            if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK)
                return;
            finish(CloseReason::error(error));
            return;
        }
    }

    bool write(const QByteArray &bytes)
    {
        if (m_isClosed)
            return false;
        const qsizetype length = bytes.size();
        qsizetype written = 0;
        int waitedMs = 0;
        int error = 0;
        while (written < length) {
            const ssize_t result =
                ::write(m_fd, bytes.constData() + written, static_cast<size_t>(length - written));
            if (result > 0) {
                written += result;
                continue;
            }
            if (result == 0)
                break;
            error = errno;
            if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR)
                break;
            if (waitedMs >= kWriteWaitLimitMs)
                break;
            pollfd descriptor{m_fd, POLLOUT, 0};
            ::poll(&descriptor, 1, kWritePollMs);
            // Counted whatever the poll returned, so a descriptor that always polls ready
            // still gives up.
            waitedMs += kWritePollMs;
        }
        if (written == length)
            return true;
        qCWarning(lcRemoteLink).noquote()
            << "REMOTE: write to" << m_path << "stopped after" << written << "of" << length
            << "bytes:"
            << (error != 0 ? qt_error_string(error) : QStringLiteral("nothing written"));
        return false;
    }

    void flushInput()
    {
        if (!m_isClosed)
            ::tcflush(m_fd, TCIFLUSH);
    }

    void closeNow()
    {
        if (m_isClosed)
            return;
        m_isClosed = true;
        m_onClose = nullptr;
        m_onData = nullptr;
        bool stuck = true;
        for (int check = 0; check < kDrainChecks; ++check) {
            int queued = 0;
            if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0) {
                // A driver (or umockdev's preload) that does not tell: nothing is known to be
                // stuck.
                stuck = false;
                break;
            }
            if (queued < 1) {
                stuck = false;
                break;
            }
            std::this_thread::sleep_for(kDrainStep);
        }
        // Output is flushed only when some is still queued: it would hold up the close.
        // Otherwise the flush has nothing to do on a serial line, but on a pty it would throw
        // away what the other end has not read yet.
        ::tcflush(m_fd, stuck ? TCIOFLUSH : TCIFLUSH);
        closeDescriptor();
    }

private:
    void finish(CloseReason reason)
    {
        if (m_isClosed)
            return;
        m_isClosed = true;
        closeDescriptor();
        M8SerialPortProtocol::CloseCallback onClose = std::move(m_onClose);
        m_onClose = nullptr;
        m_onData = nullptr;
        if (onClose && !dropped.load(std::memory_order_acquire))
            onClose(reason);
    }

    // The notifier goes first: it must not watch a closed (and maybe reused) descriptor.
    void closeDescriptor()
    {
        delete m_notifier;
        m_notifier = nullptr;
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    QString m_path;
    int m_fd;
    QSocketNotifier *m_notifier = nullptr;
    bool m_isClosed = false;
    std::vector<std::uint8_t> m_buffer;
    M8SerialPortProtocol::DataCallback m_onData;
    M8SerialPortProtocol::CloseCallback m_onClose;
};

} // namespace detail

const char *const M8SerialPort::kThreadName = "quillo.main.remote.serial";

const char *M8SerialPort::OpenError::what() const noexcept
{
    switch (m_kind) {
    case Kind::busy:
        return "the serial port is in use";
    case Kind::notFound:
        return "the serial port does not exist";
    case Kind::failed:
        break;
    }
    return "the serial port could not be opened";
}

const char *M8SerialPort::OpenError::stepName() const
{
    switch (m_step) {
    case Step::lock:
        return "lock";
    case Step::configure:
        return "configure";
    case Step::open:
        break;
    }
    return "open";
}

std::shared_ptr<M8SerialPort> M8SerialPort::open(const QString &path)
{
    using Step = OpenError::Step;
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EBUSY || error == EAGAIN)
            throw OpenError(OpenError::Kind::busy);
        if (error == ENOENT || error == ENXIO || error == ENODEV)
            throw OpenError(OpenError::Kind::notFound);
        throw OpenError(OpenError::Kind::failed, error);
    }
    const auto fail = [fd](Step step) {
        const int error = errno;
        ::close(fd);
        if (error == EBUSY || error == EWOULDBLOCK)
            return OpenError(OpenError::Kind::busy, 0, step);
        return OpenError(OpenError::Kind::failed, error, step);
    };
    // Exclusive access: the advisory lock holds against every other Quillo (root included),
    // TIOCEXCL against other programs' opens.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        throw fail(Step::lock);
    bool exclusive = true;
    if (::ioctl(fd, TIOCEXCL) != 0) {
        // A driver (or an interposer such as umockdev's preload) that does not know the
        // request leaves the advisory lock alone; whether this is a terminal at all is asked
        // next.
        if (errno != ENOTTY && errno != EINVAL)
            throw fail(Step::lock);
        exclusive = false;
    }
    termios attributes{};
    if (::tcgetattr(fd, &attributes) != 0)
        throw fail(Step::configure);
    ::cfmakeraw(&attributes);
    attributes.c_cflag &= ~tcflag_t(CRTSCTS);
    attributes.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(fd, TCSANOW, &attributes) != 0)
        throw fail(Step::configure);
    if (!exclusive) {
        qCInfo(lcRemoteLink).noquote()
            << "REMOTE:" << path << "does not take TIOCEXCL; only the advisory lock holds it";
    }
    // A pty has no DTR line; the result does not matter.
    int dtr = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIS, &dtr);
    return std::shared_ptr<M8SerialPort>(new M8SerialPort(path, fd));
}

namespace {
std::atomic<int> g_threadObjects{0};
}

int M8SerialPort::threadObjects()
{
    return g_threadObjects.load(std::memory_order_acquire);
}

M8SerialPort::M8SerialPort(QString path, int fd)
    : m_path(std::move(path)), m_thread(new QThread),
      m_core(new detail::M8SerialPortCore(m_path, fd))
{
    g_threadObjects.fetch_add(1, std::memory_order_acq_rel);
    m_thread->setObjectName(QString::fromLatin1(kThreadName));
    m_core->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    QObject::connect(m_thread, &QObject::destroyed,
                     [] { g_threadObjects.fetch_sub(1, std::memory_order_acq_rel); });
    m_thread->start();
}

M8SerialPort::~M8SerialPort()
{
    m_core->dropped.store(true, std::memory_order_release);
    detail::M8SerialPortCore *core = m_core;
    QMetaObject::invokeMethod(
        core,
        [core] {
            core->closeNow();
            // Deleted as the thread ends; the thread object follows on its creator's loop.
            core->deleteLater();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
}

void M8SerialPort::start()
{
    detail::M8SerialPortCore *core = m_core;
    QMetaObject::invokeMethod(
        core,
        [core, data = std::move(onData), closed = std::move(onClose)]() mutable {
            core->start(std::move(data), std::move(closed));
        },
        Qt::QueuedConnection);
    onData = nullptr;
    onClose = nullptr;
}

void M8SerialPort::send(QByteArray bytes, SendCompletion completion)
{
    detail::M8SerialPortCore *core = m_core;
    QMetaObject::invokeMethod(
        core,
        [core, bytes = std::move(bytes), completion = std::move(completion)] {
            const bool allWritten = core->write(bytes);
            if (completion)
                completion(allWritten);
        },
        Qt::QueuedConnection);
}

void M8SerialPort::flushInput()
{
    detail::M8SerialPortCore *core = m_core;
    QMetaObject::invokeMethod(
        core, [core] { core->flushInput(); }, Qt::QueuedConnection);
}

void M8SerialPort::close()
{
    detail::M8SerialPortCore *core = m_core;
    QMetaObject::invokeMethod(
        core, [core] { core->closeNow(); }, Qt::QueuedConnection);
}

bool M8SerialPort::waitForQueued(std::chrono::milliseconds timeout)
{
    if (QThread::currentThread() == m_thread)
        return true;
    // The promise lives on in the queued call when the wait gives up first.
    auto reached = std::make_shared<std::promise<void>>();
    std::future<void> ran = reached->get_future();
    QMetaObject::invokeMethod(
        m_core, [reached] { reached->set_value(); }, Qt::QueuedConnection);
    return ran.wait_for(timeout) == std::future_status::ready;
}

} // namespace quillo
