/*
 * Counts the heap allocations made inside the playback callback while a file loops, is sought and
 * is stopped, and expects none. The engine opens a CountedStream and hands it the callback; the
 * test then waits for frames, runs one block and adds up its count. Seeks and the stop come
 * between blocks, outside the counting.
 */
#include "audio/EngineFilePlayer.h"
#include "audio/FilePlaybackEngine.h"
#include "support/AllocationCounter.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <sndfile.h>

namespace quillo {
namespace {

// A stream whose callback the test runs block by block on its own buffers, so that only the
// callback's own allocations are counted.
class CountedStream final : public AudioStream
{
public:
    // Only keeps the callback: nothing is rendered until the test calls renderBlock(), which needs
    // an opened stream.
    bool open(const AudioStreamConfig &config, AudioRenderCallback render, QString *) override
    {
        m_config = config;
        m_render = std::move(render);
        m_open = true;
        return true;
    }
    bool start(QString *) override { return m_running = m_open; }
    void stop() override { m_running = false; }
    void close() override { m_open = m_running = false; }
    bool isOpen() const override { return m_open; }
    bool isRunning() const override { return m_running; }
    AudioStreamConfig config() const override { return m_config; }
    double deviceSampleRate() const override { return m_config.sampleRate; }
    qint64 latencyFrames() const override { return 0; }

    // Allocations made by one block's callback.
    std::int64_t renderBlock()
    {
        float *channels[2] = {m_left.data(), m_right.data()};
        // Made after the channel pointers and read right after the callback, so nothing else on
        // the way is counted.
        const test::AllocationCounter counter;
        m_render(channels, 2, static_cast<int>(m_left.size()));
        return counter.count();
    }

private:
    AudioStreamConfig m_config;
    AudioRenderCallback m_render;
    bool m_open = false;
    bool m_running = false;
    std::vector<float> m_left = std::vector<float>(512);
    std::vector<float> m_right = std::vector<float>(512);
};

TEST(FilePlaybackRealTimeTest, TheCallbackNeverAllocatesThroughLoopsSeeksAndStops)
{
    test::TestTree tree;
    const QString path = tree.path(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2,
                                     test::toneFrames(2, 48000, 3000)));
    ManualClock clock;
    FilePlaybackEngine engine(
        [] { return std::unique_ptr<AudioStream>(std::make_unique<CountedStream>()); }, clock);
    auto &stream = static_cast<CountedStream &>(engine.stream());
    EngineFilePlayer player(path, engine);
    player.numberOfLoops = -1;
    player.hasStarted = true;
    player.isPlaying = true;
    player.reschedule();
    // The stream is opened on the engine's queue, and the first renderBlock() needs the callback
    // that open() stores.
    engine.drainQueue();
    std::int64_t allocations = 0;
    for (int block = 0; block < 400; ++block) {
        // Waits for a full block, or for the feeder to be done, so that the callback has real
        // frames to copy.
        test::waitUntil([&] { return engine.bufferedFrames() >= 512 || engine.isFed(); });
        allocations += stream.renderBlock();
        // Blocks 25, 75 and so on to 375; at block 25 the target is 0.01 * (25 % 7) = 0.04 s. The
        // last two seeks come after the stop at block 300.
        if (block % 50 == 25) {
            player.seek(0.01 * (block % 7)); // a new start: stale frames in the ring
            engine.drainQueue();
        }
        if (block == 300) {
            player.stop();
            engine.drainQueue();
        }
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(engine.takeLevels());
}

} // namespace
} // namespace quillo
