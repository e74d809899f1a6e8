// The sample editor's waveform: a geometry rebuild of a 131,072-bin overview with 128 slices
// (every other reversed and normalising) and whole-sample reverse, against a 60 Hz frame; and
// one detail tile at zoom rung 64 of a ten-minute 48 kHz stereo 24-bit WAV (in the page cache),
// against a bare libsndfile open, seek and sf_readf_float of the same frames.
#include "editor/EditorViewportMath.h"
#include "editor/WaveformDetailLoader.h"
#include "editor/WaveformGeometryBuilder.h"
#include "platform/AudioFile.h"

#include <QFile>
#include <QTemporaryDir>

#include "NoiseUnderSineFile.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <sndfile.h>
#include <vector>

namespace quillo {
namespace {

constexpr double kFrameSeconds = 1.0 / 60;

// The overview and recipe of the rebuild: one file of 60 s, trimmed a little at both ends.
struct RebuildScene {
    SampleWaveform overview;
    SampleProcessing recipe;

    RebuildScene()
    {
        constexpr int kBins = 131072;
        overview.durationSeconds = 60;
        std::uint32_t state = 3;
        for (int i = 0; i < kBins; ++i) {
            state = state * 1664525u + 1013904223u;
            const float value = static_cast<float>(state >> 8) / (1u << 24);
            overview.peaks.push_back(value);
            overview.lows.push_back(-value);
            overview.highs.push_back(value * 0.8f);
        }
        recipe = SampleProcessing::defaultRecipe({0.5, 59.5});
        recipe.reverse = true;
        recipe.normalize = true;
        recipe.inputGainDB = -3;
        for (int i = 0; i < 128; ++i) {
            SampleSlice slice;
            slice.position = 59.0 * i / 128;
            slice.gainDB = (i % 5) - 2;
            slice.reverse = i % 2 == 1;
            slice.normalize = i % 2 == 1;
            recipe.slices.push_back(slice);
        }
    }
};

// A rebuild each time: the fade moves, so the key changes; the reduced overview stays cached.
// Arg: the zoom (1: peaks only; 64: signed bins as well).
void BM_GeometryRebuild(benchmark::State &state)
{
    RebuildScene scene;
    WaveformGeometryBuilder builder;
    const double zoom = static_cast<double>(state.range(0));
    const int bins = static_cast<int>(scene.overview.peaks.size());
    int turn = 0;
    for (auto _ : state) {
        scene.recipe.fadeIn = (++turn % 2) * 0.01;
        const auto geometry =
            builder.geometry(bins, &scene.overview, 60, zoom, scene.recipe, std::nullopt);
        benchmark::DoNotOptimize(geometry->baseFactor);
    }
    if (builder.geometryVersion() != turn)
        state.SkipWithError("the geometry was not rebuilt every time");
    state.counters["frame_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GeometryRebuild)->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond);

constexpr int kRate = 48000;
constexpr sf_count_t kFrames = 10 * 60 * kRate;
constexpr double kViewWidth = 1200;
constexpr std::int64_t kTile = 37;

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Ten minutes of noise under a sine, stereo, 24-bit.
QString longFile()
{
    return bench::noiseUnderSineFile(folder().filePath(QStringLiteral("long-24.wav")), kRate,
                                     kFrames, SF_FORMAT_PCM_24, bench::RightChannel::noiseOnly);
}

// The key of tile kTile at rung 64 in a view of kViewWidth points, as the waveform builds it.
WaveformDetailLoader::Key tileKey()
{
    const double rung = EditorViewportMath::zoomRung(64);
    return {kTile, kViewWidth * rung, rung > 8 ? 2.0 : 3.0,
            EditorViewportMath::frameMapping(SampleProcessing::defaultRecipe({0, 600}), kFrames,
                                             kRate)};
}

// The display frames a tile covers (slot mode, no reversal: display frames are source frames).
std::pair<sf_count_t, sf_count_t> tileFrames(const WaveformDetailLoader::Key &key)
{
    const double perFrame = key.rungWidth / static_cast<double>(kFrames);
    const double x0 = WaveformDetailLoader::kTileWidth * static_cast<double>(key.tile);
    const auto first = static_cast<sf_count_t>(x0 / key.slot);
    const auto last = static_cast<sf_count_t>((x0 + WaveformDetailLoader::kTileWidth) / key.slot);
    return {static_cast<sf_count_t>(key.slot * first / perFrame),
            static_cast<sf_count_t>(key.slot * last / perFrame)};
}

// Open, seek and read the frames from … to − 1 in blocks, as bare as libsndfile allows.
void bareRead(const QString &path, sf_count_t from, sf_count_t to, std::vector<float> &block)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    sf_seek(file, from, SEEK_SET);
    double sum = 0;
    for (sf_count_t at = from; at < to;) {
        const sf_count_t got =
            sf_readf_float(file, block.data(), std::min<sf_count_t>(32768, to - at));
        if (got <= 0)
            break;
        sum += block[0] + block[2 * got - 1];
        at += got;
    }
    sf_close(file);
    benchmark::DoNotOptimize(sum);
}

// As a background task reads it: open, then the tile.
void detailTile(const QString &path, const WaveformDetailLoader::Key &key)
{
    AudioFile file = openAudioFileForReading(path);
    const WaveformTileDetail tile =
        WaveformDetailLoader::readTile(file, key, WaveformDetailLoader::kTileWidth);
    benchmark::DoNotOptimize(tile.lows.data());
}

void BM_BareTileRead(benchmark::State &state)
{
    const QString path = longFile();
    const auto [from, to] = tileFrames(tileKey());
    std::vector<float> block(2 * 32768);
    for (auto _ : state)
        bareRead(path, from, to, block);
    state.counters["frames"] = static_cast<double>(to - from);
}
BENCHMARK(BM_BareTileRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DetailTile(benchmark::State &state)
{
    const QString path = longFile();
    const WaveformDetailLoader::Key key = tileKey();
    for (auto _ : state)
        detailTile(path, key);
}
BENCHMARK(BM_DetailTile)->Unit(benchmark::kMillisecond)->UseRealTime();

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The tile and the bare read taken turn about, so that both meet the same load on a busy
// machine; `ratio` is the tile's CPU time over the bare read's, `ratio_best` the same of the
// fastest of each.
void BM_DetailTileBesideBareRead(benchmark::State &state)
{
    const QString path = longFile();
    const WaveformDetailLoader::Key key = tileKey();
    const auto [from, to] = tileFrames(key);
    std::vector<float> block(2 * 32768);
    double bare = 0;
    double tile = 0;
    double bestBare = 1e9;
    double bestTile = 1e9;
    for (auto _ : state) {
        const double start = threadSeconds();
        bareRead(path, from, to, block);
        const double middle = threadSeconds();
        detailTile(path, key);
        const double end = threadSeconds();
        bare += middle - start;
        tile += end - middle;
        bestBare = std::min(bestBare, middle - start);
        bestTile = std::min(bestTile, end - middle);
    }
    state.counters["ratio"] = bare > 0 ? tile / bare : 0;
    state.counters["ratio_best"] = bestBare > 0 ? bestTile / bestBare : 0;
}
BENCHMARK(BM_DetailTileBesideBareRead)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quillo

BENCHMARK_MAIN();
