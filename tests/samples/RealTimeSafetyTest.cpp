/*
 * Runs each audio kernel over a fixed programme while a counter watches for heap allocations, and
 * expects none. expectNoAllocation() wraps a kernel's per-frame call in a plain (left, right)
 * function and passes it to allocationsWhileRunning(), which replays programme(), then does the
 * same again after a reset. A counter covers what follows it, so whatever has to allocate, such as
 * buffers, settings lists and std::function objects, must be built before the counter starts. The
 * first test shows that the counter does see allocations, without which a zero would mean nothing.
 */
#include "samples/dsp/Compressor.h"
#include "samples/dsp/OutputMeter.h"
#include "samples/dsp/PeakLimiter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

// The per-frame calls of every kernel allocate nothing, in every style and mode, before and
// after a reset: 5 s of programme each way with loud bursts, quiet stretches and silence.
namespace quillo::real_time_safety {
namespace {

constexpr double kRate = 48000;

// One second of stereo programme, interleaved: a loud 220 Hz burst above full scale, a quiet
// passage with noise, then silence.
const std::vector<float> &programme()
{
    static const std::vector<float> samples = [] {
        std::vector<float> result;
        std::uint32_t noise = 1;
        for (int i = 0; i < static_cast<int>(kRate); ++i) {
            noise = noise * 1664525u + 1013904223u;
            // The upper 24 bits are scaled to [-0.5, 0.5) and then by 0.05, so the hiss stays
            // within 0.025 of zero.
            const double hiss = (static_cast<double>(noise >> 8) / (1u << 24) - 0.5) * 0.05;
            const double level = i < 16000 ? 1.6 : i < 36000 ? 0.2 : 0;
            const double x = level * std::sin(2 * std::numbers::pi * 220 * i / kRate);
            // Hiss is left out once the level is 0, so the last 12000 frames are exact zeros and
            // take the kernels through true silence.
            result.push_back(static_cast<float>(x + (level > 0 ? hiss : 0)));
            result.push_back(static_cast<float>(-0.7 * x));
        }
        return result;
    }();
    return samples;
}

// Runs `seconds` of the programme through `frame` (left, right), counting allocations.
std::int64_t allocationsWhileRunning(const std::function<void(float &, float &)> &frame,
                                     int seconds)
{
    // Fetched before the counter starts: the first call builds the static vector, and its
    // allocations would otherwise be counted against the kernel.
    const std::vector<float> &samples = programme();
    const test::AllocationCounter counter;
    for (int s = 0; s < seconds; ++s) {
        for (std::size_t i = 0; i < samples.size(); i += 2) {
            // Copies, because the kernel writes its output through these references and the shared
            // programme has to stay as it is for the next second.
            float left = samples[i];
            float right = samples[i + 1];
            frame(left, right);
        }
    }
    return counter.count();
}

// `process` and `reset` of a kernel, wrapped so the calls themselves do not allocate.
template <typename Kernel>
void expectNoAllocation(Kernel &kernel, const std::function<void(Kernel &, float &, float &)> &step,
                        const std::string &name)
{
    // Built before the counters below start, so storage that std::function may take for the
    // captures is not counted.
    const std::function<void(float &, float &)> frame = [&](float &left, float &right) {
        step(kernel, left, right);
    };
    EXPECT_EQ(allocationsWhileRunning(frame, 5), 0) << name;
    const test::AllocationCounter counter;
    kernel.reset();
    EXPECT_EQ(counter.count(), 0) << name << ", reset";
    // Repeated so that a buffer dropped by reset() and grown again on the next frame would be
    // caught.
    EXPECT_EQ(allocationsWhileRunning(frame, 5), 0) << name << ", after reset";
}

TEST(RealTimeSafetyTest, CounterSeesAllocationsOfItsOwnThread)
{
    const test::AllocationCounter counter;
    auto *value = new int(3);
    delete value;
    std::vector<double> buffer(100);
    // One for the int and one for the vector's storage; the delete adds nothing.
    EXPECT_EQ(counter.count(), 2);
}

TEST(RealTimeSafetyTest, PeakLimiterAllocatesNothingPerFrame)
{
    const std::function<void(PeakLimiter &, float &, float &)> step =
        [](PeakLimiter &limiter, float &left, float &right) {
            std::array<float, 2> frame{left, right};
            limiter.process(frame);
            left = frame[0];
            right = frame[1];
        };
    for (const LimiterStyle style :
         {LimiterStyle::clean, LimiterStyle::punch, LimiterStyle::loud}) {
        for (const bool automatic : {false, true}) {
            PeakLimiter limiter(2, style, DynamicsTuning::standard(), kRate);
            // The programme's burst reaches 1.6, so this ceiling keeps the limiter working rather
            // than idling.
            limiter.setCeiling(0.5f);
            limiter.setAutoRelease(automatic);
            expectNoAllocation(limiter, step,
                               "style " + std::to_string(static_cast<int>(style)) +
                                   (automatic ? " automatic" : " manual"));
        }
    }
    PeakLimiter disengaged(2, LimiterStyle::punch, DynamicsTuning::standard(), kRate);
    disengaged.setEngaged(false);
    expectNoAllocation(disengaged, step, "disengaged");
    PeakLimiter output = PeakLimiter::outputLimiter(2, kRate, 0.9f);
    expectNoAllocation(output, step, "output limiter");

    // The buffer pass, with clamping and the latency trimmed.
    PeakLimiter buffered(2, LimiterStyle::loud, DynamicsTuning::standard(), kRate);
    std::vector<float> left(4096);
    std::vector<float> right(4096);
    const std::array<float *, 2> channels{left.data(), right.data()};
    std::int64_t pending = buffered.latency();
    const test::AllocationCounter counter;
    for (int block = 0; block < 100; ++block) {
        // process() shortens the count when it trims latency: the first block gives 4096 - 252 =
        // 3844 frames, later ones the full 4096. The count is set anew so that each call covers
        // the whole buffers.
        std::size_t frames = left.size();
        buffered.process(channels, frames, true, pending);
    }
    EXPECT_EQ(counter.count(), 0) << "buffer pass";
}

TEST(RealTimeSafetyTest, OutputMeterAllocatesNothingPerFrame)
{
    const std::function<void(OutputMeter &, float &, float &)> step =
        [](OutputMeter &meter, float &left, float &right) { meter.feed(left, right); };
    for (const std::size_t channels : {1, 2}) {
        OutputMeter meter(channels, kRate);
        expectNoAllocation(meter, step, std::to_string(channels) + " channels");
        const test::AllocationCounter counter;
        for (int i = 0; i < 100; ++i)
            static_cast<void>(meter.reading());
        meter.clearTruePeaks();
        EXPECT_EQ(counter.count(), 0) << "readings";
    }
}

TEST(RealTimeSafetyTest, CompressorAllocatesNothingPerFrame)
{
    const std::function<void(Compressor &, float &, float &)> step = [](Compressor &comp,
                                                                        float &left, float &right) {
        std::array<float, 2> frame{left, right};
        comp.process(frame);
        left = frame[0];
        right = frame[1];
    };
    std::vector<CompressorSettings> cases;
    for (const bool automaticMakeup : {false, true}) {
        CompressorSettings clean;
        // Low enough that the quiet passage, at 0.2 or about -14 dB, is compressed too.
        clean.thresholdDB = -30;
        clean.sidechainHPFHz = 80;
        clean.mix = 0.7;
        if (!automaticMakeup)
            clean.makeupDB = 4;
        // Two make-up modes with one clean and six bus entries each make 14 cases.
        cases.push_back(clean);
        for (const CompressorBusRelease release :
             {CompressorBusRelease::ms100, CompressorBusRelease::ms300, CompressorBusRelease::ms600,
              CompressorBusRelease::ms1200, CompressorBusRelease::automatic,
              CompressorBusRelease::autoFast}) {
            CompressorSettings bus = clean;
            bus.style = CompressorStyle::bus;
            bus.busRelease = release;
            cases.push_back(bus);
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Compressor comp(2, cases[i], DynamicsTuning::standard(), kRate);
        expectNoAllocation(comp, step, "case " + std::to_string(i));
        // Reconfiguring between blocks does not allocate either.
        const test::AllocationCounter counter;
        // The neighbour differs in release, style or make-up: case 6, bus with autoFast, becomes
        // case 7, clean with automatic make-up. The last case wraps round to the first.
        comp.setSettings(cases[(i + 1) % cases.size()]);
        comp.seedAutoMakeup(3);
        EXPECT_EQ(counter.count(), 0) << "configure " << i;
    }
}

} // namespace
} // namespace quillo::real_time_safety
