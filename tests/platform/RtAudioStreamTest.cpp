#include "platform/RtAudioStream.h"

#include "support/HeldAudioProbe.h"
#include "support/JackServer.h"
#include "support/PollUntil.h"
#include "support/PulseServer.h"
#include "support/ScopedEnv.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <thread>

namespace quillo {
namespace {

using test::PulseServer;
using test::waitUntil;

// A sine per callback channel, counting the frames and calls it rendered.
struct Tone {
    double frequency = 1000;
    float amplitude = 0.5f;
    double rate = 48000;
    std::atomic<qint64> frames{0};
    std::atomic<qint64> calls{0};

    AudioRenderCallback callback()
    {
        return [this](float *const *channels, int channelCount, int count) {
            const qint64 at = frames.load();
            for (int f = 0; f < count; ++f) {
                const auto value =
                    static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency *
                                                            static_cast<double>(at + f) / rate));
                for (int c = 0; c < channelCount; ++c)
                    channels[c][f] = value;
            }
            frames.store(at + count);
            calls.fetch_add(1);
        };
    }
};

double dB(double value)
{
    return 20 * std::log10(value);
}

TEST(RtAudioStreamTest, PlaysAToneAtItsPitchAndLevelOnEveryChannel)
{
    PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << server.whyNot().toStdString();
    struct Case {
        const char *name;
        double rate;
        int channels;
        double frequency;
        float amplitude;
        bool converted;
    };
    const Case cases[] = {
        {"stereo at the sink's rate", 48000, 2, 1000, 0.5f, false},
        {"mono plays on both channels", 44100, 1, 441, 0.25f, false},
        {"a rate the server is not offered: converted", 11025, 1, 300, 0.5f, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.startRecording());
        Tone tone;
        tone.frequency = c.frequency;
        tone.amplitude = c.amplitude;
        tone.rate = c.rate;
        RtAudioStream stream;
        QString whyNot;
        ASSERT_TRUE(stream.open({c.rate, c.channels, 512}, tone.callback(), &whyNot))
            << whyNot.toStdString();
        EXPECT_EQ(stream.systemName(), QStringLiteral("PulseAudio"));
        EXPECT_GT(stream.latencyFrames(), 512);
        EXPECT_EQ(stream.deviceSampleRate() != c.rate, c.converted) << stream.deviceSampleRate();
        ASSERT_TRUE(stream.start(&whyNot)) << whyNot.toStdString();
        EXPECT_TRUE(stream.isRunning());
        // Half a second of tone arriving at the sink.
        ASSERT_TRUE(waitUntil([&] {
            return test::toneFacts(server.recorded(), 2, 0, PulseServer::recordRate, 0.01f)
                       .soundingFrames > PulseServer::recordRate / 2;
        }));
        stream.stop();
        const qint64 calls = tone.calls.load();
        EXPECT_FALSE(stream.isRunning());
        const std::vector<float> &recorded = server.stopRecording();
        for (int channel = 0; channel < 2; ++channel) {
            const auto facts =
                test::toneFacts(recorded, 2, channel, PulseServer::recordRate, 0.01f);
            EXPECT_NEAR(facts.frequency, c.frequency, c.frequency * 0.01) << "channel " << channel;
            EXPECT_NEAR(dB(facts.rms), dB(c.amplitude / std::numbers::sqrt2), 0.5)
                << "channel " << channel;
        }
        stream.close();
        EXPECT_EQ(tone.calls.load(), calls) << "no callback after stop";
        EXPECT_FALSE(stream.isOpen());
    }
}

// The sound library keeps the PulseAudio probe's main loop in one variable for the process: two
// probes at once quit each other's loop, and one waited for ever.
TEST(RtAudioStreamTest, DevicesListedOnSeveralThreadsAtOnceAreAllListed)
{
    PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << server.whyNot().toStdString();
    constexpr int threads = 4;
    constexpr int rounds = 25;
    // Shared with the threads, which are left behind if one never returns.
    struct Counts {
        std::atomic<int> listed{0};
        std::atomic<int> empty{0};
    };
    const auto counts = std::make_shared<Counts>();
    for (int t = 0; t < threads; ++t) {
        std::thread([counts] {
            for (int round = 0; round < rounds; ++round) {
                try {
                    if (listAudioDevices().empty())
                        ++counts->empty;
                } catch (const AudioSystemNotAnsweringError &) {
                    ++counts->empty;
                }
                ++counts->listed;
            }
        }).detach();
    }
    ASSERT_TRUE(test::pollUntil([&] { return counts->listed.load() == threads * rounds; }))
        << counts->listed.load() << " of " << threads * rounds << " listings returned";
    EXPECT_EQ(counts->empty.load(), 0);
}

TEST(RtAudioStreamTest, ARateJackRefusesIsConvertedToTheServerRate)
{
    // No PulseAudio server to be found: the stream falls through to JACK.
    test::ScopedEnv noPulse("PULSE_SERVER", QByteArray("unix:/nonexistent/quillo-no-pulse"));
    test::JackServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << server.whyNot().toStdString();
    Tone tone;
    tone.frequency = 441;
    tone.amplitude = 0.5f;
    tone.rate = 44100;
    RtAudioStream stream;
    QString whyNot;
    ASSERT_TRUE(stream.open({44100, 2, 512}, tone.callback(), &whyNot)) << whyNot.toStdString();
    if (stream.systemName() != QStringLiteral("JACK"))
        GTEST_SKIP() << "another audio system took the stream: "
                     << stream.systemName().toStdString();
    EXPECT_EQ(stream.deviceSampleRate(), test::JackServer::rate);
    ASSERT_TRUE(stream.start(&whyNot)) << whyNot.toStdString();
    // A second recorded through both of the stream's ports, counted from the first cycle that
    // ran with both connections, however long the stream took to come up.
    ASSERT_TRUE(waitUntil([&] { return server.record(QStringLiteral("Quillo")); }));
    ASSERT_TRUE(waitUntil([&] { return server.recordedFrames() > test::JackServer::rate; }));
    stream.stop();
    stream.close();
    const std::vector<float> recorded = server.recorded();
    for (int channel = 0; channel < 2; ++channel) {
        const auto facts = test::toneFacts(recorded, 2, channel, test::JackServer::rate, 0.01f);
        EXPECT_NEAR(facts.frequency, 441, 441 * 0.01) << "channel " << channel;
        EXPECT_NEAR(dB(facts.rms), dB(0.5 / std::numbers::sqrt2), 0.5) << "channel " << channel;
    }
}

// Once a stream is open RtAudio reports a refused start to the error callback and returns:
// here JACK, shut down between open and start, cannot activate the client.
TEST(RtAudioStreamTest, AStartTheAudioSystemRefusesIsAFailure)
{
    test::ScopedEnv noPulse("PULSE_SERVER", QByteArray("unix:/nonexistent/quillo-no-pulse"));
    test::JackServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << server.whyNot().toStdString();
    Tone tone;
    RtAudioStream stream;
    QString whyNot;
    ASSERT_TRUE(stream.open({48000, 2, 512}, tone.callback(), &whyNot)) << whyNot.toStdString();
    if (stream.systemName() != QStringLiteral("JACK"))
        GTEST_SKIP() << "another audio system took the stream: "
                     << stream.systemName().toStdString();
    server.stop();
    EXPECT_FALSE(stream.start(&whyNot));
    EXPECT_FALSE(whyNot.isEmpty());
    EXPECT_FALSE(stream.isRunning());
}

// A probe stuck in the sound library: opens and listings give up on it with the message instead
// of waiting for it for good, only the first of them waits the limit (a stream closed and opened
// again meanwhile, as when buffers grow, adds no wait), and all work again once it has returned.
TEST(RtAudioStreamTest, AStuckProbeFailsOpensAndListingsUntilItReturns)
{
    PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << server.whyNot().toStdString();
    const int leftBefore = audioCallsLeftBehind();
    Tone tone;
    Tone otherTone;
    RtAudioStream other;
    QString whyNot;
    ASSERT_TRUE(other.open({48000, 2, 512}, otherTone.callback(), &whyNot)) << whyNot.toStdString();
    ASSERT_TRUE(other.start(&whyNot)) << whyNot.toStdString();

    const int waitsBefore = audioCallsGivenUp();
    test::HeldAudioProbe probe;
    RtAudioStream stream;
    EXPECT_FALSE(stream.open({48000, 2, 512}, tone.callback(), &whyNot));
    EXPECT_EQ(whyNot, audioSystemNotAnswering());
    EXPECT_FALSE(stream.isOpen());
    ASSERT_TRUE(waitUntil([&] { return probe.entered() == 1; }));
    whyNot.clear();
    EXPECT_FALSE(stream.openCapture(QStringLiteral("any"), {48000, 2, 512}, {}, &whyNot));
    EXPECT_EQ(whyNot, audioSystemNotAnswering());
    EXPECT_THROW(listAudioDevices(), AudioSystemNotAnsweringError);
    other.stop();
    other.close();
    EXPECT_FALSE(other.isOpen());
    whyNot.clear();
    EXPECT_FALSE(other.open({48000, 2, 1024}, otherTone.callback(), &whyNot));
    EXPECT_EQ(whyNot, audioSystemNotAnswering());
    EXPECT_EQ(probe.entered(), 1) << "later calls wait for the stuck probe, never beside it";
    EXPECT_EQ(audioCallsGivenUp() - waitsBefore, 1) << "one limit waited, not one per call";

    probe.release();
    setAudioAnswerLimit(std::chrono::milliseconds(test::kEventWaitMs));
    ASSERT_TRUE(waitUntil([&] { return audioCallsLeftBehind() <= leftBefore; }));
    // The open after is an action of its own, however soon the wait above ended.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(stream.open({48000, 2, 512}, tone.callback(), &whyNot)) << whyNot.toStdString();
    EXPECT_EQ(stream.systemName(), QStringLiteral("PulseAudio"));
    ASSERT_TRUE(stream.start(&whyNot)) << whyNot.toStdString();
    EXPECT_TRUE(waitUntil([&] { return tone.calls.load() > 0; }));
    EXPECT_FALSE(listAudioDevices().empty());
    stream.close();
    EXPECT_TRUE(waitUntil([&] { return audioCallsLeftBehind() <= leftBefore; }))
        << "the calls given up on finished on their own";
}

// A server that stops answering mid-play: its stop waits the limit and is given up on. Until that
// stop returns, or counts as stuck for good, every later call fails at once without asking the
// server, in the same action or a later one, and even with another server up: opens and listings
// with the message, closes left to their threads. The message asks for a restart only for a
// probe stuck for good. When the server answers again the calls return, that is told, and opens
// work.
TEST(RtAudioStreamTest, AServerThatStoppedAnsweringIsWaitedForOnceUntilItAnswers)
{
    PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << server.whyNot().toStdString();
    Tone tone;
    RtAudioStream stream;
    RtAudioStream closing;
    QString whyNot;
    ASSERT_TRUE(stream.open({48000, 2, 512}, tone.callback(), &whyNot)) << whyNot.toStdString();
    ASSERT_TRUE(closing.open({48000, 2, 512}, tone.callback(), &whyNot)) << whyNot.toStdString();
    ASSERT_TRUE(stream.start(&whyNot)) << whyNot.toStdString();
    ASSERT_TRUE(waitUntil([&] { return tone.calls.load() > 0; }));

    const QString notAnswering = QStringLiteral("The audio system is not answering");
    std::optional<test::ScopedAudioTimes> times(std::in_place, audioStallLimit(),
                                                std::chrono::hours(1));
    const auto pid = static_cast<pid_t>(server.pid());
    ::kill(pid, SIGSTOP);
    const int waitsBefore = audioCallsGivenUp();
    std::optional<test::HeldAudioProbe> probe(std::in_place);
    stream.stop();
    EXPECT_EQ(audioCallsGivenUp() - waitsBefore, 1);
    RtAudioStream other;
    EXPECT_FALSE(other.open({48000, 2, 512}, tone.callback(), &whyNot));
    EXPECT_EQ(whyNot, notAnswering) << "a restart asked for while the server may come back";
    EXPECT_THROW(listAudioDevices(), AudioSystemNotAnsweringError);
    other.close();

    std::optional<PulseServer> up(std::in_place);
    ASSERT_TRUE(up->whyNot().isEmpty()) << up->whyNot().toStdString();
    for (const bool laterAction : {false, true}) {
        SCOPED_TRACE(laterAction ? "a later action" : "the same action");
        if (laterAction)
            QCoreApplication::sendPostedEvents();
        whyNot.clear();
        EXPECT_FALSE(other.open({48000, 2, 512}, tone.callback(), &whyNot));
        EXPECT_EQ(whyNot, notAnswering);
        EXPECT_THROW(listAudioDevices(), AudioSystemNotAnsweringError);
    }
    closing.close();
    EXPECT_FALSE(closing.isOpen());
    EXPECT_EQ(probe->entered(), 0) << "a call after the one given up on asked the audio system";
    EXPECT_EQ(audioCallsGivenUp() - waitsBefore, 1) << "a call waited again";

    // Once the stop counts as stuck for good, an open still fails at once and the audio system is
    // asked again in the background, once (a server restarted meanwhile would answer it). While
    // that ask stays stuck for good in the probe, opens fail at once and the message says that a
    // restart brings audio back. No call waits again.
    times.emplace(audioStallLimit(), std::chrono::milliseconds(0));
    const QString restart = notAnswering + QStringLiteral("; restarting Quillo brings audio back");
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(other.open({48000, 2, 512}, tone.callback(), &whyNot));
    EXPECT_TRUE(isAudioSystemNotAnswering(whyNot));
    ASSERT_TRUE(waitUntil([&] { return probe->entered() == 1; })) << "the audio system was asked";
    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(other.open({48000, 2, 512}, tone.callback(), &whyNot));
        EXPECT_EQ(whyNot, restart);
        EXPECT_EQ(probe->entered(), 1);
        EXPECT_EQ(audioCallsGivenUp() - waitsBefore, 1) << "a call waited again";
    }

    QSignalSpy answering(&AudioConfigurationEvents::shared(),
                         &AudioConfigurationEvents::answeringAgain);
    up.reset();
    ::kill(pid, SIGCONT);
    probe.reset();
    // The ask and the stop return in either order; each answer is told.
    ASSERT_TRUE(waitUntil([&] { return answering.count() > 0 && audioCallsLeftBehind() == 0; }));
    EXPECT_EQ(audioCallsLeftBehind(), 0);
    EXPECT_EQ(audioSystemNotAnswering(), notAnswering);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(other.open({48000, 2, 512}, tone.callback(), &whyNot)) << whyNot.toStdString();
    EXPECT_EQ(other.systemName(), QStringLiteral("PulseAudio"));
}

// A server stopped for longer than the stuck-for-good time: a play waits once, the later ones
// fail at once, also past that time, while it stays stopped (the audio system is asked again in
// the background meanwhile); once it answers again that is told and a play sounds.
TEST(RtAudioStreamTest, PlaysPastTheStuckForGoodTimeFailAtOnceUntilTheServerAnswers)
{
    PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << server.whyNot().toStdString();
    Tone tone;
    RtAudioStream stream;
    QString whyNot;
    ASSERT_TRUE(stream.open({48000, 2, 512}, tone.callback(), &whyNot)) << whyNot.toStdString();
    ASSERT_TRUE(stream.start(&whyNot)) << whyNot.toStdString();
    ASSERT_TRUE(waitUntil([&] { return tone.calls.load() > 0; }));

    const auto limit = audioAnswerLimit();
    setAudioAnswerLimit(std::chrono::milliseconds(200));
    std::optional<test::ScopedAudioTimes> times(std::in_place, audioStallLimit(),
                                                std::chrono::hours(1));
    const auto pid = static_cast<pid_t>(server.pid());
    ::kill(pid, SIGSTOP);
    const int waitsBefore = audioCallsGivenUp();
    stream.stop();
    ASSERT_EQ(audioCallsGivenUp() - waitsBefore, 1);
    times.emplace(audioStallLimit(), std::chrono::milliseconds(0));
    RtAudioStream other;
    for (const int play : {1, 2, 3}) {
        SCOPED_TRACE(play);
        QCoreApplication::sendPostedEvents(); // each play an action of its own
        whyNot.clear();
        EXPECT_FALSE(other.open({48000, 2, 512}, tone.callback(), &whyNot));
        EXPECT_TRUE(isAudioSystemNotAnswering(whyNot)) << whyNot.toStdString();
        EXPECT_THROW(listAudioDevices(), AudioSystemNotAnsweringError);
        EXPECT_EQ(audioCallsGivenUp() - waitsBefore, 1) << "a play waited again";
    }

    QSignalSpy answering(&AudioConfigurationEvents::shared(),
                         &AudioConfigurationEvents::answeringAgain);
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(waitUntil([&] { return answering.count() > 0 && audioCallsLeftBehind() == 0; }));
    setAudioAnswerLimit(limit);
    QCoreApplication::sendPostedEvents();
    const qint64 before = tone.calls.load();
    ASSERT_TRUE(other.open({48000, 2, 512}, tone.callback(), &whyNot)) << whyNot.toStdString();
    ASSERT_TRUE(other.start(&whyNot)) << whyNot.toStdString();
    EXPECT_TRUE(waitUntil([&] { return tone.calls.load() > before; }));
    other.close();
}

// Not in the suite: scripts/probe-hang.sh runs it for as many rounds as it is given. One thread
// lists the devices in a loop while the server is ended (SIGTERM or SIGKILL) at varied moments;
// a listing that does not answer within the limit is a probe that hangs.
TEST(DISABLED_RtAudioProbeSoak, ALoneProbeOutlivesItsServerEndingAtAnyMoment)
{
    const int rounds = qEnvironmentVariableIsSet("QUILLO_PROBE_ROUNDS")
                           ? qEnvironmentVariableIntValue("QUILLO_PROBE_ROUNDS")
                           : 20;
    const auto previousLimit = audioAnswerLimit();
    setAudioAnswerLimit(std::chrono::seconds(20));
    std::mt19937 random(static_cast<unsigned>(qEnvironmentVariableIntValue("QUILLO_PROBE_SEED")));
    int hung = 0;
    qint64 probes = 0;
    std::chrono::steady_clock::duration longest{};
    for (int round = 0; round < rounds && hung == 0; ++round) {
        PulseServer server;
        ASSERT_TRUE(server.whyNot().isEmpty()) << server.whyNot().toStdString();
        struct Loop {
            std::atomic<bool> stop{false};
            std::atomic<qint64> probes{0};
            std::atomic<int> hung{0};
            std::atomic<std::chrono::steady_clock::rep> longest{0};
        };
        const auto loop = std::make_shared<Loop>();
        std::thread prober([loop] {
            while (!loop->stop.load()) {
                const auto began = std::chrono::steady_clock::now();
                try {
                    listAudioDevices();
                } catch (const AudioSystemNotAnsweringError &) {
                    // Timed below: a listing that took the limit hung.
                }
                const auto took = std::chrono::steady_clock::now() - began;
                if (took >= audioAnswerLimit())
                    ++loop->hung;
                if (took.count() > loop->longest.load())
                    loop->longest.store(took.count());
                ++loop->probes;
            }
        });
        // Varied moments: after 0 to 3 probes, then 0 to 20 ms into the next.
        const qint64 after = std::uniform_int_distribution<qint64>(0, 3)(random);
        EXPECT_TRUE(waitUntil([&] { return loop->probes.load() >= after; }));
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        ::kill(static_cast<pid_t>(server.pid()), round % 2 ? SIGKILL : SIGTERM);
        const qint64 atEnd = loop->probes.load();
        EXPECT_TRUE(
            waitUntil([&] { return loop->probes.load() >= atEnd + 3 || loop->hung.load() > 0; }));
        loop->stop.store(true);
        if (loop->hung.load() > 0)
            prober.detach();
        else
            prober.join();
        hung += loop->hung.load();
        probes += loop->probes.load();
        longest = std::max(longest, std::chrono::steady_clock::duration(loop->longest.load()));
        std::fflush(stdout);
        std::printf("round %d: %s after %lld probes, %lld in all\n", round,
                    round % 2 ? "SIGKILL" : "SIGTERM", static_cast<long long>(after),
                    static_cast<long long>(loop->probes.load()));
    }
    std::printf("probes %lld, hung %d, longest %.3f s\n", static_cast<long long>(probes), hung,
                std::chrono::duration<double>(longest).count());
    if (hung > 0) {
        // Later listings fail at once while the probe given up on is stuck: wait for it instead.
        const auto began = std::chrono::steady_clock::now();
        const bool returned = waitUntil([&] { return audioCallsLeftBehind() == 0; }, 60000);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        if (returned)
            std::printf("the stuck probe returned %.3f s after the run\n", took.count());
        else
            std::printf("the stuck probe had not returned %.3f s after the run\n", took.count());
    }
    setAudioAnswerLimit(previousLimit);
    EXPECT_EQ(hung, 0);
}

// Last in the suite, as the sound library can keep a call stuck for good on a server killed under
// it, and later calls then fail at once for a while (this one last of all: such a stuck close
// is the more likely).
// The server ends while an open probes it: the open returns, a failure, and an open once a
// server is back plays.
TEST(RtAudioStreamTest, AServerEndedMidOpenFailsTheOpenAndALaterOneWorks)
{
    std::optional<PulseServer> server(std::in_place);
    if (!server->whyNot().isEmpty())
        GTEST_SKIP() << server->whyNot().toStdString();
    const auto pid = static_cast<pid_t>(server->pid());
    int ended = 0;
    setAudioProbeHook([pid, &ended] {
        if (ended++ == 0)
            ::kill(pid, SIGKILL);
    });
    Tone tone;
    RtAudioStream stream;
    QString whyNot;
    const bool opened = stream.open({48000, 2, 512}, tone.callback(), &whyNot);
    setAudioProbeHook({});
    EXPECT_EQ(ended, 1);
    server->kill();
    if (opened)
        EXPECT_NE(stream.systemName(), QStringLiteral("PulseAudio"));
    else
        EXPECT_FALSE(whyNot.isEmpty());
    stream.close();

    server.reset();
    PulseServer back;
    ASSERT_TRUE(back.whyNot().isEmpty()) << back.whyNot().toStdString();
    ASSERT_TRUE(stream.open({48000, 2, 512}, tone.callback(), &whyNot)) << whyNot.toStdString();
    EXPECT_EQ(stream.systemName(), QStringLiteral("PulseAudio"));
    ASSERT_TRUE(stream.start(&whyNot)) << whyNot.toStdString();
    EXPECT_TRUE(waitUntil([&] { return tone.calls.load() > 0; }));
}

TEST(RtAudioStreamTest, AServerKilledMidPlayIsLostOnceWithoutABusyLoop)
{
    PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << server.whyNot().toStdString();
    Tone tone;
    RtAudioStream stream;
    QSignalSpy lost(&stream, &AudioStream::lost);
    QSignalSpy changed(&AudioConfigurationEvents::shared(),
                       &AudioConfigurationEvents::configurationChanged);
    QString whyNot;
    ASSERT_TRUE(stream.open({48000, 2, 512}, tone.callback(), &whyNot)) << whyNot.toStdString();
    ASSERT_TRUE(stream.start(&whyNot)) << whyNot.toStdString();
    ASSERT_TRUE(waitUntil([&] { return tone.frames.load() > 48000 / 4; }));

    server.kill();
    const qint64 callsAtKill = tone.calls.load();
    ASSERT_TRUE(waitUntil([&] { return lost.count() > 0; }));
    EXPECT_FALSE(stream.isOpen());
    EXPECT_FALSE(stream.isRunning());
    // A busy loop would have run thousands of callbacks within the watchdog's quarter second.
    EXPECT_LT(tone.calls.load() - callsAtKill, 100);
    ASSERT_TRUE(waitUntil([&] { return changed.count() > 0; }));
    EXPECT_FALSE(stream.checkForLoss()) << "a closed stream is not lost again";
    EXPECT_EQ(lost.count(), 1);
}

} // namespace
} // namespace quillo
