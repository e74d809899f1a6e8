// quillo-sid's live source far into a tune, as its server drives it: the time from a voice mute
// until the buffer that carries it is rendered, until the machine muted from the start has taken
// over, and from a chip change until its first buffer, with the shadow on the other chip there and
// before it is (the silent catch-up included); from a seek back a second, a loop back to a place
// sought before, a change back to the chip before and a voice let in again until their first
// buffer, which start from the source's snapshots. Beside them, a bare libsidplayfp emulating
// the same stretch from the song's start. The tune writes its voices every frame, as most players
// do. Arguments: seconds into the tune.
#include "chip/SIDFixtures.h"

#include "SidPlayer.h"
#include <benchmark/benchmark.h>
#include <sidplayfp/SidConfig.h>
#include <sidplayfp/SidInfo.h>
#include <sidplayfp/SidTune.h>
#include <sidplayfp/builders/residfp.h>
#include <sidplayfp/sidplayfp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillo;

constexpr long kBuffer = 1024;

std::unique_ptr<helper::StreamSource> sourceAt(double seconds)
{
    test::sids::ToneTune tune;
    tune.rewritesControl = true;
    const QByteArray bytes = test::sids::toneTuneBytes(tune);
    auto source = sid::openSidStream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 44100,
                                     1, sid::SidModel::tune);
    source->seek(seconds);
    while (source->catchingUp())
        source->work();
    return source;
}

void BM_MuteHeard(benchmark::State &state)
{
    const auto source = sourceAt(double(state.range(0)));
    std::vector<float> buffer(kBuffer);
    bool muted = false;
    for (auto _ : state) {
        muted = !muted;
        source->setMuted(muted ? std::vector<int>{1} : std::vector<int>{});
        source->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_MuteHeard)->Arg(10)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_MuteTakenOver(benchmark::State &state)
{
    const auto source = sourceAt(double(state.range(0)));
    std::vector<float> buffer(kBuffer);
    bool muted = false;
    for (auto _ : state) {
        muted = !muted;
        source->setMuted(muted ? std::vector<int>{1} : std::vector<int>{});
        while (source->hasWork())
            source->work();
        source->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_MuteTakenOver)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_ChipChangeHeard(benchmark::State &state)
{
    const auto source = sourceAt(double(state.range(0)));
    std::vector<float> buffer(kBuffer);
    const auto shadowThere = [&] {
        source->render(buffer.data(), kBuffer);
        while (source->hasWork())
            source->work();
    };
    shadowThere();
    bool other = false;
    for (auto _ : state) {
        other = !other;
        source->selectModel(other ? "8580" : "6581");
        while (source->catchingUp())
            source->work();
        source->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
        state.PauseTiming();
        shadowThere();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChipChangeHeard)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A change that comes before the shadow on the other chip is there starts over and catches up.
void BM_ChipChangeBeforeItsShadow(benchmark::State &state)
{
    const auto source = sourceAt(double(state.range(0)));
    std::vector<float> buffer(kBuffer);
    bool other = false;
    for (auto _ : state) {
        other = !other;
        source->selectModel(other ? "8580" : "6581");
        while (source->catchingUp())
            source->work();
        source->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_ChipChangeBeforeItsShadow)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Plays to the place, lets the background work end, then times `change` until its first buffer.
template <class Change> void changeHeard(benchmark::State &state, Change change)
{
    const double at = double(state.range(0));
    const auto source = sourceAt(at);
    std::vector<float> buffer(kBuffer);
    const auto settle = [&] {
        source->render(buffer.data(), kBuffer);
        while (source->hasWork())
            source->work();
    };
    settle();
    bool other = false;
    for (auto _ : state) {
        other = !other;
        change(*source, at, other);
        while (source->catchingUp())
            source->work();
        source->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
}

void BM_SeekBackHeard(benchmark::State &state)
{
    changeHeard(state, [](helper::StreamSource &source, double at, bool) { source.seek(at - 1); });
}
BENCHMARK(BM_SeekBackHeard)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// To the place sourceAt() sought, as a loop back to the window's start does.
void BM_LoopBackHeard(benchmark::State &state)
{
    changeHeard(state, [](helper::StreamSource &source, double at, bool) { source.seek(at); });
}
BENCHMARK(BM_LoopBackHeard)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// There and back: the way back finds the chip left behind in its snapshots.
void BM_ChipChangeThereAndBackHeard(benchmark::State &state)
{
    changeHeard(state, [](helper::StreamSource &source, double, bool other) {
        source.selectModel(other ? "8580" : "6581");
    });
}
BENCHMARK(BM_ChipChangeThereAndBackHeard)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A voice muted and let in again: the machine without the mute is exact before the next audio.
void BM_VoiceBackExact(benchmark::State &state)
{
    const auto source = sourceAt(double(state.range(0)));
    std::vector<float> buffer(kBuffer);
    for (auto _ : state) {
        state.PauseTiming();
        source->setMuted({1});
        source->render(buffer.data(), kBuffer);
        state.ResumeTiming();
        source->setMuted({});
        source->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
        state.PauseTiming();
        while (source->hasWork())
            source->work();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VoiceBackExact)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A first start far in, until its first buffer: the playing machine catches up with the shadow on
// the other chip beside it.
void BM_FirstStartHeard(benchmark::State &state)
{
    std::vector<float> buffer(kBuffer);
    std::vector<std::unique_ptr<helper::StreamSource>> started; // their ends are not timed
    for (auto _ : state) {
        started.push_back(sourceAt(double(state.range(0))));
        started.back()->render(buffer.data(), kBuffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_FirstStartHeard)
    ->Arg(10)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// libsidplayfp alone, with reSIDfp, from the song's start to the place: what a catch-up costs.
void BM_BareCatchUp(benchmark::State &state)
{
    test::sids::ToneTune tune;
    tune.rewritesControl = true;
    const QByteArray bytes = test::sids::toneTuneBytes(tune);
    std::vector<short> scratch(4096);
    for (auto _ : state) {
        SidTune sid(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                    std::uint_least32_t(bytes.size()));
        ReSIDfpBuilder builder("bench");
        sidplayfp engine;
        builder.create(engine.info().maxsids());
        SidConfig config;
        config.frequency = 44100;
        config.playback = SidConfig::MONO;
        config.samplingMethod = SidConfig::INTERPOLATE;
        config.sidEmulation = &builder;
        engine.config(config);
        sid.selectSong(1);
        engine.load(&sid);
        for (long long left = std::llround(double(state.range(0)) * 44100); left > 0;) {
            const long step = long(std::min<long long>(left, 4096));
            engine.play(scratch.data(), std::uint_least32_t(step));
            left -= step;
        }
        benchmark::DoNotOptimize(scratch.data());
    }
}
BENCHMARK(BM_BareCatchUp)->Arg(10)->Arg(60)->Arg(200)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
