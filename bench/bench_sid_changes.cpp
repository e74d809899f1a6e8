// quillo-sid's live source far into a tune, as its server drives it: the time from a voice mute
// until the buffer that carries it is rendered, until the machine muted from the start has taken
// over, and from a chip change until its first buffer, with the shadow on the other chip there and
// before it is (the silent catch-up included). The tune writes its voices every frame, as most
// players do. Arguments: seconds into the tune.
#include "chip/SIDFixtures.h"

#include "SidPlayer.h"
#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
