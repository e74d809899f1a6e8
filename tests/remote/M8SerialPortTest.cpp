#include "remote/M8SerialPort.h"

#include "support/FakeM8.h"
#include "support/LogCapture.h"
#include "support/PtyCapacity.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <optional>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace quillo {
namespace {

using test::FakeM8;
using test::waitUntil;
using CloseReason = M8SerialPort::CloseReason;
using OpenError = M8SerialPort::OpenError;

// What a port delivered, from its thread.
struct Delivered {
    mutable std::mutex mutex;
    QByteArray data;
    std::vector<CloseReason> closes;
    QString threadName;

    QByteArray bytes() const
    {
        std::lock_guard lock(mutex);
        return data;
    }
    std::vector<CloseReason> closeReasons() const
    {
        std::lock_guard lock(mutex);
        return closes;
    }
};

// A send's completion, from the port's thread.
struct Completion {
    std::mutex mutex;
    std::optional<bool> allWritten;

    M8SerialPort::SendCompletion callback()
    {
        return [this](bool written) {
            std::lock_guard lock(mutex);
            allWritten = written;
        };
    }
    std::optional<bool> value()
    {
        std::lock_guard lock(mutex);
        return allWritten;
    }
};

std::shared_ptr<M8SerialPort> startPort(const QString &path, Delivered &delivered)
{
    std::shared_ptr<M8SerialPort> port = M8SerialPort::open(path);
    port->onData = [&delivered](const std::uint8_t *bytes, std::size_t count) {
        std::lock_guard lock(delivered.mutex);
        delivered.data.append(reinterpret_cast<const char *>(bytes), qsizetype(count));
        delivered.threadName = QThread::currentThread()->objectName();
    };
    port->onClose = [&delivered](CloseReason reason) {
        std::lock_guard lock(delivered.mutex);
        delivered.closes.push_back(reason);
    };
    port->start();
    return port;
}

std::optional<OpenError> openError(const QString &path)
{
    try {
        M8SerialPort::open(path);
    } catch (const OpenError &error) {
        return error;
    }
    return std::nullopt;
}

TEST(M8SerialPortTest, OpensRawAndReadsWhatTheM8SendsOnItsThread)
{
    FakeM8 fake;
    // Start from a cooked terminal: the port must make it raw itself.
    {
        const int fd = ::open(fake.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios cooked{};
        ASSERT_EQ(::tcgetattr(fd, &cooked), 0);
        cooked.c_lflag |= ICANON | ECHO | ISIG;
        cooked.c_iflag |= ICRNL | IXON;
        cooked.c_oflag |= OPOST | ONLCR;
        cooked.c_cflag &= ~CLOCAL;
        ASSERT_EQ(::tcsetattr(fd, TCSANOW, &cooked), 0);
        ::close(fd);
    }
    Delivered delivered;
    std::shared_ptr<M8SerialPort> port = startPort(fake.path(), delivered);

    port->send("E");
    ASSERT_TRUE(waitUntil([&] { return delivered.bytes() == fake.screen(); }));
    EXPECT_EQ(fake.commands(), QList<QByteArray>{"E"});
    EXPECT_EQ(delivered.threadName, QString::fromLatin1(M8SerialPort::kThreadName));

    termios attributes{};
    const int fd = ::open(fake.path().toLocal8Bit().constData(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::tcgetattr(fd, &attributes), 0);
    ::close(fd);
    EXPECT_EQ(attributes.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(attributes.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(attributes.c_oflag & OPOST, 0u);
    EXPECT_EQ(attributes.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(attributes.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(attributes.c_cflag & CSIZE, tcflag_t(CS8));

    // A burst larger than the read buffer, with every byte value, arrives whole and in order.
    QByteArray burst;
    for (int i = 0; i < 3 * int(M8SerialPort::kReadBufferSize) + 77; ++i)
        burst.append(static_cast<char>(i * 7));
    const QByteArray before = delivered.bytes();
    fake.send(burst);
    ASSERT_TRUE(
        waitUntil([&] { return delivered.bytes().size() == before.size() + burst.size(); }));
    EXPECT_TRUE(delivered.bytes().endsWith(burst));
    EXPECT_TRUE(delivered.closeReasons().empty());
}

TEST(M8SerialPortTest, OpenFailuresAreToldApart)
{
    FakeM8 fake;
    test::TestTree tree;
    const QString regularFile = tree.writeFile("not-a-tty", "x");

    // Another descriptor holding the advisory lock: another Quillo has the M8.
    const int holder = ::open(fake.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    struct Case {
        const char *name;
        QString path;
        OpenError expected;
    };
    const std::vector<Case> cases = {
        {"missing", tree.path("ttyACM9"), OpenError(OpenError::Kind::notFound)},
        {"locked elsewhere", fake.path(),
         OpenError(OpenError::Kind::busy, 0, OpenError::Step::lock)},
        {"not a terminal", regularFile,
         OpenError(OpenError::Kind::failed, ENOTTY, OpenError::Step::configure)},
        {"a folder", tree.root(), OpenError(OpenError::Kind::failed, EISDIR)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<OpenError> error = openError(c.path);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.expected.kind());
        EXPECT_EQ(error->errorNumber(), c.expected.errorNumber());
        EXPECT_STREQ(error->stepName(), c.expected.stepName());
    }
    ::close(holder);

    // A port holds the lock itself until its close has run.
    Delivered delivered;
    std::shared_ptr<M8SerialPort> port = startPort(fake.path(), delivered);
    const std::optional<OpenError> second = openError(fake.path());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind(), OpenError::Kind::busy);
    port->close();
    EXPECT_TRUE(port->waitForQueued(std::chrono::seconds(10)));
    EXPECT_FALSE(openError(fake.path()));
}

TEST(M8SerialPortTest, GoneDeviceEndsThePortOnce)
{
    FakeM8 fake;
    Delivered delivered;
    std::shared_ptr<M8SerialPort> port = startPort(fake.path(), delivered);
    port->send("E");
    ASSERT_TRUE(waitUntil([&] { return delivered.bytes() == fake.screen(); }));

    fake.closeMaster();
    ASSERT_TRUE(waitUntil([&] { return !delivered.closeReasons().empty(); }));
    // A pty whose other end closed reads 0 once the kernel has hung it up, and fails with EIO
    // while the hang-up is under way, as an unplugged M8's tty does: both mean the device went.
    const CloseReason gone = delivered.closeReasons().front();
    EXPECT_TRUE(gone == CloseReason::endOfFile() || gone == CloseReason::error(EIO))
        << gone.errorNumber;

    // Closed for good: a send fails, a close does nothing, nothing more is told.
    Completion sent;
    port->send("X", sent.callback());
    port->close();
    EXPECT_TRUE(port->waitForQueued(std::chrono::seconds(10)));
    EXPECT_EQ(sent.value(), false);
    EXPECT_EQ(delivered.closeReasons().size(), 1u);
}

TEST(M8SerialPortTest, StalledWriteGivesUpAfterHalfASecondAndThePortStaysOpen)
{
    FakeM8 fake;
    Delivered delivered;
    std::shared_ptr<M8SerialPort> port = startPort(fake.path(), delivered);
    fake.stopReading();
    test::LogCapture log("quillo.remote.link");

    // A first write fills the terminal: well over what it takes at its first refusal, as it
    // makes a little more room while the kernel moves bytes along. Once that write has given
    // up, the terminal is full and stays full, so every wait of the next write lasts its poll.
    const qsizetype holds = test::rawPtyCapacity();
    ASSERT_GT(holds, 0);
    const QByteArray filling(2 * holds + 4096, 'x');
    Completion filled;
    port->send(filling, filled.callback());
    ASSERT_TRUE(waitUntil([&] { return filled.value().has_value(); }));
    EXPECT_EQ(filled.value(), false);

    const QByteArray tooMuch(4096, 'y');
    Completion stalled;
    const auto started = std::chrono::steady_clock::now();
    port->send(tooMuch, stalled.callback());
    ASSERT_TRUE(waitUntil([&] { return stalled.value().has_value(); }));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(stalled.value(), false);
    EXPECT_GE(waited, std::chrono::milliseconds(500));
    EXPECT_TRUE(
        log.has({"REMOTE: write to " + fake.path() + " stopped after",
                 "of " + QString::number(tooMuch.size()) + " bytes: " + qt_error_string(EAGAIN)}))
        << log.lines().join('\n').toStdString();

    // Once the M8 reads again the port works: the next command goes out whole.
    fake.resumeReading();
    Completion next;
    port->send(QByteArray("C\x10", 2), next.callback());
    ASSERT_TRUE(waitUntil([&] { return next.value().has_value(); }));
    EXPECT_EQ(next.value(), true);
    ASSERT_TRUE(waitUntil([&] { return fake.received().endsWith(QByteArray("C\x10", 2)); }));
    EXPECT_LT(fake.received().size(), filling.size() + tooMuch.size() + 2);
    EXPECT_TRUE(delivered.closeReasons().empty());
}

TEST(M8SerialPortTest, TheWaitForQueuedWorkGivesUpAtItsBound)
{
    FakeM8 fake;
    Delivered delivered;
    std::shared_ptr<M8SerialPort> port = startPort(fake.path(), delivered);
    // The port's thread held inside a send's completion.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    port->send("E", [released](bool) { released.wait(); });
    EXPECT_FALSE(port->waitForQueued(std::chrono::milliseconds(50)));
    release.set_value();
    EXPECT_TRUE(port->waitForQueued(std::chrono::seconds(10)));
}

TEST(M8SerialPortTest, OwnerCloseSendsQueuedBytesFirstAndTellsNothing)
{
    FakeM8 fake;
    // Input that came before anyone looked is flushed away.
    Delivered delivered;
    std::shared_ptr<M8SerialPort> port = M8SerialPort::open(fake.path());
    port->onData = [&delivered](const std::uint8_t *bytes, std::size_t count) {
        std::lock_guard lock(delivered.mutex);
        delivered.data.append(reinterpret_cast<const char *>(bytes), qsizetype(count));
    };
    port->onClose = [&delivered](CloseReason reason) {
        std::lock_guard lock(delivered.mutex);
        delivered.closes.push_back(reason);
    };
    fake.send("stale bytes");
    port->flushInput();
    port->start();
    port->send("E");
    ASSERT_TRUE(waitUntil([&] { return delivered.bytes() == fake.screen(); }));

    Completion empty;
    port->send({}, empty.callback());
    // The goodbye of a quit: every key up, note off, disconnect; then the close and the wait.
    const QByteArray goodbye("C\x00K\xFF"
                             "D",
                             5);
    Completion goodbyeSent;
    port->send(goodbye, goodbyeSent.callback());
    port->close();
    Completion afterClose;
    port->send("R", afterClose.callback());
    EXPECT_TRUE(port->waitForQueued(std::chrono::seconds(10)));

    EXPECT_EQ(empty.value(), true);
    EXPECT_EQ(goodbyeSent.value(), true);
    EXPECT_EQ(afterClose.value(), false);
    ASSERT_TRUE(waitUntil([&] { return fake.received() == "E" + goodbye; }))
        << fake.received().toHex(' ').constData();
    EXPECT_EQ(fake.commands(), (QList<QByteArray>{"E", QByteArray("C\x00", 2), "K\xFF", "D"}));
    // Closed: another port can have the M8, and the closed one told nobody.
    EXPECT_FALSE(openError(fake.path()));
    EXPECT_TRUE(delivered.closeReasons().empty());

    // Dropping the port lets its thread end.
    QPointer<QThread> thread = port->thread();
    port.reset();
    EXPECT_TRUE(waitUntil([&] { return thread.isNull(); }));
}

TEST(M8SerialPortTest, DroppedPortClosesAndEndsItsThread)
{
    FakeM8 fake;
    Delivered delivered;
    std::shared_ptr<M8SerialPort> port = startPort(fake.path(), delivered);
    port->send("E");
    ASSERT_TRUE(waitUntil([&] { return delivered.bytes() == fake.screen(); }));
    QPointer<QThread> thread = port->thread();
    port.reset();
    ASSERT_TRUE(waitUntil([&] { return thread.isNull(); }));
    // The dropped port closed its descriptor: the lock is free, and the device going away
    // afterwards is told to nobody.
    EXPECT_FALSE(openError(fake.path()));
    fake.closeMaster();
    EXPECT_TRUE(delivered.closeReasons().empty());
}

} // namespace
} // namespace quillo
