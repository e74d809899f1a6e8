#include "remote/M8AudioMonitor.h"
#include "support/HeldAudioProbe.h"
#include "support/PulseServer.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <numbers>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace quillo {
namespace {

using Kind = M8AudioStatus::Kind;
using test::PulseServer;
using test::waitUntil;

constexpr double toneFrequency = 441.0;

// Plays a stereo tone into the FIFO of a pipe source, as the M8 would into its USB input; waits
// out the source's absence and reopens the FIFO when it comes back.
class ToneFeeder
{
public:
    explicit ToneFeeder(QString fifo)
        : m_fifo(QFile::encodeName(fifo)), m_thread([this] { feed(); })
    {}

    ~ToneFeeder()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void feed()
    {
        // A write into a FIFO without reader answers EPIPE here instead of ending the test.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        std::vector<float> block(2 * 441);
        qint64 frame = 0;
        int fd = -1;
        while (!m_stop) {
            if (fd < 0) {
                fd = ::open(m_fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10)); // pacing
                    continue;
                }
            }
            for (size_t f = 0; f < block.size() / 2; ++f, ++frame) {
                const auto value = static_cast<float>(
                    0.5 * std::sin(2 * std::numbers::pi * toneFrequency * double(frame) / 44100));
                block[2 * f] = value;
                block[2 * f + 1] = value;
            }
            const auto bytes = static_cast<ssize_t>(block.size() * sizeof(float));
            ssize_t written = 0;
            while (written < bytes && !m_stop) {
                const ssize_t n =
                    ::write(fd, reinterpret_cast<const char *>(block.data()) + written,
                            static_cast<size_t>(bytes - written));
                if (n > 0) {
                    written += n;
                } else if (n < 0 && errno == EAGAIN) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // pacing
                } else {
                    ::close(fd);
                    fd = -1;
                    break;
                }
            }
        }
        if (fd >= 0)
            ::close(fd);
    }

    QByteArray m_fifo;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The pactl arguments of a pipe source described "M8" that plays what is written into `fifo`.
QStringList m8Source(const QString &fifo)
{
    return {QStringLiteral("load-module"),
            QStringLiteral("module-pipe-source"),
            QStringLiteral("source_name=m8"),
            QStringLiteral("file=") + fifo,
            QStringLiteral("format=float32le"),
            QStringLiteral("rate=44100"),
            QStringLiteral("channels=2"),
            QStringLiteral("source_properties=device.description=M8")};
}

// A PulseAudio server of the test's own with a pipe source described "M8" fed a tone.
struct M8OnAServer {
    PulseServer server;
    test::TestTree tree;
    QString fifo = tree.path(QStringLiteral("m8.fifo"));
    std::optional<QString> sourceModule =
        server.whyNot().isEmpty() ? server.pactl(m8Source(fifo)) : std::nullopt;
    ToneFeeder feeder{fifo};
};

// The server stops answering while REMOTE plays: the output that takes no audio is lost, the
// restart says why at once, and once the server answers again REMOTE plays the M8 by itself.
TEST(M8AudioLiveTest, PlaysAgainByItselfOnceAStoppedServerAnswers)
{
    M8OnAServer served;
    if (!served.server.whyNot().isEmpty())
        GTEST_SKIP() << served.server.whyNot().toStdString();
    ASSERT_TRUE(served.sourceModule);
    PulseServer &server = served.server;
    const auto sounds = [&] {
        return test::toneFacts(server.recorded(), 2, 0, PulseServer::recordRate, 0.01f)
                   .soundingFrames > PulseServer::recordRate / 2;
    };
    M8AudioMonitor monitor;
    monitor.start(std::nullopt);
    ASSERT_EQ(monitor.status().kind, Kind::playing);
    ASSERT_TRUE(server.startRecording());
    ASSERT_TRUE(waitUntil(sounds));
    server.stopRecording();

    const test::ScopedAudioTimes times(std::chrono::milliseconds(250), std::chrono::hours(1));
    const auto pid = static_cast<pid_t>(server.pid());
    ::kill(pid, SIGSTOP);
    EXPECT_TRUE(waitUntil([&] { return monitor.status().kind == Kind::failed; }));
    EXPECT_EQ(monitor.status().failureText, QStringLiteral("The audio system is not answering"));
    EXPECT_FALSE(monitor.running());

    ::kill(pid, SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return monitor.status().kind == Kind::playing; }));
    ASSERT_TRUE(server.startRecording());
    EXPECT_TRUE(waitUntil(sounds));
    server.stopRecording();
    monitor.stop();
}

// A probe stuck in the sound library: the start gives up on it and says so, where its listing of
// the devices is held (instead of missing the M8) as where its streams' opens are, and a start
// once it has returned plays.
TEST(M8AudioLiveTest, AStuckProbeFailsTheStartWithTheMessageUntilItReturns)
{
    M8OnAServer served;
    if (!served.server.whyNot().isEmpty())
        GTEST_SKIP() << served.server.whyNot().toStdString();
    ASSERT_TRUE(served.sourceModule);
    // Calls an earlier test left stuck stay counted; this test's are waited for against it.
    const int leftBefore = audioCallsLeftBehind();
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "devices listed before the hold" : "the real listing held");
        M8AudioMonitor::Operations operations;
        if (listed) {
            // The start then reaches its streams.
            const std::vector<M8AudioDevice> devices = M8AudioDevice::list();
            const QString output = M8AudioDevice::defaultOutputName();
            operations.devices = [devices] { return devices; };
            operations.defaultOutput = [output] { return output; };
        }
        operations.pollDevices = false;
        M8AudioMonitor monitor(operations);

        test::HeldAudioProbe probe;
        monitor.start(std::nullopt);
        EXPECT_EQ(monitor.status(),
                  (M8AudioStatus{M8AudioStatus::Kind::failed, audioSystemNotAnswering()}));
        EXPECT_FALSE(monitor.running());

        probe.release();
        setAudioAnswerLimit(std::chrono::milliseconds(test::kEventWaitMs));
        ASSERT_TRUE(test::waitUntil([&] { return audioCallsLeftBehind() <= leftBefore; }));
        // The next start is an action of its own.
        QCoreApplication::sendPostedEvents();
        monitor.start(std::nullopt);
        EXPECT_EQ(monitor.status().kind, Kind::playing);
        monitor.stop();
        // What the stop left to threads behind an earlier test's stuck call has finished.
        ASSERT_TRUE(test::waitUntil([&] { return audioCallsLeftBehind() <= leftBefore; }));
        QCoreApplication::sendPostedEvents();
    }
}

// The M8's audio on a PulseAudio server of the test's own: a pipe source described "M8" fed a
// tone, played on the server's null sink and recorded there. Last in the suite: the sound library
// can keep a call stuck for good on the server killed at its end, and later calls then fail at
// once for a while.
TEST(M8AudioLiveTest, PlaysTheM8AndFollowsTheServer)
{
    M8OnAServer served;
    if (!served.server.whyNot().isEmpty())
        GTEST_SKIP() << served.server.whyNot().toStdString();
    PulseServer &server = served.server;
    const QStringList source = m8Source(served.fifo);
    std::optional<QString> &sourceModule = served.sourceModule;
    ASSERT_TRUE(sourceModule);

    M8AudioMonitor monitor;
    std::vector<Kind> statuses;
    monitor.onStatus = [&](const M8AudioStatus &status) { statuses.push_back(status.kind); };
    monitor.start(std::nullopt);
    ASSERT_EQ(monitor.status().kind, Kind::playing);
    EXPECT_EQ(monitor.running()->input, QStringLiteral("M8"));

    ASSERT_TRUE(server.startRecording());
    ASSERT_TRUE(waitUntil([&] {
        return test::toneFacts(server.recorded(), 2, 0, PulseServer::recordRate, 0.01f)
                   .soundingFrames > PulseServer::recordRate;
    }));
    const std::vector<float> &recorded = server.stopRecording();
    for (int channel = 0; channel < 2; ++channel) {
        const auto facts = test::toneFacts(recorded, 2, channel, PulseServer::recordRate, 0.01f);
        EXPECT_NEAR(facts.frequency, toneFrequency, toneFrequency * 0.01) << channel;
        EXPECT_NEAR(facts.rms, 0.5 / std::numbers::sqrt2, 0.05) << channel;
    }

    // The M8 becomes the default output, then the null sink again.
    ASSERT_TRUE(server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                              QStringLiteral("sink_name=m8out"),
                              QStringLiteral("sink_properties=device.description=M8")}));
    ASSERT_TRUE(server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("m8out")}));
    EXPECT_TRUE(waitUntil([&] { return monitor.status().kind == Kind::outputIsM8; }));
    ASSERT_TRUE(server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("quillo_test")}));
    EXPECT_TRUE(waitUntil([&] { return monitor.status().kind == Kind::playing; }));

    // The M8 goes and comes back.
    ASSERT_TRUE(server.pactl({QStringLiteral("unload-module"), *sourceModule}));
    EXPECT_TRUE(waitUntil([&] { return monitor.status().kind == Kind::deviceNotFound; }));
    sourceModule = server.pactl(source);
    ASSERT_TRUE(sourceModule);
    EXPECT_TRUE(waitUntil([&] { return monitor.status().kind == Kind::playing; }));

    // The server dies: the lost streams force a restart, which cannot play.
    server.kill();
    EXPECT_TRUE(waitUntil([&] {
        return monitor.status().kind == Kind::deviceNotFound ||
               monitor.status().kind == Kind::failed;
    }));
    EXPECT_FALSE(monitor.running());
    monitor.stop();
    EXPECT_EQ(monitor.status().kind, Kind::off);
}

} // namespace
} // namespace quillo
