// Offline rendering of 60 s of 48 kHz stereo band-limited noise into the card's format
// (44.1 kHz, 16-bit). Counter: `x_realtime` is seconds of audio per second of rendering.
// RenderOutput alone: rate conversion, output limiter, dither and the file write.
// Full render: the source file read, frame plan, compressor, tape, limiter, output.
#include "platform/AudioFile.h"
#include "samples/RenderOutput.h"
#include "samples/SampleRender.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "BandLimitedNoise.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using namespace quillo;

constexpr double kRate = 48000;
constexpr double kSeconds = 60;

const std::vector<float> &noise()
{
    // Built on the first call and then shared by both benchmarks, which first call it ahead of
    // their timed loops, so generating it is never measured. Samples are interleaved, two per
    // frame, hence the division by 2 wherever frames are counted.
    static const std::vector<float> audio = bench::bandLimitedNoise(kRate, kSeconds);
    return audio;
}

void BM_RenderOutputCardFormat(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::vector<float> &audio = noise();
    const auto frames = static_cast<std::int64_t>(audio.size() / 2);
    int round = 0;
    for (auto _ : state) {
        // Creating, closing and removing the file all fall inside the timed loop. Removing it each
        // round keeps the temporary folder from growing by one output per iteration.
        const QString path = dir.filePath(QStringLiteral("out-%1.wav").arg(round++));
        AudioFileWriter file = AudioFileWriter::create(path, RenderOutput::pcm16Settings(2));
        RenderOutput output(file, kRate, true, frames, true, std::nullopt, std::nullopt);
        // Fed in blocks of 32768 frames; `start * 2` turns a frame index into a sample index. The
        // minimum shortens the last block: 2,880,000 frames make 87 full blocks and one of 29,184.
        for (std::int64_t start = 0; start < frames; start += 32768)
            output.write(audio.data() + start * 2, std::min<std::int64_t>(32768, frames - start));
        // Must come before the close, while the file can still take what the output writes at its
        // end.
        output.finish();
        file.close();
        QFile::remove(path);
    }
    // kIsRate divides the total by the elapsed time, which UseRealTime makes wall time: 10 rounds
    // in 5 s give 600 / 5 = 120.
    state.counters["x_realtime"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderOutputCardFormat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullRenderEveryStage(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.wav"));
    {
        // The source is written and closed before timing starts, so the loop measures reading it
        // but not making it.
        AudioFileWriter file = AudioFileWriter::create(
            source, {AudioFileSettings::Container::wav, kRate, 2, 32, true});
        file.write(noise().data(), static_cast<qint64>(noise().size() / 2));
        file.close();
    }
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0, kSeconds});
    recipe.normalize = true;
    recipe.fadeIn = 0.01;
    recipe.fadeOut = 0.5;
    recipe.gainDB = -1;
    recipe.limit = true;
    recipe.compressor = CompressorSettings{};
    recipe.tape = TapeSettings{};
    // Sixteen slices 3.75 s apart span the 60 s, the last at 56.25 s. Gains fall from 0 to -3.75
    // dB, and slices 0, 3, 6, 9, 12 and 15 are reversed.
    for (int i = 0; i < 16; ++i) {
        SampleSlice slice;
        slice.position = i * 3.75;
        slice.gainDB = -i * 0.25;
        slice.reverse = i % 3 == 0;
        recipe.slices.push_back(slice);
    }
    const QString destination = dir.filePath(QStringLiteral("out.wav"));
    for (auto _ : state) {
        // A new progress object per round, so no state carries over from the render before.
        RenderProgress progress;
        SampleProcessor::render(source, true, recipe, true, destination, progress);
    }
    state.counters["x_realtime"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullRenderEveryStage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
