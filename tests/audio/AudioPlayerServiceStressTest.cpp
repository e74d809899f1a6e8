#include "audio/AudioPlayerService.h"
#include "audio/EngineFilePlayer.h"
#include "audio/FilePlaybackEngine.h"
#include "platform/AudioStream.h"
#include "support/AllocationCounter.h"
#include "support/PulseServer.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <sndfile.h>
#include <thread>

namespace quillo {
namespace {

using namespace std::chrono_literals;

constexpr auto tick = std::chrono::microseconds(1'000'000 / 30);

struct RenderCounts {
    std::atomic<std::int64_t> blocks{0};
    std::atomic<std::int64_t> soundingBlocks{0};
    std::atomic<std::int64_t> allocations{0};
};

// A stream that counts its callback's blocks and allocations, on whatever thread it runs.
class CountingStream final : public AudioStream
{
public:
    CountingStream(std::unique_ptr<AudioStream> inner, std::shared_ptr<RenderCounts> counts)
        : m_inner(std::move(inner)), m_counts(std::move(counts))
    {
        connect(m_inner.get(), &AudioStream::lost, this, &AudioStream::lost);
    }

    bool open(const AudioStreamConfig &config, AudioRenderCallback render, QString *whyNot) override
    {
        return m_inner->open(
            config,
            [counts = m_counts, render = std::move(render)](float *const *channels, int count,
                                                            int frames) {
                const test::AllocationCounter counter;
                render(channels, count, frames);
                counts->allocations += counter.count();
                ++counts->blocks;
                if (std::any_of(channels[0], channels[0] + frames, [](float v) { return v != 0; }))
                    ++counts->soundingBlocks;
            },
            whyNot);
    }
    bool start(QString *whyNot) override { return m_inner->start(whyNot); }
    void stop() override { m_inner->stop(); }
    void close() override { m_inner->close(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    bool isRunning() const override { return m_inner->isRunning(); }
    AudioStreamConfig config() const override { return m_inner->config(); }
    double deviceSampleRate() const override { return m_inner->deviceSampleRate(); }
    qint64 latencyFrames() const override { return m_inner->latencyFrames(); }

private:
    std::unique_ptr<AudioStream> m_inner;
    std::shared_ptr<RenderCounts> m_counts;
};

// The pull driver on an audio thread of its own, as a device runs its callback: a block whenever
// the stream runs, far faster than real time; stop() and close() return only once no callback
// runs.
class ThreadedPullStream final : public AudioStream
{
public:
    ThreadedPullStream()
    {
        m_thread = std::jthread([this](const std::stop_token &stop) { run(stop); });
    }
    ~ThreadedPullStream() override
    {
        m_thread.request_stop();
        m_thread.join();
    }

    bool open(const AudioStreamConfig &config, AudioRenderCallback render, QString *whyNot) override
    {
        const std::lock_guard lock(m_mutex);
        return m_pull.open(config, std::move(render), whyNot);
    }
    bool start(QString *whyNot) override
    {
        const std::lock_guard lock(m_mutex);
        return m_pull.start(whyNot);
    }
    void stop() override
    {
        const std::lock_guard lock(m_mutex);
        m_pull.stop();
    }
    void close() override
    {
        const std::lock_guard lock(m_mutex);
        m_pull.close();
    }
    bool isOpen() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_pull.isOpen();
    }
    bool isRunning() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_pull.isRunning();
    }
    AudioStreamConfig config() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_pull.config();
    }
    double deviceSampleRate() const override { return config().sampleRate; }
    qint64 latencyFrames() const override { return 256; }

private:
    void run(const std::stop_token &stop)
    {
        std::vector<float> left(512);
        std::vector<float> right(512);
        float *channels[] = {left.data(), right.data()};
        while (!stop.stop_requested()) {
            {
                const std::lock_guard lock(m_mutex);
                m_pull.pullInto(channels, 512);
            }
            std::this_thread::sleep_for(50us);
        }
    }

    mutable std::mutex m_mutex;
    PullAudioStream m_pull;
    std::jthread m_thread;
};

// What holds between the service's operations while its output works: playing means a current
// file and player, and stopped means the published state at rest.
::testing::AssertionResult consistent(const AudioPlayerService &service)
{
    const bool playing = service.isPlaying();
    if (playing != service.currentURL().has_value() || playing != (service.player() != nullptr))
        return ::testing::AssertionFailure()
               << "playing " << playing << ", file " << service.currentURL().has_value()
               << ", player " << (service.player() != nullptr);
    if (playing && !service.player()->isPlaying)
        return ::testing::AssertionFailure() << "the current player stopped unnoticed";
    if (playing &&
        (service.playbackTime() < 0 || service.playbackTime() > service.playbackDuration() + 1e-9))
        return ::testing::AssertionFailure()
               << "time " << service.playbackTime() << " of " << service.playbackDuration();
    if (!playing && (service.livePeakDB() != -160 || service.liveDSPLoad()))
        return ::testing::AssertionFailure() << "levels not at rest while stopped";
    return ::testing::AssertionSuccess();
}

// A preview player whose streams count their callbacks, with two short files at two rates: a
// switch of file reopens the stream while its callback runs, and plays end by themselves between
// the operations too.
class ServiceStorm : public ::testing::Test
{
protected:
    ServiceStorm()
    {
        EXPECT_TRUE(test::writeSoundFile(m_files[0], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2,
                                         test::toneFrames(2, 48000, 2400)));
        EXPECT_TRUE(test::writeSoundFile(m_files[1], SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1,
                                         test::toneFrames(1, 44100, 882)));
    }

    std::unique_ptr<AudioPlayerService> makeService(AudioStreamFactory streams)
    {
        return std::make_unique<AudioPlayerService>(
            [streams = std::move(streams), counts = m_counts] {
                return std::make_unique<CountingStream>(streams(), counts);
            },
            m_clock);
    }

    // How long a pause in the storm lets a play run.
    enum class Pause {
        toTheEnd, // a play that ends by itself until it has ended, a looping one for two blocks
        oneBlock, // until the play has ended or one more block was rendered
    };

    // Lets the stream render as `pause` says.
    void letThePlayRun(AudioPlayerService &service, Pause pause)
    {
        if (!service.isPlaying())
            return;
        const bool toTheEnd = pause == Pause::toTheEnd && service.player()->numberOfLoops == 0;
        const std::int64_t from = m_counts->blocks;
        EXPECT_TRUE(test::waitUntil([&] {
            return !service.isPlaying() ||
                   (!toTheEnd && m_counts->blocks >= from + (pause == Pause::oneBlock ? 1 : 2));
        })) << "the play neither ended nor rendered";
    }

    // Plays, seeks, toggles, loops and stops `operations` times, letting blocks render and ends
    // arrive in the pauses between some; the number of plays that ended by themselves.
    int storm(AudioPlayerService &service, int operations, Pause pause)
    {
        int ends = 0;
        for (int i = 0; i < operations; ++i) {
            const QString &file = m_files[(i / 10) % 2];
            bool ended = false;
            switch (i % 10) {
            case 0:
                service.play(file, (i % 3) * 0.01, std::nullopt, i % 4 == 0);
                break;
            case 1:
                service.seek((i % 13) * 0.004 - 0.01);
                break;
            case 3:
                service.setLoopsWholeFiles(!service.loopsWholeFiles());
                break;
            case 4:
                service.play(file, (i % 4) * 0.005, 0.01, i % 3 == 0);
                break;
            case 6:
                service.toggle(file);
                break;
            case 7:
                service.toggle(m_files[0]);
                break;
            case 9:
                if (i % 20 == 9) {
                    service.stop();
                    break;
                }
                [[fallthrough]];
            default: {
                const bool playing = service.isPlaying();
                if (i % 10 == 8)
                    letThePlayRun(service, pause);
                else
                    std::this_thread::sleep_for(200us);
                QCoreApplication::processEvents();
                ended = playing && !service.isPlaying();
                break;
            }
            }
            QCoreApplication::processEvents();
            m_clock.advance(tick);
            ends += ended;
            const ::testing::AssertionResult ok = consistent(service);
            if (!ok) {
                ADD_FAILURE() << ok.message() << " after operation " << i;
                break;
            }
        }
        return ends;
    }

    // Still in step with its stream: a looping play shows levels and its play head wraps; the
    // stop puts everything at rest and every dropped player is deleted.
    void expectStillInStep(AudioPlayerService &service)
    {
        service.play(m_files[0], 0, std::nullopt, true);
        double latest = 0;
        bool wrapped = false;
        EXPECT_TRUE(test::waitUntil([&] {
            m_clock.advance(tick);
            wrapped = wrapped || service.playbackTime() < latest;
            latest = service.playbackTime();
            return wrapped && service.livePeakDB() > -20;
        })) << "time "
            << service.playbackTime() << ", peak " << service.livePeakDB();
        EXPECT_TRUE(consistent(service));
        service.stop();
        EXPECT_TRUE(consistent(service));
        EXPECT_EQ(service.playbackTime(), 0);
        EXPECT_EQ(service.playbackDuration(), 0);
        EXPECT_EQ(service.liveMeter(), SampleEditorMeter{});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(service.findChildren<EngineFilePlayer *>().isEmpty());
    }

    test::TestTree m_tree;
    const QString m_files[2] = {m_tree.path(QStringLiteral("stereo.wav")),
                                m_tree.path(QStringLiteral("mono.wav"))};
    std::shared_ptr<RenderCounts> m_counts = std::make_shared<RenderCounts>();
    ManualClock m_clock;
};

TEST_F(ServiceStorm, ThousandsOfOperationsWhileAThreadPullsTheStream)
{
    auto service = makeService([] { return std::make_unique<ThreadedPullStream>(); });
    EXPECT_GT(storm(*service, 4000, Pause::toTheEnd), 20)
        << "plays ended by themselves amid the operations";
    expectStillInStep(*service);
    service.reset(); // the stream closes while its thread still runs

    EXPECT_EQ(m_counts->allocations.load(), 0);
    EXPECT_GT(m_counts->blocks.load(), 1000);
    EXPECT_GT(m_counts->soundingBlocks.load(), 100);
}

TEST_F(ServiceStorm, OperationsWhileASoundServerPlaysTheStream)
{
    test::PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    // A listener at a short latency makes the server take the stream in real time.
    ASSERT_TRUE(server.startRecording());
    auto service = makeService(defaultAudioStreamFactory());
    storm(*service, 1500, Pause::oneBlock);
    expectStillInStep(*service);
    service.reset();

    EXPECT_EQ(m_counts->allocations.load(), 0);
    EXPECT_GT(m_counts->blocks.load(), 20);
    EXPECT_GT(m_counts->soundingBlocks.load(), 10);
}

} // namespace
} // namespace quillo
