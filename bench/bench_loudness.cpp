// Ten minutes of 48 kHz stereo through the output meter, frame by frame with a reading every
// 100 ms, against libebur128 on the same audio (momentary, short-term and integrated loudness
// and true peaks, histogram mode, 4,800-frame blocks). The counter "realtime" is audio seconds
// per second of work.
#include "samples/dsp/OutputMeter.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr std::size_t kFrames = 10 * 60 * 48000;
// 100 ms at 48 kHz. It divides kFrames exactly (28,800,000 / 4,800 = 6,000 blocks), so the block
// loops never read past the end of the samples.
constexpr std::size_t kBlock = 4800;

// Interleaved noise, low-passed once and slowly swelling between -40 and -6 dBFS.
const std::vector<float> &programme()
{
    // Built on the first call and then shared by both benchmarks, which call it before their loops
    // so that the work is not timed. It holds 57.6 million floats, about 230 MB.
    static const std::vector<float> samples = [] {
        std::vector<float> result(2 * kFrames);
        std::uint32_t state = 12345;
        double left = 0;
        double right = 0;
        for (std::size_t i = 0; i < kFrames; ++i) {
            // The level in dB is -23 plus or minus 17, turned into a linear gain; the sine repeats
            // about every 9 seconds.
            const double level =
                std::pow(10.0, (-23 + 17 * std::sin(static_cast<double>(i) / kRate * 0.7)) / 20);
            // The multiplication wraps modulo 2^32, which is well defined for unsigned values. The
            // fixed start value makes the noise the same on every run.
            state = state * 1664525u + 1013904223u;
            // The top 24 bits are mapped to [-1, 1): 0 gives -1 and 2^23 gives 0.
            const double a = static_cast<double>(state >> 8) / (1u << 23) - 1;
            state = state * 1664525u + 1013904223u;
            const double b = static_cast<double>(state >> 8) / (1u << 23) - 1;
            // A one-pole low-pass that goes half the way to the new value: a steady input of 1
            // gives 0.5, 0.75, 0.875. The result never leaves the input's range.
            left += 0.5 * (a - left);
            right += 0.5 * (b - right);
            result[2 * i] = static_cast<float>(level * left);
            result[2 * i + 1] = static_cast<float>(level * right);
        }
        return result;
    }();
    return samples;
}

void BM_OutputMeter(benchmark::State &state)
{
    const std::vector<float> &samples = programme();
    for (auto _ : state) {
        // A new meter for each pass, so no history carries over; its construction is timed too.
        quillo::OutputMeter meter(2, kRate);
        for (std::size_t start = 0; start < kFrames; start += kBlock) {
            const float *frame = samples.data() + 2 * start;
            for (std::size_t i = 0; i < kBlock; ++i, frame += 2)
                meter.feed(frame[0], frame[1]);
            benchmark::DoNotOptimize(meter.reading());
        }
    }
    // kIsRate divides by the elapsed time. One pass is 600 audio seconds, so three passes in 2
    // seconds would show 900.
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(kFrames) / kRate *
                                                        static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OutputMeter)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Libebur128(benchmark::State &state)
{
    const std::vector<float> &samples = programme();
    // MODE_S includes the momentary mode, so both readings below are available. The histogram mode
    // keeps integrated loudness in fixed memory instead of a growing list of blocks.
    const int mode =
        EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM;
    for (auto _ : state) {
        ebur128_state *meter = ebur128_init(2, static_cast<unsigned long>(kRate), mode);
        double value = 0;
        for (std::size_t start = 0; start < kFrames; start += kBlock) {
            ebur128_add_frames_float(meter, samples.data() + 2 * start, kBlock);
            ebur128_loudness_momentary(meter, &value);
            ebur128_loudness_shortterm(meter, &value);
            benchmark::DoNotOptimize(value);
        }
        // Integrated loudness and true peaks are asked for once, after the last block; the loop
        // reads just the two sliding windows.
        ebur128_loudness_global(meter, &value);
        benchmark::DoNotOptimize(value);
        for (unsigned channel = 0; channel < 2; ++channel) {
            ebur128_true_peak(meter, channel, &value);
            benchmark::DoNotOptimize(value);
        }
        ebur128_destroy(&meter);
    }
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(kFrames) / kRate *
                                                        static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Libebur128)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
