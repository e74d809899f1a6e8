/*
 * Renders on one thread without pause while the test's main thread sends the engine every kind of
 * change in turn, and checks that the rendering thread allocates no memory. Two loops share the
 * engine: the audio loop calls render directly, the other one plays, seeks, swaps chains and
 * recipes, ticks and stops. Atomics carry the end signal and the counts between them. The audio
 * thread is joined before teardown, so no render overlaps it.
 */
#include "audio/SampleEditorEngine.h"
#include "core/Clock.h"
#include "platform/AudioStream.h"
#include "samples/EffectChain.h"

#include "../support/AllocationCounter.h"
#include "EngineTestPlugins.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace quillo {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<SampleEditorEngine> toneEngine(ManualClock &clock, double rate, qint64 frames)
{
    auto buffer = std::make_shared<AudioBuffer>(2, frames);
    for (qint64 i = 0; i < frames; ++i) {
        // The channels differ in both pitch and level.
        buffer->frame(i)[0] = 0.5f * static_cast<float>(std::sin(i * 0.05));
        buffer->frame(i)[1] = 0.4f * static_cast<float>(std::sin(i * 0.07));
    }
    buffer->frameLength = frames;
    return std::make_shared<SampleEditorEngine>(
        SampleEditorEngine::LoadedSource{buffer, {rate, 2, AudioEncoding::lpcm, 16, false}}, true,
        [] { return std::make_unique<PullAudioStream>(); }, clock);
}

// The recipes the GUI cycles through: every stage on and off.
std::vector<SampleProcessing> recipes(double seconds)
{
    std::vector<SampleProcessing> list;
    SampleProcessing plain = SampleProcessing::defaultRecipe({0, seconds});
    list.push_back(plain);
    // Each variant starts from a copy of plain, so the stages of one don't carry over into the
    // next.
    SampleProcessing compressed = plain;
    compressed.compressor = CompressorSettings{};
    compressed.limit = true;
    list.push_back(compressed);
    SampleProcessing taped = plain;
    taped.tape = TapeSettings{};
    taped.trim = {0.1, seconds};
    list.push_back(taped);
    SampleProcessing lofi = plain;
    lofi.tape = TapeSettings{};
    lofi.tape->mode = TapeMode::lofi;
    lofi.limit = true;
    lofi.loopWholeSample = true;
    list.push_back(lofi);
    SampleProcessing sliced = plain;
    sliced.normalize = true;
    sliced.slices = {SampleSlice{0.2, -3, true, true}, SampleSlice{0.5}};
    sliced.effects = {SampleEffect{}};
    sliced.compressor = CompressorSettings{};
    list.push_back(sliced);
    return list;
}

TEST(EngineStressTest, GuiChangesWhileAudioRendersAllocateNothingOnTheAudioThread)
{
    constexpr double kRate = 48000;
    ManualClock clock;
    auto engine = toneEngine(clock, kRate, 48000);
    // Two separate chains and none at all make the engine swap, remove and add effects. The array
    // keeps both chains alive, so the engine's letting go of one frees nothing.
    const std::shared_ptr<EffectChain> chains[] = {test::chainOf("urn:quillo:test:gain", kRate),
                                                   test::chainOf("urn:quillo:test:gain", kRate),
                                                   nullptr};
    const auto list = recipes(1.0);
    int ticks = 0;
    engine->onTick = [&](const SampleEditorEngine::Levels &) { ++ticks; };

    std::atomic<bool> done{false};
    // Starts at -1 so that a thread that never stored its count can't pass for one without
    // allocations.
    std::atomic<std::int64_t> allocations{-1};
    std::atomic<std::int64_t> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(512);
        std::vector<float> right(512);
        float *channels[] = {left.data(), right.data()};
        // Made after the two buffers, so their allocations stay out of the count, which is read
        // before they are freed.
        test::AllocationCounter counter;
        while (!done.load()) {
            engine->render(channels, 2, 512);
            blocks.fetch_add(1);
        }
        allocations = counter.count();
    });

    // Seven actions and five recipes share no factor, so each action meets each recipe once in 35
    // steps.
    for (int i = 0; i < 3000; ++i) {
        const SampleProcessing &recipe = list[static_cast<std::size_t>(i) % list.size()];
        switch (i % 7) {
        case 0:
            engine->play(recipe, 0, 0, true, i % 2 == 0, 0, true);
            break;
        case 1:
            // i / 7 counts the rounds: step 1 sets the first chain, step 8 the second, step 15
            // none.
            engine->setEffects(chains[static_cast<std::size_t>(i / 7) % 3], recipe);
            break;
        case 2:
            engine->apply(recipe, engine->effects(), false);
            break;
        case 3:
            // The remainder keeps the target inside the 48000 frames; step 2999 seeks to 14963.
            engine->seek(i * 37 % 48000);
            break;
        case 4:
            // The range is narrowed right after the play, possibly between two blocks or before
            // the first; 5000 lies inside both ranges.
            engine->play(recipe, 1000, 20000, false, true, 5000, false);
            engine->setRange(2000, 9000);
            break;
        case 5:
            engine->tick();
            break;
        default:
            // Steps 6, 27, 48 and so on stop before the wake; the others wake an engine that was
            // not just stopped.
            if (i % 3 == 0)
                engine->stop();
            engine->wake();
            break;
        }
        // The manual clock moves only here, so the whole run spans 3 s of engine time.
        clock.advance(1ms);
    }
    done = true;
    audio.join();
    engine->teardown();

    EXPECT_EQ(allocations.load(), 0);
    // Zero allocations would mean little if the thread had hardly rendered.
    EXPECT_GT(blocks.load(), 100);
    EXPECT_GT(ticks, 0);
}

} // namespace
} // namespace quillo
