/*
 * Plays hand-filled rings through ChipOutput and pulls the result from a fake device, so that
 * frames, fades and positions can be compared exactly. The ring's own rules for epochs, free space
 * and flushing come first, and the output tests build on them. The rest covers what happens around
 * the callback: when a replaced stream is freed, when the idle device stops, which failures are
 * reported and how the output ends while its worker is busy. Time comes from a clock moved by
 * hand, and waits let the worker catch up before a result is checked.
 */
#include "audio/ChipOutput.h"

#include "core/ModelWorkers.h"
#include "support/AllocationCounter.h"
#include "support/Wait.h"

#include <QThread>
#include <QTimer>

#include "FakeChipHelper.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace quillo {
namespace {

// A block of `frames` frames whose left samples are `value` and right samples -`value`.
ChipStreamBlock audio(quint32 epoch, double position, int frames, float value)
{
    // The opposite sign on the right makes swapped or mixed channels visible.
    ChipStreamBlock block{epoch, position, frames, 2, {}, {}};
    for (int i = 0; i < frames; ++i)
        block.samples.insert(block.samples.end(), {value, -value});
    return block;
}

TEST(ChipRingTest, StoresBlocksOfItsEpochInTheFreeSpace)
{
    ChipRing ring(1000, 2);
    const ChipStreamBlock mono{0, 2.0, 3, 1, {0.1f, 0.2f, 0.3f}, {}};
    EXPECT_EQ(ring.write(mono), 3);
    EXPECT_FLOAT_EQ(ring.right()[2], 0.3f) << "one channel plays on both";
    EXPECT_DOUBLE_EQ(ring.positions()[2], 2.0 + 2.0 / 44100);
    EXPECT_EQ(ring.write(audio(1, 0, 10, 1)), 0) << "another epoch";
    // Three of the 1000 frames are taken by the mono block, so 997 of the 2000 fit. The refused
    // block of epoch 1 took no space.
    EXPECT_EQ(ring.write(audio(0, 0, 2000, 1)), 997) << "what does not fit is dropped";
    EXPECT_EQ(ring.indices().write, 1000);
}

TEST(ChipRingTest, FlushKeepsAShortTailToFade)
{
    // At most 220 frames, about 5 ms at 44100 Hz, survive a flush; a shorter rest is kept whole.
    // The fade length stays at 1 when nothing is buffered, so it is never zero as a divisor.
    const struct {
        qint64 buffered, kept, fadeLength;
    } cases[] = {{100, 100, 100}, {5000, 220, 220}, {0, 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.buffered);
        ChipRing ring(16384, 2);
        if (c.buffered > 0)
            ring.write(audio(0, 0, int(c.buffered), 1));
        const ChipRing::Indices at = ring.flush(4);
        EXPECT_EQ(at.write - at.read, c.kept);
        EXPECT_EQ(at.fadeFrom, at.read);
        EXPECT_EQ(at.fadeLength, c.fadeLength);
        EXPECT_EQ(at.epoch, 4u);
        EXPECT_EQ(at.flushes, 1);
        EXPECT_EQ(ring.write(audio(0, 0, 5, 1)), 0) << "the old epoch is shut out";
    }
}

class ChipOutputTest : public ::testing::Test
{
protected:
    // Streams around a helper that only waits; the tests fill the rings themselves.
    std::shared_ptr<ChipStream> makeStream()
    {
        return std::make_shared<ChipStream>(test::startFakeChipHelper({"idle"}));
    }

    std::vector<std::vector<float>> pull(qint64 frames) { return m_pulled.pull(frames); }

    // Declared before the two references, which are bound to its members. The device is an atomic
    // pointer that has to be loaded at each use, because the device is made only once something
    // plays.
    test::PulledChipOutput m_pulled;
    ChipOutput &m_output = m_pulled.output;
    std::atomic<PullAudioStream *> &m_device = m_pulled.device;
};

TEST_F(ChipOutputTest, PlaysWhatIsBufferedThenSilence)
{
    const struct {
        int buffered;
        qint64 readAfter;
    } cases[] = {{0, 0}, {100, 100}, {600, 512}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.buffered);
        const auto stream = makeStream();
        if (c.buffered > 0)
            stream->ring().write(audio(0, 3.0, c.buffered, 0.5f));
        m_output.play(stream, [] { ADD_FAILURE() << "no failure expected"; });
        const auto out = pull(512);
        ASSERT_EQ(out[0].size(), 512u);
        for (int i = 0; i < 512; ++i) {
            const bool played = i < c.buffered;
            ASSERT_EQ(out[0][size_t(i)], played ? 0.5f : 0.0f) << i;
            ASSERT_EQ(out[1][size_t(i)], played ? -0.5f : 0.0f) << i;
        }
        // The read index moves only over frames that were there: 100 buffered frames leave it at
        // 100 although 512 were asked for, and 600 leave 88 unread.
        EXPECT_EQ(stream->ring().indices().read, c.readAfter);
        // The position is that of the last frame played, so 100 frames from 3.0 s end at 3.0 + 99
        // / 44100. A stream that has played nothing has no position.
        const auto position = stream->sharedCopy().position;
        if (c.buffered == 0)
            EXPECT_EQ(position, std::nullopt);
        else
            EXPECT_DOUBLE_EQ(position.value(), 3.0 + double(c.readAfter - 1) / 44100);
    }
}

TEST_F(ChipOutputTest, FadesWhatAJumpLeftBehindForOneCall)
{
    const auto stream = makeStream();
    stream->ring().write(audio(0, 0, 1000, 1.0f));
    m_output.play(stream, nullptr);
    pull(100);
    // The read index stays at 100 and the write index comes back to 320, so 220 old frames remain
    // to fade and the new block follows directly behind them.
    stream->ring().flush(1);
    stream->ring().write(audio(1, 9.0, 1000, 0.5f));

    auto out = pull(512);
    // The gain falls from 219/220 to 0 over the 220 old frames. The other 292 frames of this call
    // already belong to the new block but are passed over in silence, so the new audio starts with
    // the next call.
    for (int i = 0; i < 512; ++i) {
        const float gain = i < 220 ? float(220 - i - 1) / 220.0f : 0.0f;
        ASSERT_FLOAT_EQ(out[0][size_t(i)], gain) << i;
        ASSERT_FLOAT_EQ(out[1][size_t(i)], -gain) << i;
    }
    EXPECT_EQ(stream->ring().indices().fadeFrom, std::nullopt);
    EXPECT_EQ(stream->ring().indices().read, 100 + 512);
    out = pull(512);
    EXPECT_EQ(out[0], std::vector<float>(512, 0.5f)) << "the new audio at full gain";
    // The second call plays frames 292 to 803 of the new block, so its last position is 9.0 + 803
    // / 44100.
    EXPECT_DOUBLE_EQ(stream->sharedCopy().position.value(), 9.0 + (512 - 220 + 511) / 44100.0);
}

TEST_F(ChipOutputTest, KeepsReplacedStreamsUntilTheCallbackLookedAgain)
{
    auto first = makeStream();
    const std::weak_ptr<ChipStream> firstAlive = first;
    m_output.play(first, nullptr);
    pull(512);
    EXPECT_EQ(m_output.generation(), 1u);
    m_output.play(first, nullptr);
    EXPECT_EQ(m_output.generation(), 2u);
    EXPECT_EQ(m_output.retiredCount(), 0u) << "the same stream is not retired";

    const auto second = makeStream();
    m_output.play(second, nullptr);
    // Drops this test's own reference, so that only the output can keep the stream alive from here
    // on.
    first.reset();
    m_output.collectRetired();
    EXPECT_FALSE(firstAlive.expired()) << "the callback may still use it";
    // One more callback has to run after the replacement before the old stream may go. The
    // callback itself frees nothing; the stream is released by the collectRetired call that
    // follows.
    pull(512);
    m_output.collectRetired();
    EXPECT_TRUE(firstAlive.expired());

    // Stopping a stream that is not current changes nothing.
    bool failed = false;
    m_output.play(second, [&failed] { failed = true; });
    const quint64 generation = m_output.generation();
    m_output.stop(makeStream());
    EXPECT_EQ(m_output.generation(), generation);
    EXPECT_EQ(m_output.currentStream(), second);
    // Set before the device is lost, because the loss makes the output open it again and that
    // attempt has to fail.
    m_device.load()->failNextOpen(QStringLiteral("gone"));
    m_device.load()->loseDevice();
    EXPECT_TRUE(test::waitUntil([&failed] { return failed; })) << "onFailure was kept";
}

TEST_F(ChipOutputTest, StopsTheDeviceAfterTenIdleSeconds)
{
    const auto first = makeStream();
    m_output.play(first, nullptr);
    pull(16);
    m_output.stop(first);
    EXPECT_EQ(m_output.currentStream(), nullptr);
    // Second 5 of the clock. The second stop starts the ten seconds anew, so the device may stop
    // at second 15 but not at second 10.
    m_pulled.clock.advance(std::chrono::seconds(5));
    const auto second = makeStream();
    m_output.play(second, nullptr);
    m_output.stop(second);
    m_pulled.clock.advance(std::chrono::seconds(5));
    // Lets the worker finish what the clock set off; otherwise the device could still look running
    // only because its stop was not done yet.
    m_output.waitForWork();
    EXPECT_TRUE(m_output.isRunning()) << "a stop less than ten seconds ago";
    m_pulled.clock.advance(std::chrono::seconds(5));
    EXPECT_TRUE(test::waitUntil([this] { return !m_output.isRunning(); }));
    EXPECT_TRUE(test::waitUntil([this] { return m_output.retiredCount() == 0; }))
        << "nothing renders, so nothing is kept";

    m_output.play(second, nullptr);
    pull(16);
    EXPECT_EQ(m_pulled.devicesMade.load(), 1) << "the device is kept and started again";
}

TEST_F(ChipOutputTest, ReportsOnlyFailuresOfTheCurrentStream)
{
    // The first open fails while the stream is still current: reported.
    m_pulled.failFirstOpen = QStringLiteral("no device");
    int failures = 0;
    const auto stream = makeStream();
    m_output.play(stream, [&failures] { ++failures; });
    EXPECT_TRUE(test::waitUntil([&failures] { return failures == 1; }));

    // The device is lost; reopening works: playing goes on.
    m_pulled.failFirstOpen.clear();
    m_output.play(stream, [&failures] { ++failures; });
    pull(16);
    m_device.load()->loseDevice();
    m_output.waitForWork();
    stream->ring().write(audio(0, 0, 64, 0.25f));
    EXPECT_EQ(pull(64)[0], std::vector<float>(64, 0.25f));
    EXPECT_EQ(failures, 1);

    // A failure for a stream that was replaced meanwhile is dropped.
    m_device.load()->failNextOpen(QStringLiteral("gone"));
    m_device.load()->loseDevice();
    // The failed reopening is over before the stream is replaced, so its report belongs to the old
    // stream and comes too late.
    m_output.waitForWork();
    bool replacedFailed = false;
    m_output.play(makeStream(), [&replacedFailed] { replacedFailed = true; });
    m_output.waitForWork();
    // Gives a report still waiting in the event queue its chance to arrive. Without this the
    // unchanged counts would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(replacedFailed) << "the new stream plays";
    EXPECT_TRUE(m_output.isRunning());
}

// A device whose open needs the GUI thread (a sound server answering through the event loop): it
// waits for an answer the GUI thread gives, at most kEventWaitMs.
class GuiAnsweredStream final : public AudioStream
{
public:
    // Shared with the test, since the device is destroyed by the worker at a time the test does
    // not control. The flags are atomic because both threads use them.
    struct Seen {
        std::atomic<bool> opening{false};
        std::atomic<bool> answered{false};
        std::atomic<bool> timedOut{false};
        std::atomic<bool> closed{false};
    };

    explicit GuiAnsweredStream(std::shared_ptr<Seen> seen) : m_seen(std::move(seen)) {}
    // Marks the end of the object, not a call of close(), so the flag shows that the output really
    // let go of the device.
    ~GuiAnsweredStream() override { m_seen->closed = true; }

    bool open(const AudioStreamConfig &config, AudioRenderCallback, QString *) override
    {
        m_seen->opening = true;
        const auto cap =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kEventWaitMs);
        // Without the time limit an output that waited for its worker would hang here forever, as
        // the answer needs the GUI thread. With it, the mistake shows as `timedOut`.
        while (!m_seen->answered) {
            if (std::chrono::steady_clock::now() > cap) {
                m_seen->timedOut = true;
                return false;
            }
            QThread::yieldCurrentThread();
        }
        m_config = config;
        m_open = true;
        return true;
    }
    // Assigns and returns in one step: the device runs only if it was opened.
    bool start(QString *) override { return m_running = m_open; }
    void stop() override { m_running = false; }
    void close() override { m_open = m_running = false; }
    bool isOpen() const override { return m_open; }
    bool isRunning() const override { return m_running; }
    AudioStreamConfig config() const override { return m_config; }
    double deviceSampleRate() const override { return m_config.sampleRate; }
    qint64 latencyFrames() const override { return 0; }

private:
    std::shared_ptr<Seen> m_seen;
    AudioStreamConfig m_config;
    bool m_open = false;
    bool m_running = false;
};

TEST(ChipOutputEndTest, EndsWithoutWaitingForItsWorker)
{
    const auto seen = std::make_shared<GuiAnsweredStream::Seen>();
    ManualClock clock;
    auto output = std::make_unique<ChipOutput>(
        [seen] { return std::unique_ptr<AudioStream>(new GuiAnsweredStream(seen)); }, clock);
    output->play(std::make_shared<ChipStream>(test::startFakeChipHelper({"idle"})), nullptr);
    ASSERT_TRUE(test::waitUntil([&seen] { return seen->opening.load(); }));

    // The worker waits for the GUI thread; the output's end must not wait for the worker.
    QTimer::singleShot(0, QCoreApplication::instance(), [seen] { seen->answered = true; });
    // The timer above can fire only when the event loop runs again, which is after this call. If
    // the destructor joined the worker, the answer could not come and the open would time out.
    output.reset();
    EXPECT_TRUE(test::waitUntil([&seen] { return seen->closed.load(); }))
        << "the worker closes the device once its open was answered";
    EXPECT_FALSE(seen->timedOut) << "the GUI thread stayed free while the output ended";
    EXPECT_TRUE(test::waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }))
        << "the worker thread is joined off the GUI thread, counted for a quit";
}

TEST_F(ChipOutputTest, RenderingAllocatesNothing)
{
    const auto stream = makeStream();
    m_output.play(stream, nullptr);
    // Gets the device made and the first callback done, so their allocations stay out of the
    // counts.
    pull(512);
    const auto countPull = [this] {
        const test::AllocationCounter counter;
        // Goes to the device directly, because the fixture's pull returns new vectors and would be
        // counted too.
        m_device.load()->pull(2048);
        return counter.count();
    };
    // With no stream the callback gives only silence, which serves as the baseline for the driver.
    m_output.stop(stream);
    const std::int64_t silent = countPull();
    m_output.play(stream, nullptr);
    stream->ring().write(audio(0, 0, 4096, 0.5f));
    // The flush between the writes sends the measured call through the fade and on into the new
    // epoch. Filling the ring happens before the counter exists.
    stream->ring().flush(1);
    stream->ring().write(audio(1, 0, 4096, 0.5f));
    EXPECT_EQ(countPull(), silent) << "the same as the driver's own allocations";
}

} // namespace
} // namespace quillo
