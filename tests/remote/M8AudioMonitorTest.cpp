/*
 * Runs the audio monitor without sound hardware or real time: device listings, the default output
 * and the streams come from callbacks of a rig, and a manual clock fires what is due when a test
 * advances it. A test changes the rig's devices, tells the monitor through a change event, a poll
 * or a lost stream, then advances the clock past the 0.1 s debounce and reads the status. Audio
 * moves by pushing a sine into the open capture stream and pulling from the open output stream,
 * which also advances the clock. The drift tests at the end repeat this for ten simulated minutes
 * with an input slightly too fast or too slow.
 */
#include "remote/M8AudioMonitor.h"

#include "core/Clock.h"
#include "support/AllocationCounter.h"
#include "support/HeldAudioProbe.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <mutex>

namespace quillo {
namespace {

using namespace std::chrono_literals;
using Kind = M8AudioStatus::Kind;

const QString speakers = QStringLiteral("Built-in Audio");
const QString m8 = QStringLiteral("M8");

// The name doubles as the UID, which is why an aggregate can hold the M8 by listing `m8` among its
// sub-device UIDs.
M8AudioDevice device(std::uint32_t id, const QString &name, int inputs)
{
    M8AudioDevice made;
    made.id = id;
    made.uid = name;
    made.name = name;
    made.inputChannels = inputs;
    return made;
}

// A monitor on fake devices and pull streams, timed by a manual clock.
class AudioRig
{
public:
    // The input is a 441 Hz sine at half scale: a whole cycle every 100 frames at 44.1 kHz.
    static constexpr qint64 kCycleFrames = 100;
    static const std::array<float, kCycleFrames> &cycle()
    {
        // Filled once, on the first call, so that long runs compute no sine per frame. Frame 25 is
        // a quarter of the cycle and holds the peak, 0.5.
        static const std::array<float, kCycleFrames> wave = [] {
            std::array<float, kCycleFrames> samples{};
            for (qint64 i = 0; i < kCycleFrames; ++i)
                samples[static_cast<size_t>(i)] = 0.5f * std::sin(i * 2 * M_PI * 441 / 44100.0);
            return samples;
        }();
        return wave;
    }

    explicit AudioRig(bool pollDevices = false) : monitor(operations(pollDevices))
    {
        monitor.onStatus = [this](const M8AudioStatus &status) { statuses.push_back(status.kind); };
        monitor.onLatency = [this](std::optional<double> value) { latencies.push_back(value); };
    }

    M8AudioMonitor::Operations operations(bool pollDevices)
    {
        M8AudioMonitor::Operations ops;
        // These callbacks capture the rig and read its fields at the time of the call, so a change
        // made by a test shows in the monitor's next listing.
        ops.devices = [this] {
            // Asked before the lock is taken: a call that hangs or throws here does not keep
            // setDevices() waiting, and a throw reaches the monitor in place of the fake list.
            if (listsTheSystem)
                listAudioDevices();
            const std::lock_guard lock(mutex);
            return devices;
        };
        ops.defaultOutput = [this] {
            const std::lock_guard lock(mutex);
            return defaultOutput;
        };
        ops.streams = [this] {
            auto stream = std::make_unique<PullAudioStream>();
            // The exchange clears the text, so one stream fails to open and those made after it
            // open normally.
            if (!failOpen.isEmpty())
                stream->failNextOpen(std::exchange(failOpen, QString()));
            // The monitor gets the ownership. The rig keeps a QPointer, which turns null when the
            // stream is deleted, so old entries can stay in `made`.
            made.emplace_back(stream.get());
            return std::unique_ptr<AudioStream>(std::move(stream));
        };
        ops.clock = &clock;
        ops.pollDevices = pollDevices;
        return ops;
    }

    void setDevices(std::vector<M8AudioDevice> list, const QString &output)
    {
        // The callbacks take the same lock, so a listing on another thread never reads a list or
        // name that is half replaced. Nothing here tells the monitor of the change; the test has
        // to do that, or wait for a poll.
        const std::lock_guard lock(mutex);
        devices = std::move(list);
        defaultOutput = output;
    }

    // The newest open streams of each kind.
    PullAudioStream *input() const { return newest(true); }
    PullAudioStream *output() const { return newest(false); }

    // Searches from the back, as restarts append new streams, and skips those deleted or closed.
    // An output stream is one with an empty capture device, so the comparison picks inputs for
    // true and outputs for false. Null means that no such stream is open.
    PullAudioStream *newest(bool capture) const
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (*it && (*it)->isOpen() && (*it)->captureDevice().isEmpty() != capture)
                return *it;
        return nullptr;
    }

    int openStreams() const
    {
        return static_cast<int>(std::count_if(made.cbegin(), made.cend(),
                                              [](const auto &s) { return s && s->isOpen(); }));
    }

    // Moves `frames` through both sides in blocks of the output's size: the input gets `rate`
    // frames per output frame. The clock moves 0.1 s per 4410 output frames.
    void play(qint64 frames, double rate = 1.0)
    {
        std::vector<float> left(4096), right(4096), outLeft(4096), outRight(4096);
        for (qint64 done = 0; done < frames;) {
            // Looked up again for each block, because advancing the clock below can make the
            // monitor replace its streams. If one is gone, play() ends early and the clock stands
            // still for the frames left.
            PullAudioStream *in = input();
            PullAudioStream *out = output();
            if (!in || !out)
                return;
            // Whole blocks are moved, so a call can overshoot: 4410 frames in blocks of 64 become
            // 69 blocks, or 4416 frames. Both the block and the input's share of it must fit the
            // 4096 samples of the buffers.
            const int block = out->config().blockFrames;
            // The fraction of a frame is carried to the next block instead of being lost. At a
            // rate of 1.005, blocks of 64 owe 64.32 frames each: three pushes of 64 frames, then
            // one of 65.
            owed += block * rate;
            const auto count = static_cast<qint64>(owed);
            owed -= static_cast<double>(count);
            // Plain pointers: the loop runs for every simulated frame.
            const float *wave = cycle().data();
            float *l = left.data();
            float *r = right.data();
            for (qint64 i = 0; i < count; ++i, ++phase) {
                l[i] = wave[phase % kCycleFrames];
                // The right channel is the left one inverted, so the two differ at each sample
                // that is not zero.
                r[i] = -l[i];
            }
            const float *inChannels[] = {left.data(), right.data()};
            in->push(inChannels, count);
            float *outChannels[] = {outLeft.data(), outRight.data()};
            out->pullInto(outChannels, block);
            // Keeps the left channel of the latest block alone; the peak checks look at nothing
            // earlier.
            lastOutput.assign(outLeft.begin(), outLeft.begin() + block);
            done += block;
            sinceTick += block;
            // What exceeds 4410 frames stays in `sinceTick`, so the overshoot of whole blocks does
            // not make the clock fall behind the audio. Work of the monitor that is due runs
            // inside advance().
            while (sinceTick >= 4410) {
                sinceTick -= 4410;
                clock.advance(100ms);
            }
        }
    }

    std::mutex mutex;
    std::vector<M8AudioDevice> devices{device(0, speakers, 2), device(1, m8, 2)};
    QString defaultOutput = speakers;
    QString failOpen;
    bool listsTheSystem = false; // listings also ask the audio system
    std::vector<QPointer<PullAudioStream>> made;
    ManualClock clock;
    std::vector<Kind> statuses;
    std::vector<std::optional<double>> latencies;
    std::vector<float> lastOutput;

    // Fed for 0.2 s, then starved for 0.1 s: one underrun.
    void starveOnce()
    {
        play(4410 * 2);
        // The input is still called, with 0 frames, while the output pulls more than 4410. That is
        // far beyond the 236 frames the ring aims for at the first buffer size, so it runs dry.
        play(4410, 0.0);
    }

    // These three carry over between play() calls: the fraction of an input frame still due, the
    // position in the sine, so that the wave has no jump at a call's start, and the output frames
    // since the clock last moved.
    double owed = 0;
    qint64 phase = 0;
    qint64 sinceTick = 0;
    // Declared last, so the clock and the fields its callbacks use are constructed before it and
    // destroyed after it.
    M8AudioMonitor monitor;
};

TEST(M8AudioMonitorTest, StartAttemptsEndInTheRightStatus)
{
    struct Case {
        const char *name;
        std::vector<M8AudioDevice> devices;
        QString output;
        QString failOpen;
        std::vector<Kind> statuses;
        int ioStarts;
    };
    M8AudioDevice aggregate = device(7, QStringLiteral("Combined"), 0);
    aggregate.isUSB = false;
    aggregate.subDeviceUIDs = {m8};
    // `ioStarts` counts the attempts that got as far as the streams. A missing M8 or an M8 as
    // output ends before that with 0, while a stream that fails to open has counted 1. A default
    // output that is not in the list does not stop the start.
    const Case cases[] = {
        {"plays",
         {device(0, speakers, 2), device(1, m8, 2)},
         speakers,
         {},
         {Kind::starting, Kind::playing},
         1},
        {"no M8",
         {device(0, speakers, 2), device(1, QStringLiteral("Monitor of M8"), 2)},
         speakers,
         {},
         {Kind::deviceNotFound},
         0},
        {"M8 is the output",
         {device(0, speakers, 2), device(1, m8, 2)},
         m8,
         {},
         {Kind::outputIsM8},
         0},
        {"aggregate holds the M8",
         {device(1, m8, 2), aggregate},
         aggregate.name,
         {},
         {Kind::outputIsM8},
         0},
        {"output not listed",
         {device(1, m8, 2)},
         QStringLiteral("elsewhere"),
         {},
         {Kind::starting, Kind::playing},
         1},
        {"stream fails",
         {device(0, speakers, 2), device(1, m8, 2)},
         speakers,
         QStringLiteral("no"),
         {Kind::starting, Kind::failed},
         1},
    };
    for (const Case &c : cases) {
        AudioRig rig;
        rig.setDevices(c.devices, c.output);
        rig.failOpen = c.failOpen;
        // No UID here holds this serial, so the M8 is found by its name in each case.
        rig.monitor.start(QStringLiteral("1234"));
        EXPECT_EQ(rig.statuses, c.statuses) << c.name;
        EXPECT_EQ(rig.monitor.ioStarts(), c.ioStarts) << c.name;
        const bool playing = c.statuses.back() == Kind::playing;
        // A start leaves either both streams open or none, also where a stream failed to open.
        EXPECT_EQ(rig.openStreams(), playing ? 2 : 0) << c.name;
        EXPECT_EQ(rig.monitor.running().has_value(), playing) << c.name;
        if (c.statuses.back() == Kind::failed) {
            // The stream's own text, "no", is not what the status carries.
            EXPECT_EQ(rig.monitor.status().failureText, QStringLiteral("M8 AUDIO COULD NOT START"));
        }
    }
}

TEST(M8AudioMonitorTest, PlaysTheCapturedAudioOnceTheRingIsPrimed)
{
    AudioRig rig;
    rig.monitor.start(std::nullopt);
    ASSERT_EQ(rig.monitor.status().kind, Kind::playing);
    EXPECT_EQ(rig.input()->captureDevice(), m8);
    EXPECT_EQ(rig.input()->config().sampleRate, 44100.0);
    EXPECT_EQ(rig.input()->config().blockFrames, 64);
    // With both blocks at 64 frames the target is 236, about 5.4 ms at 44.1 kHz.
    EXPECT_EQ(rig.monitor.ring().target(), 64 + 64 + 44 + 64);

    rig.play(44100);
    float peak = 0;
    // The last block is enough to see the peak: the absolute sine peaks every 50 frames and a
    // block has 64.
    for (const float v : rig.lastOutput)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5f, 0.05f);
    EXPECT_EQ(rig.monitor.ring().underruns(), 0);

    // The volume glides to a new value, and one that is not finite counts as 0.
    rig.monitor.setVolume(std::nan(""));
    // 8192 frames are 128 blocks, time enough for the glide. The comparison below is exact, so the
    // glide has to end on 0 and not merely near it.
    rig.play(8192);
    peak = 0;
    for (const float v : rig.lastOutput)
        peak = std::max(peak, std::fabs(v));
    EXPECT_EQ(peak, 0.0f);
}

TEST(M8AudioMonitorTest, VolumeIsClampedAndNotFiniteCountsAsZero)
{
    struct Case {
        double given;
        float stored;
    };
    // Infinity gives 0 and not the upper limit, unlike 1.7. NaN needs a check of its own, since
    // comparisons with it are false and a plain clamp would let it through.
    const Case cases[] = {{0.5, 0.5f},          {-0.2, 0.0f},     {1.7, 1.0f},
                          {std::nan(""), 0.0f}, {INFINITY, 0.0f}, {-INFINITY, 0.0f}};
    for (const Case &c : cases) {
        AudioRig rig;
        // The volume can be set before any start.
        rig.monitor.setVolume(c.given);
        EXPECT_EQ(rig.monitor.volume(), c.stored) << c.given;
        EXPECT_EQ(M8AudioMonitor::clampedVolume(c.given), c.stored) << c.given;
    }
}

TEST(M8AudioMonitorTest, RestartsFollowDeviceChangesAfterOneDebounce)
{
    AudioRig rig;
    rig.setDevices({device(0, speakers, 2), device(1, m8, 2)}, m8);
    rig.monitor.start(std::nullopt);
    ASSERT_EQ(rig.monitor.status().kind, Kind::outputIsM8);

    // The default output moves to the speakers: one restart 0.1 s later plays.
    rig.setDevices({device(0, speakers, 2), device(1, m8, 2)}, speakers);
    // Two notices within the debounce lead to one restart. It is still outstanding after 99 ms and
    // runs at 100 ms. `ioStarts` is then 1, because the first start ended before it reached the
    // streams.
    rig.monitor.devicesChanged();
    rig.monitor.devicesChanged();
    rig.clock.advance(99ms);
    EXPECT_EQ(rig.monitor.status().kind, Kind::outputIsM8);
    rig.clock.advance(1ms);
    EXPECT_EQ(rig.monitor.status().kind, Kind::playing);
    EXPECT_EQ(rig.monitor.ioStarts(), 1);

    // Another device comes without becoming the output: nothing restarts.
    rig.setDevices({device(0, speakers, 2), device(1, m8, 2), device(2, QStringLiteral("USB"), 2)},
                   speakers);
    // The debounce runs out here too, but the M8 and the output are those already in use, so the
    // running streams stay.
    rig.monitor.devicesChanged();
    rig.clock.advance(100ms);
    EXPECT_EQ(rig.monitor.ioStarts(), 1);

    // A new default output restarts the I/O on it.
    rig.setDevices({device(0, speakers, 2), device(1, m8, 2), device(2, QStringLiteral("USB"), 2)},
                   QStringLiteral("USB"));
    rig.monitor.devicesChanged();
    rig.clock.advance(100ms);
    EXPECT_EQ(rig.monitor.ioStarts(), 2);
    EXPECT_EQ(rig.monitor.running()->output, QStringLiteral("USB"));

    // The M8 goes: not found, still listening; back again: playing.
    rig.setDevices({device(0, speakers, 2)}, speakers);
    rig.monitor.devicesChanged();
    rig.clock.advance(100ms);
    EXPECT_EQ(rig.monitor.status().kind, Kind::deviceNotFound);
    EXPECT_EQ(rig.openStreams(), 0);
    // The M8 comes back under another id, 3 instead of 1, and is found all the same.
    rig.setDevices({device(0, speakers, 2), device(3, m8, 2)}, speakers);
    rig.monitor.devicesChanged();
    rig.clock.advance(100ms);
    EXPECT_EQ(rig.monitor.status().kind, Kind::playing);

    // The user makes the M8 the output while playing.
    rig.setDevices({device(0, speakers, 2), device(3, m8, 2)}, m8);
    rig.monitor.devicesChanged();
    rig.clock.advance(100ms);
    EXPECT_EQ(rig.monitor.status().kind, Kind::outputIsM8);
    EXPECT_EQ(rig.openStreams(), 0);
}

TEST(M8AudioMonitorTest, LostStreamForcesOneRestartAmongOtherEvents)
{
    AudioRig rig;
    rig.monitor.start(std::nullopt);
    ASSERT_EQ(rig.monitor.ioStarts(), 1);
    rig.monitor.devicesChanged();
    // The loss falls between two ordinary notices. Its demand for a restart has to survive the
    // later one: on the devices alone nothing changed and the dead stream would stay.
    rig.output()->loseDevice();
    rig.monitor.devicesChanged();
    rig.clock.advance(100ms);
    EXPECT_EQ(rig.monitor.ioStarts(), 2) << "forced: same devices, still restarted";
    EXPECT_EQ(rig.monitor.status().kind, Kind::playing);
    rig.clock.advance(1s);
    EXPECT_EQ(rig.monitor.ioStarts(), 2);

    // A sound event reaches the monitor through the shared event.
    rig.setDevices({device(0, speakers, 2)}, speakers);
    // This rig does not poll, so the posted event is the monitor's one source of the news. It
    // arrives through the event loop, hence the wait before the clock moves.
    AudioConfigurationEvents::shared().post();
    ASSERT_TRUE(test::waitUntil([&] { return rig.monitor.restartPending(); }));
    rig.clock.advance(100ms);
    EXPECT_EQ(rig.monitor.status().kind, Kind::deviceNotFound);
}

TEST(M8AudioMonitorTest, PollNoticesChangedDevicesEverySecond)
{
    AudioRig rig(true);
    rig.monitor.start(std::nullopt);
    ASSERT_EQ(rig.monitor.status().kind, Kind::playing);
    // The first poll only looks.
    rig.clock.advance(1s);
    // The poll finishes outside the manual clock. Two pending timers show that it has armed the
    // next one beside the playing monitor's tick; changing the devices sooner could let the first
    // poll see the new list.
    ASSERT_TRUE(test::waitUntil([&] { return rig.clock.pendingCount() >= 2; }));
    rig.setDevices({device(0, speakers, 2)}, speakers);
    rig.clock.advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return rig.monitor.restartPending(); }));
    rig.clock.advance(100ms);
    EXPECT_EQ(rig.monitor.status().kind, Kind::deviceNotFound);

    rig.monitor.stop();
    // The clock is empty after a stop, so nothing can call back into a stopped monitor.
    EXPECT_EQ(rig.clock.pendingCount(), 0u) << "no poll, tick or restart left";
}

TEST(M8AudioMonitorTest, AnM8BackAfterARestartThatMissedItIsNoticedByThePoll)
{
    AudioRig rig(true);
    rig.monitor.start(std::nullopt);
    rig.clock.advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return rig.clock.pendingCount() >= 2; }));
    // The M8 goes and a lost stream restarts the monitor before any poll sees it gone.
    rig.setDevices({device(0, speakers, 2)}, speakers);
    // The restart takes its own listing, without the M8, while the last poll's listing still has
    // it. A poll that compared with its predecessor alone would find the returned M8 unchanged and
    // leave the status at deviceNotFound.
    rig.output()->loseDevice();
    rig.clock.advance(100ms);
    ASSERT_EQ(rig.monitor.status().kind, Kind::deviceNotFound);
    // Back as the last poll saw it: the next poll still restarts.
    rig.setDevices({device(0, speakers, 2), device(1, m8, 2)}, speakers);
    rig.clock.advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return rig.monitor.restartPending(); }));
    rig.clock.advance(100ms);
    EXPECT_EQ(rig.monitor.status().kind, Kind::playing);
}

TEST(M8AudioMonitorTest, StartWhileWantedKeepsWhatAFreshStartResets)
{
    AudioRig rig;
    rig.monitor.start(std::nullopt);
    // Two underruns within 10 s grow the buffers to 128 frames; a lone one 11 s later only
    // raises the target.
    while (rig.monitor.control().steps.index == 0 && rig.monitor.ring().underruns() < 10)
        rig.starveOnce();
    // 110 times 0.1 s is 11 s, which puts the next underrun outside the 10 s window of the earlier
    // ones.
    rig.play(4410 * 110);
    rig.starveOnce();
    ASSERT_GE(rig.monitor.control().steps.index, 1);
    const int index = rig.monitor.control().steps.index;
    const int target = rig.monitor.ring().target();
    // The base follows from the timings of the two streams. What the target has above it was added
    // after underruns, and that part has to outlive the restart.
    const int base =
        M8AudioTiming::ringBaseTarget(rig.monitor.timings()->input, rig.monitor.timings()->output);
    ASSERT_GT(target, base);

    // No stop() came before, so this start replaces the streams but keeps the buffer step, the
    // extra target and the earlier underruns. The target is computed anew from the new streams'
    // base, with a cap of 11025 frames, a quarter of a second at 44.1 kHz.
    rig.monitor.start(std::nullopt);
    EXPECT_EQ(rig.monitor.control().steps.index, index);
    EXPECT_EQ(rig.monitor.extraTarget(), target - base);
    EXPECT_GT(rig.monitor.earlierUnderruns(), 0);
    const int newBase =
        M8AudioTiming::ringBaseTarget(rig.monitor.timings()->input, rig.monitor.timings()->output);
    EXPECT_EQ(rig.monitor.ring().target(), std::min(11025, newBase + target - base));
    EXPECT_EQ(rig.input()->config().blockFrames, M8AudioSteps::sizes[size_t(index)]);

    // stop() ends the wish to play, so the next start begins again at 64 frames with no extra
    // target.
    rig.monitor.stop();
    rig.monitor.start(std::nullopt);
    EXPECT_EQ(rig.monitor.control().steps.index, 0);
    EXPECT_EQ(rig.monitor.extraTarget(), 0);
    EXPECT_EQ(rig.monitor.earlierUnderruns(), 0);
    EXPECT_EQ(rig.input()->config().blockFrames, 64);
}

TEST(M8AudioMonitorTest, UnderrunsGrowTheBuffersAndRaiseTheTarget)
{
    AudioRig rig;
    rig.monitor.start(std::nullopt);
    rig.play(4410 * 5);
    ASSERT_EQ(rig.monitor.ring().underruns(), 0);
    const int before = rig.monitor.ring().target();
    rig.starveOnce();
    EXPECT_EQ(rig.monitor.ring().underruns(), 1);
    EXPECT_EQ(rig.monitor.control().steps.index, 0) << "a single underrun";
    // The second underrun within 10 s moves both streams to the next size. This happens while
    // play() advances the clock, so the new streams can be checked at once.
    rig.starveOnce();
    EXPECT_EQ(rig.input()->config().blockFrames, 128);
    EXPECT_EQ(rig.output()->config().blockFrames, 128);
    EXPECT_EQ(rig.openStreams(), 2);
    // The target for blocks of 128 is 428 frames; it may be higher by what the underruns added.
    EXPECT_GE(rig.monitor.ring().target(), 128 + 128 + 44 + 128);
    EXPECT_GT(rig.monitor.ring().target(), before);
    // Two more seconds of steady input neither grow the buffers again nor shrink them.
    rig.play(4410 * 20);
    EXPECT_EQ(rig.monitor.status().kind, Kind::playing);
    EXPECT_EQ(rig.monitor.control().steps.index, 1);
}

// Buffers that do not grow in an action that gave up on the audio system: the restart that
// follows, a later event, is part of that action and does not ask the audio system again.
TEST(M8AudioMonitorTest, ARestartGoesOnInTheActionThatAskedForIt)
{
    AudioRig rig;
    rig.monitor.start(std::nullopt);
    rig.play(4410 * 5);
    const int leftBefore = audioCallsLeftBehind();
    {
        test::HeldAudioProbe probe;
        // The held probe makes this listing give up, which marks the current action as one that
        // has stopped asking the audio system.
        EXPECT_THROW(listAudioDevices(), AudioSystemNotAnsweringError);
    }
    // The larger buffers need new streams, and the first of these fails to open. That leaves a
    // restart pending instead of a completed change of size.
    rig.failOpen = QStringLiteral("no device");
    rig.starveOnce();
    rig.starveOnce();
    ASSERT_TRUE(rig.monitor.restartPending()) << "the buffers grew";
    // Posted events end the current action, so the restart below runs in a later event and has to
    // carry the earlier result with it. The wait then lets the stuck call return, so that it
    // cannot be the reason for the failure.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(test::waitUntil([&] { return audioCallsLeftBehind() <= leftBefore; }));

    const int waitsBefore = audioCallsGivenUp();
    // A second held probe would catch any new question to the audio system. The restart has to
    // fail with the same message while the probe is not entered and no further wait is given up.
    test::HeldAudioProbe probe;
    rig.listsTheSystem = true;
    rig.clock.advance(100ms);
    EXPECT_EQ(rig.monitor.status(), (M8AudioStatus{Kind::failed, audioSystemNotAnswering()}));
    EXPECT_EQ(probe.entered(), 0) << "the restart asked the audio system";
    EXPECT_EQ(audioCallsGivenUp(), waitsBefore);
}

TEST(M8AudioMonitorTest, LatencyIsReportedOnChangesOfHalfAMillisecond)
{
    AudioRig rig;
    rig.monitor.start(std::nullopt);
    EXPECT_TRUE(rig.latencies.empty());
    // One step of 0.1 s brings the first value; the start itself reported none.
    rig.play(4410);
    ASSERT_EQ(rig.latencies.size(), 1u);
    ASSERT_TRUE(rig.latencies[0]);
    rig.play(4410 * 20);
    for (size_t i = 1; i < rig.latencies.size(); ++i)
        EXPECT_GE(std::abs(*rig.latencies[i] - *rig.latencies[i - 1]), 0.5);
    // latencyMS() holds the value last reported, so a change too small to report does not show
    // there either.
    EXPECT_EQ(rig.monitor.latencyMS(), rig.latencies.back());

    rig.monitor.stop();
    // The stop reports an empty value, which tells a listener to drop the old number. No tick may
    // report another one afterwards.
    EXPECT_EQ(rig.latencies.back(), std::nullopt);
    EXPECT_EQ(rig.monitor.status().kind, Kind::off);
    EXPECT_EQ(rig.clock.pendingCount(), 0u);
    const size_t reported = rig.latencies.size();
    rig.clock.advance(1s);
    EXPECT_EQ(rig.latencies.size(), reported);
}

TEST(M8AudioMonitorTest, TrayStopEndsTheAudioAndTheWatch)
{
    AudioRig rig(true);
    rig.monitor.start(std::nullopt);
    // The wish goes first: while it stands, a change of devices can schedule a restart, and
    // stopping the I/O alone would not last.
    rig.monitor.setWanted(false);
    rig.monitor.stopIO();
    EXPECT_EQ(rig.monitor.status().kind, Kind::off);
    EXPECT_EQ(rig.openStreams(), 0);
    EXPECT_EQ(rig.clock.pendingCount(), 0u);
    rig.monitor.devicesChanged();
    EXPECT_EQ(rig.clock.pendingCount(), 0u) << "not wanted: no restart";
}

TEST(M8AudioMonitorTest, AudioCallbacksAllocateNothing)
{
    AudioRig rig;
    rig.monitor.start(std::nullopt);
    // Gets allocations made once at the start out of the way before the count begins.
    rig.play(4410 * 3); // primed and ticking
    std::vector<float> left(512, 0.1f), right(512, 0.1f), outLeft(512), outRight(512);
    const float *in[] = {left.data(), right.data()};
    float *out[] = {outLeft.data(), outRight.data()};
    PullAudioStream *input = rig.input();
    PullAudioStream *output = rig.output();
    // Set just before the count, so the callbacks also run through the glide to the new volume.
    rig.monitor.setVolume(0.3);
    const test::AllocationCounter counter;
    for (int i = 0; i < 200; ++i) {
        // Pushes of 64, 65 and 66 frames against pulls of 64 make the fill level move, 199 frames
        // up over the loop. The clock stands still, so what is counted is the callbacks' work and
        // not the monitor's ticks.
        input->push(in, 64 + i % 3);
        output->pullInto(out, 64);
    }
    EXPECT_EQ(counter.count(), 0);
}

// Ten simulated minutes of an input running off the ring's rate.
struct DriftRun {
    // Input frames per output frame: 1.005 delivers half a percent too much.
    double inputRate;
    int underruns = 0;
    int overflows = 0;
    int resyncs = 0;
    // Counted from 1; -1 means the playback rate did not reach its bound.
    int firstPinnedTick = -1;
    int finalIndex = 0;
    double settledRate = 0; // the mean after settling
    int maxTarget = 0;
    int settledUnderruns = 0;
    int settledOverflows = 0;
    int settledResyncs = 0;
};

DriftRun driftFor(double inputRate)
{
    DriftRun run{inputRate};
    AudioRig rig;
    rig.monitor.start(std::nullopt);
    // The monitor corrects the rate by at most 0.1 % either way, so this is where it gets pinned
    // when the input is further off.
    const double bound = inputRate > 1 ? 1.001 : 0.999;
    int underruns = 0, overflows = 0, resyncs = 0;
    // 6000 steps of 0.1 s are the ten minutes.
    for (int tick = 0; tick < 6000; ++tick) {
        if (tick == 1200) { // settled after two minutes
            underruns = run.underruns;
            overflows = run.overflows;
            resyncs = run.resyncs;
        }
        const M8AudioRing &ring = rig.monitor.ring();
        // The ring counts afresh after a restart, and the monitor keeps the earlier underruns
        // apart, so the total needs both.
        const int earlier = rig.monitor.earlierUnderruns();
        rig.play(4410, inputRate);
        run.underruns = earlier + ring.underruns();
        run.overflows = ring.overflows();
        // The largest count seen is kept, so a ring that starts again at 0 does not lower the
        // result.
        run.resyncs = std::max(run.resyncs, ring.resyncs());
        run.maxTarget = std::max(run.maxTarget, ring.target());
        if (tick >= 1200)
            run.settledRate += rig.monitor.playbackRate();
        // The first hit alone is recorded; the tolerance absorbs rounding in the rate.
        if (run.firstPinnedTick < 0 && std::abs(rig.monitor.playbackRate() - bound) < 1e-9)
            run.firstPinnedTick = tick + 1;
    }
    run.finalIndex = rig.monitor.control().steps.index;
    // The sum covers the 4800 steps after settling, so the early search for the right rate does
    // not distort the mean.
    run.settledRate /= 6000 - 1200;
    run.settledUnderruns = run.underruns - underruns;
    run.settledOverflows = run.overflows - overflows;
    run.settledResyncs = run.resyncs - resyncs;
    return run;
}

TEST(M8AudioDriftTest, FastInputPinsTheRateAndResyncsWithoutOverflow)
{
    // Of the 0.5 % surplus the rate can absorb 0.1 %. The rest, about 18 frames per 0.1 s, piles
    // up in the ring until a resync drops it, which has to come before the ring overflows. The
    // rate should be pinned within 1 to 2 s.
    const DriftRun run = driftFor(1.005);
    EXPECT_GE(run.firstPinnedTick, 10);
    EXPECT_LE(run.firstPinnedTick, 20);
    EXPECT_EQ(run.overflows, 0);
    EXPECT_GT(run.settledResyncs, 10) << "periodic resyncs";
    EXPECT_EQ(run.underruns, 0);
}

TEST(M8AudioDriftTest, SlowInputStepsTheBuffersToTheLastSizeOnly)
{
    // Here about 18 frames per 0.1 s are missing, which no buffer size can make up for. Underruns
    // therefore go on after settling, while the step stays at the last index, 3, and the target
    // within half the ring.
    const DriftRun run = driftFor(0.995);
    EXPECT_GE(run.firstPinnedTick, 10);
    EXPECT_LE(run.firstPinnedTick, 20);
    EXPECT_GT(run.settledUnderruns, 0);
    EXPECT_EQ(run.finalIndex, 3);
    EXPECT_LE(run.maxTarget, M8AudioMonitor::ringCapacity / 2);
    EXPECT_EQ(run.overflows, 0);
}

// One entry per rate: each run takes a fifth of a minute under the sanitizers.
class M8AudioSmallDriftTest : public ::testing::TestWithParam<double>
{
};

TEST_P(M8AudioSmallDriftTest, SettlesWithoutUnderrunOverflowOrResync)
{
    const double rate = GetParam();
    const DriftRun run = driftFor(rate);
    // Both rates are 0.05 % off, inside the 0.1 % the monitor can correct. Once the playback rate
    // equals the input's, the ring's level holds, so the last eight minutes have to pass without
    // an incident.
    EXPECT_EQ(run.settledUnderruns, 0);
    EXPECT_EQ(run.settledOverflows, 0);
    EXPECT_EQ(run.settledResyncs, 0);
    EXPECT_NEAR(run.settledRate, rate, 0.0001) << "the rate follows the input";
}

INSTANTIATE_TEST_SUITE_P(FastAndSlow, M8AudioSmallDriftTest, ::testing::Values(1.0005, 0.9995));

} // namespace
} // namespace quillo
