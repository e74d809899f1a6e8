// The waveform overview of a ten-minute 48 kHz stereo WAV (16- and 24-bit, in the page cache):
// SampleAnalyzer::loadWaveform with 4,000 bins and no cache, one segment and the default
// parallelism, against a bare libsndfile read of the same file (sf_readf_float, 262,144-frame
// blocks, one thread). A cache hit besides.
#include "samples/SampleAnalyzer.h"
#include "samples/WaveformPeakCache.h"

#include <QFile>
#include <QTemporaryDir>

#include "NoiseUnderSineFile.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <sndfile.h>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr sf_count_t kFrames = 10 * 60 * kRate;
constexpr int kBins = 4000;

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Noise swelling under a sine, at `bits` bits.
QString wavFile(int bits)
{
    return quillo::bench::noiseUnderSineFile(
        folder().filePath(QStringLiteral("long-%1.wav").arg(bits)), kRate, kFrames,
        bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24, quillo::bench::RightChannel::inverted);
}

void BM_BareRead(benchmark::State &state)
{
    const QString path = wavFile(static_cast<int>(state.range(0)));
    std::vector<float> block(2 * 262144);
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
        double sum = 0;
        while (const sf_count_t got = sf_readf_float(file, block.data(), 262144))
            sum += block[0] + block[2 * got - 1];
        sf_close(file);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BareRead)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadWaveform(benchmark::State &state)
{
    const QString path = wavFile(static_cast<int>(state.range(0)));
    const int parallelism = static_cast<int>(state.range(1));
    for (auto _ : state) {
        const auto waveform = quillo::SampleAnalyzer::loadWaveform(
            path, kBins, nullptr, false,
            parallelism > 0 ? std::optional<int>(parallelism) : std::nullopt);
        benchmark::DoNotOptimize(waveform);
    }
}
// Parallelism 0 stands for the default.
BENCHMARK(BM_LoadWaveform)
    ->Args({16, 1})
    ->Args({24, 1})
    ->Args({16, 0})
    ->Args({24, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LoadWaveformCacheHit(benchmark::State &state)
{
    const QString path = wavFile(16);
    quillo::WaveformPeakCache cache(folder().filePath(QStringLiteral("cache")));
    quillo::SampleAnalyzer::loadWaveform(path, kBins, &cache, false);
    for (auto _ : state) {
        const auto waveform = quillo::SampleAnalyzer::loadWaveform(path, kBins, &cache, false);
        benchmark::DoNotOptimize(waveform);
    }
}
BENCHMARK(BM_LoadWaveformCacheHit)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
