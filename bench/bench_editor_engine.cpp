// The editor engine's render callback: 48 kHz stereo in 512-frame blocks (a budget of
// 10.67 ms per block), looping a 10 s source through the live chain.
#include "audio/SampleEditorEngine.h"
#include "core/Clock.h"
#include "samples/EffectChain.h"

#include "../tests/support/AllocationCounter.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace quillo;

// Calls the engine's render directly, one block per iteration. Three short benchmarks each pick a
// Setup, and renderBlocks does the rest: it fills a source buffer, builds the recipe and perhaps a
// plug-in chain, starts playback, warms the engine up and then times it.
constexpr double kRate = 48000;
constexpr int kBlock = 512;

enum class Setup { cleanTapeWithInsert, cleanTape, lofiTape };

void renderBlocks(benchmark::State &state, Setup setup)
{
    const qint64 frames = static_cast<qint64>(kRate) * 10;
    auto buffer = std::make_shared<AudioBuffer>(2, frames);
    // The channels differ, and both tones fit whole cycles into 10 s (2,200 and 3,300), so the
    // loop's seam has no jump.
    for (qint64 i = 0; i < frames; ++i) {
        buffer->frame(i)[0] = 0.6f * static_cast<float>(std::sin(i * 2 * M_PI * 220 / kRate));
        buffer->frame(i)[1] = 0.6f * static_cast<float>(std::sin(i * 2 * M_PI * 330 / kRate));
    }
    buffer->frameLength = frames;
    // Declared before the engine so that it outlives it. Nothing advances it, so its time stands
    // still throughout the run.
    ManualClock clock;
    SampleEditorEngine engine({buffer, {kRate, 2, AudioEncoding::lpcm, 24, false}}, false, {},
                              clock);

    SampleProcessing recipe = SampleProcessing::defaultRecipe({0, 10});
    recipe.compressor = CompressorSettings{};
    recipe.tape = TapeSettings{};
    // Only this setup names a mode; the other two keep the default of TapeSettings.
    if (setup == Setup::lofiTape)
        recipe.tape->mode = TapeMode::lofi;
    recipe.limit = true;
    std::shared_ptr<EffectChain> chain;
    if (setup == Setup::cleanTapeWithInsert) {
        SampleEffect overdrive;
        overdrive.uri = "http://drobilla.net/plugins/mda/Overdrive";
        overdrive.name = "Overdrive";
        recipe.effects = {overdrive};
        auto made = EffectChain::make(recipe.effects, kRate, 4096);
        // Stops here when the plug-in cannot be loaded, as the figure would otherwise describe a
        // chain without it.
        if (!made.missing.empty()) {
            state.SkipWithError("mda Overdrive is not installed (mda-lv2)");
            return;
        }
        chain = std::move(made.chain);
    }
    // The chain is null for the two setups without an insert.
    engine.setEffects(chain, recipe);
    engine.play(recipe, 0, 0, true, true, 0, true);

    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    float *channels[] = {left.data(), right.data()};
    // 16 blocks of 512 frames are 8,192 frames, about 171 ms of audio.
    for (int i = 0; i < 16; ++i) // past the start-up fades
        engine.render(channels, 2, kBlock);

    // Made after the warm-up, so setup and the first blocks do not count. The result is a total
    // over the run, not a figure per block.
    const test::AllocationCounter counter;
    for (auto _ : state) {
        engine.render(channels, 2, kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    const double budget = kBlock / kRate;
    state.counters["allocations"] = static_cast<double>(counter.count());
    // Rate and invert together give time spent divided by time available: blocks that take 1.067
    // ms each against 10.67 ms show as 0.1, and 1 or more means too slow for live playback.
    state.counters["budgetShare"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * budget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    engine.teardown();
}

void BM_EngineCompressorCleanTapeLimiterOverdrive(benchmark::State &state)
{
    renderBlocks(state, Setup::cleanTapeWithInsert);
}
void BM_EngineCompressorCleanTapeLimiter(benchmark::State &state)
{
    renderBlocks(state, Setup::cleanTape);
}
void BM_EngineCompressorLoFiTapeLimiter(benchmark::State &state)
{
    renderBlocks(state, Setup::lofiTape);
}

BENCHMARK(BM_EngineCompressorCleanTapeLimiterOverdrive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineCompressorCleanTapeLimiter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineCompressorLoFiTapeLimiter)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
