// The M8 screen's road from the serial stream to the window: a generated stream (per frame a
// scope across the screen, about 40 characters and a moving cursor; every 60th frame the whole
// screen redrawn) goes in chunks of at most 16384 bytes through the decoder, the framebuffer,
// makeImage and the sharp scale to the window's size. The time per iteration is the time per
// frame; 60 frames/s in under 5 % of one core leaves 833 µs for the whole chain. The scale alone
// runs beside a plain copy of the target surface's bytes, the floor any scale pays.
#include "remote/M8SharpScaler.h"

#include <QImage>

#include "bench_remote_stream.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace quillo;
using namespace quillo::bench;

QSize sourceSize(const benchmark::State &state)
{
    return {int(state.range(0)), int(state.range(1))};
}

QSize targetSize(const benchmark::State &state)
{
    return {int(state.range(2)), int(state.range(3))};
}

void setLabel(benchmark::State &state)
{
    state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) + " -> " +
                   std::to_string(state.range(2)) + "x" + std::to_string(state.range(3)));
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The whole chain as the app runs it for a frame whose every row changed (the app's scaler
// rewrites only the changed rows; bench_remote_monitor's whole frame shows that): the last image
// is held (the scaler keeps it for forced redraws) and two target surfaces alternate (the one on
// screen is never drawn into).
void BM_DisplayChain(benchmark::State &state)
{
    const bool large = state.range(0) == 480;
    const std::vector<Bytes> &frames = stream(large);
    M8SLIPDecoder decoder;
    M8Framebuffer framebuffer;
    std::vector<M8Command> commands;
    std::optional<QImage> last;
    std::array<QImage, 2> surfaces{QImage(targetSize(state), QImage::Format_RGB32),
                                   QImage(targetSize(state), QImage::Format_RGB32)};
    M8SharpScaler::Plan plan(sourceSize(state), targetSize(state));
    std::size_t next = 0;
    std::size_t bytes = 0;
    std::size_t f = 0;
    for (auto _ : state) {
        const Bytes &frame = frames[f];
        feedFrame(frame, decoder, framebuffer, commands);
        if (std::optional<QImage> image = framebuffer.makeImage()) {
            plan.run(*image, surfaces[next]);
            benchmark::DoNotOptimize(surfaces[next].constBits());
            benchmark::ClobberMemory();
            next = 1 - next;
            last = std::move(image);
        }
        bytes += frame.size();
        f = (f + 1) % frames.size();
    }
    state.SetBytesProcessed(std::int64_t(bytes));
    state.counters["dropped"] = decoder.droppedFrames();
    setLabel(state);
}

// The chain up to the image. `holdLast`: the receiver keeps each image until the next one
// arrives, so no image memory is reused.
void displayChainToImage(benchmark::State &state, bool holdLast)
{
    const std::vector<Bytes> &frames = stream(true);
    M8SLIPDecoder decoder;
    M8Framebuffer framebuffer;
    std::vector<M8Command> commands;
    std::optional<QImage> last;
    std::size_t bytes = 0;
    std::size_t f = 0;
    for (auto _ : state) {
        const Bytes &frame = frames[f];
        feedFrame(frame, decoder, framebuffer, commands);
        std::optional<QImage> image = framebuffer.makeImage();
        benchmark::DoNotOptimize(image);
        if (holdLast && image)
            last = std::move(image);
        bytes += frame.size();
        f = (f + 1) % frames.size();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
    state.SetBytesProcessed(std::int64_t(bytes));
    state.counters["dropped"] = decoder.droppedFrames();
}
BENCHMARK_CAPTURE(displayChainToImage, imagesLetGo, false)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(6 * kFrames);
BENCHMARK_CAPTURE(displayChainToImage, lastImageHeld, true)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(6 * kFrames);

// The same without taking images: decoding and painting alone.
void decodeAndPaint(benchmark::State &state)
{
    const std::vector<Bytes> &frames = stream(true);
    M8SLIPDecoder decoder;
    M8Framebuffer framebuffer;
    std::vector<M8Command> commands;
    std::size_t f = 0;
    for (auto _ : state) {
        feedFrame(frames[f], decoder, framebuffer, commands);
        f = (f + 1) % frames.size();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(decodeAndPaint)->Unit(benchmark::kMicrosecond)->Iterations(6 * kFrames);

// One frame of the stream's screen through the tables the scaler keeps per size.
void BM_SharpScale(benchmark::State &state)
{
    const QImage screen = streamScreen(state.range(0) == 480);
    QImage surface(targetSize(state), QImage::Format_RGB32);
    M8SharpScaler::Plan plan(sourceSize(state), targetSize(state));
    for (auto _ : state) {
        plan.run(screen, surface);
        benchmark::DoNotOptimize(surface.constBits());
        benchmark::ClobberMemory();
    }
    setLabel(state);
}

// The same frame with the tables built anew, as after every resize.
void BM_SharpScaleNewSize(benchmark::State &state)
{
    const QImage screen = streamScreen(state.range(0) == 480);
    QImage surface(targetSize(state), QImage::Format_RGB32);
    for (auto _ : state) {
        M8SharpScaler::Plan plan(sourceSize(state), targetSize(state));
        plan.run(screen, surface);
        benchmark::DoNotOptimize(surface.constBits());
        benchmark::ClobberMemory();
    }
    setLabel(state);
}

// Copying the target surface's bytes once: the memory traffic of any scale to that size.
void BM_CopySurfaceBytes(benchmark::State &state)
{
    const QSize target = targetSize(state);
    const std::size_t bytes = std::size_t(target.width()) * std::size_t(target.height()) * 4;
    std::vector<unsigned char> from(bytes, 0x5A);
    std::vector<unsigned char> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    setLabel(state);
}

// Every window size for the 480 x 320 screen, the largest for the 320 x 240 one.
void sizes(benchmark::internal::Benchmark *benchmark)
{
    for (const auto &target : {std::pair{1440, 960}, std::pair{960, 720}, std::pair{1366, 911}})
        benchmark->Args({480, 320, target.first, target.second});
    benchmark->Args({320, 240, 1440, 960});
    benchmark->Unit(benchmark::kMicrosecond);
}

void chainSizes(benchmark::internal::Benchmark *benchmark)
{
    sizes(benchmark);
    benchmark->Iterations(6 * kFrames);
}

} // namespace

BENCHMARK(BM_DisplayChain)->Apply(chainSizes);
BENCHMARK(BM_SharpScale)->Apply(sizes);
BENCHMARK(BM_CopySurfaceBytes)->Apply(sizes);
BENCHMARK(BM_SharpScaleNewSize)->Apply(sizes);

BENCHMARK_MAIN();
