// The processing kernels frame by frame on one thread, as the offline render and the live engine
// run them. Counters: `x_realtime` is seconds of audio per second of processing; `ns_per_frame`
// is the time of one stereo frame.
#include "samples/dsp/Compressor.h"
#include "samples/dsp/DynamicsTuning.h"
#include "samples/dsp/OutputMeter.h"
#include "samples/dsp/PeakLimiter.h"
#include "samples/dsp/TapeSaturator.h"

#include "BandLimitedNoise.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using quillo::DynamicsTuning;
using quillo::TapeSaturator;
using quillo::TapeSettings;
using quillo::bench::bandLimitedNoise;

// Interleaved stereo.
using Audio = std::vector<float>;

Audio sine(double rate, double seconds, double hz)
{
    const auto frames = static_cast<std::size_t>(rate * seconds);
    Audio audio(2 * frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const auto value =
            static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / rate));
        audio[2 * n] = value;
        audio[2 * n + 1] = value;
    }
    return audio;
}

TapeSettings lofiSettings()
{
    TapeSettings settings;
    settings.mode = quillo::TapeMode::lofi;
    settings.wowFlutter = 1;
    settings.hiss = 1;
    settings.dropouts = 0.5;
    return settings;
}

void runTape(benchmark::State &state, const TapeSettings &settings, const Audio &source,
             double rate)
{
    TapeSaturator tape(2, settings, DynamicsTuning::standard(), std::nullopt, rate);
    Audio audio = source;
    const std::size_t frames = audio.size() / 2;
    for (auto _ : state) {
        state.PauseTiming();
        audio = source;
        tape.reset();
        state.ResumeTiming();
        for (std::size_t n = 0; n < frames; ++n)
            tape.process(std::span<float>(audio.data() + 2 * n, 2));
        benchmark::DoNotOptimize(audio.data());
        benchmark::ClobberMemory();
    }
    const double seconds = static_cast<double>(frames) / rate;
    state.counters["x_realtime"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(frames) * static_cast<double>(state.iterations()) * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Lo-fi tape alone (wow and flutter, hiss, dropouts 0.5) over 60 s of noise: goal ≥ 10×.
void BM_TapeLoFiNoise60s(benchmark::State &state)
{
    static const Audio source = bandLimitedNoise(48000, 60);
    runTape(state, lofiSettings(), source, 48000);
}
BENCHMARK(BM_TapeLoFiNoise60s)->Unit(benchmark::kMillisecond)->Iterations(2);

// Its worst case: a 0 dBFS 100 Hz sine drives the hysteresis model hardest.
void BM_TapeLoFiSine100Hz60s(benchmark::State &state)
{
    static const Audio source = sine(48000, 60, 100);
    runTape(state, lofiSettings(), source, 48000);
}
BENCHMARK(BM_TapeLoFiSine100Hz60s)->Unit(benchmark::kMillisecond)->Iterations(2);

// Per-frame cost by rate (the oversampling factor is 8, 8 and 4), clean and lo-fi, 5 s of noise.
void BM_TapeCleanByRate(benchmark::State &state)
{
    const auto rate = static_cast<double>(state.range(0));
    runTape(state, TapeSettings{}, bandLimitedNoise(rate, 5), rate);
}
BENCHMARK(BM_TapeCleanByRate)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

void BM_TapeLoFiByRate(benchmark::State &state)
{
    const auto rate = static_cast<double>(state.range(0));
    runTape(state, lofiSettings(), bandLimitedNoise(rate, 5), rate);
}
BENCHMARK(BM_TapeLoFiByRate)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

// The compressor at default settings over 10 s of noise at 48 kHz stereo, one frame at a time;
// with `limiterFirst`, one limiter frame runs just before, as in the chain.
void runCompressor(benchmark::State &state, bool limiterFirst)
{
    constexpr double rate = 48000;
    static const Audio source = bandLimitedNoise(rate, 10);
    const DynamicsTuning tuning = DynamicsTuning::standard();
    quillo::Compressor compressor(2, quillo::CompressorSettings{}, tuning, rate);
    quillo::PeakLimiter limiter(2, quillo::LimiterStyle::clean, tuning, rate);
    Audio audio = source;
    const std::size_t frames = audio.size() / 2;
    for (auto _ : state) {
        state.PauseTiming();
        audio = source;
        compressor.reset();
        state.ResumeTiming();
        if (limiterFirst) {
            float frame[2] = {audio[0], audio[1]};
            limiter.process(frame);
            benchmark::DoNotOptimize(frame);
        }
        for (std::size_t n = 0; n < frames; ++n)
            compressor.process(std::span<float>(audio.data() + 2 * n, 2));
        benchmark::DoNotOptimize(audio.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(frames) * static_cast<double>(state.iterations()) * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Compressor(benchmark::State &state)
{
    runCompressor(state, false);
}
BENCHMARK(BM_Compressor)->Unit(benchmark::kMillisecond);

// The limiter must leave no wide-register state behind that slows the code after it: goal ≤ 1.2×
// BM_Compressor.
void BM_LimiterThenCompressor(benchmark::State &state)
{
    runCompressor(state, true);
}
BENCHMARK(BM_LimiterThenCompressor)->Unit(benchmark::kMillisecond);

// The output chain at default settings: compressor → clean tape → limiter → meter, 60 s of
// noise at 48 kHz stereo: goal ≥ 50×.
void BM_OutputChainNoise60s(benchmark::State &state)
{
    constexpr double rate = 48000;
    static const Audio source = bandLimitedNoise(rate, 60);
    const DynamicsTuning tuning = DynamicsTuning::standard();
    quillo::Compressor compressor(2, quillo::CompressorSettings{}, tuning, rate);
    TapeSaturator tape(2, TapeSettings{}, tuning, std::nullopt, rate);
    quillo::PeakLimiter limiter(2, quillo::LimiterStyle::clean, tuning, rate);
    quillo::OutputMeter meter(2, rate);
    Audio audio = source;
    const std::size_t frames = audio.size() / 2;
    for (auto _ : state) {
        state.PauseTiming();
        audio = source;
        compressor.reset();
        tape.reset();
        limiter.reset();
        meter.reset();
        state.ResumeTiming();
        for (std::size_t n = 0; n < frames; ++n) {
            const std::span<float> frame(audio.data() + 2 * n, 2);
            compressor.process(frame);
            tape.process(frame);
            limiter.process(frame);
            meter.feed(frame[0], frame[1]);
        }
        benchmark::DoNotOptimize(meter.reading());
        benchmark::ClobberMemory();
    }
    const double seconds = static_cast<double>(frames) / rate;
    state.counters["x_realtime"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OutputChainNoise60s)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
