#include "audio/AudioPlayerService.h"
#include "audio/EngineFilePlayer.h"
#include "audio/FilePlaybackEngine.h"
#include "platform/AudioStream.h"
#include "support/AllocationCounter.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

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

// The pull driver on an audio thread of its own, as a device runs its callback: a block whenever
// the stream runs; stop() and close() return only once no callback runs. Counts what the callback
// allocates.
class ThreadedPullStream final : public AudioStream
{
public:
    explicit ThreadedPullStream(std::shared_ptr<RenderCounts> counts) : m_counts(std::move(counts))
    {
        m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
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
                if (m_pull.isRunning()) {
                    const test::AllocationCounter counter;
                    m_pull.pullInto(channels, 512);
                    m_counts->allocations += counter.count();
                    ++m_counts->blocks;
                    if (std::any_of(left.cbegin(), left.cend(), [](float v) { return v != 0; }))
                        ++m_counts->soundingBlocks;
                }
            }
            std::this_thread::sleep_for(50us);
        }
    }

    std::shared_ptr<RenderCounts> m_counts;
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

TEST(AudioPlayerServiceStressTest, GuiStormWhileTheStreamRendersAllocatesNothingOnTheAudioThread)
{
    test::TestTree tree;
    // Two rates, so that switching files reopens the stream while the audio thread runs; short,
    // so that plays end by themselves between the operations too.
    const QString stereo = tree.path(QStringLiteral("stereo.wav"));
    const QString mono = tree.path(QStringLiteral("mono.wav"));
    ASSERT_TRUE(test::writeSoundFile(stereo, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2,
                                     test::toneFrames(2, 48000, 2400)));
    ASSERT_TRUE(test::writeSoundFile(mono, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1,
                                     test::toneFrames(1, 44100, 882)));
    const QString files[] = {stereo, mono};

    auto counts = std::make_shared<RenderCounts>();
    ManualClock clock;
    {
        AudioPlayerService service(
            [counts] { return std::make_unique<ThreadedPullStream>(counts); }, clock);
        int ends = 0;
        for (int i = 0; i < 4000; ++i) {
            const QString &file = files[(i / 10) % 2];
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
                service.toggle(files[0]);
                break;
            case 9:
                if (i % 20 == 9) {
                    service.stop();
                    break;
                }
                [[fallthrough]];
            default: {
                // Blocks render and plays may end meanwhile.
                const bool playing = service.isPlaying();
                // The feeder looks for ends every 5 ms.
                std::this_thread::sleep_for(i % 10 == 8 ? 6ms : 200us);
                QCoreApplication::processEvents();
                ended = playing && !service.isPlaying();
                break;
            }
            }
            QCoreApplication::processEvents();
            clock.advance(tick);
            ends += ended;
            ASSERT_TRUE(consistent(service)) << "after operation " << i;
        }
        EXPECT_GT(ends, 20) << "plays ended by themselves amid the operations";

        // Still in step with its stream: a looping play shows levels and its play head wraps.
        service.play(stereo, 0, std::nullopt, true);
        double latest = 0;
        bool wrapped = false;
        EXPECT_TRUE(test::waitUntil([&] {
            clock.advance(tick);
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
        EXPECT_TRUE(service.findChildren<EngineFilePlayer *>().isEmpty())
            << "every dropped player was deleted";
    }

    EXPECT_EQ(counts->allocations.load(), 0);
    EXPECT_GT(counts->blocks.load(), 1000);
    EXPECT_GT(counts->soundingBlocks.load(), 100);
}

} // namespace
} // namespace quillo
