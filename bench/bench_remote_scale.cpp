// The REMOTE screen's sharp scale from the M8's 320 x 240 and 480 x 320 screens to window sizes,
// beside a plain copy of the target surface's bytes as the floor any scale pays.
#include "remote/M8SharpScaler.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using quillo::M8SharpScaler;

// A screen like the M8's: background, text-like strokes, a cursor box and a scope trace.
QImage trackerScreen(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x10, 0x10, 0x18));
    QPainter painter(&image);
    painter.setPen(QColor(0xFF, 0xFF, 0xFF));
    for (int row = 0; row < size.height() / 12; ++row)
        for (int column = 0; column < size.width() / 10; column += 2)
            painter.drawLine(column * 10, row * 12 + 2, column * 10 + 6, row * 12 + 9);
    painter.fillRect(QRect(8, 40, size.width() / 3, 11), QColor(0x30, 0xA0, 0xFF));
    painter.setPen(QColor(0x60, 0xFF, 0x60));
    for (int x = 0; x < size.width() / 2; ++x)
        painter.drawPoint(size.width() / 2 + x, 12 + (x * 7 % 13) - 6);
    return image;
}

void setLabel(benchmark::State &state)
{
    state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)) + " -> " +
                   std::to_string(state.range(2)) + "x" + std::to_string(state.range(3)));
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One frame through the tables the scaler keeps per size.
void BM_SharpScale(benchmark::State &state)
{
    const QSize source(int(state.range(0)), int(state.range(1)));
    const QSize target(int(state.range(2)), int(state.range(3)));
    const QImage screen = trackerScreen(source);
    QImage surface(target, QImage::Format_RGB32);
    M8SharpScaler::Plan plan(source, target);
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
    const QSize source(int(state.range(0)), int(state.range(1)));
    const QSize target(int(state.range(2)), int(state.range(3)));
    const QImage screen = trackerScreen(source);
    QImage surface(target, QImage::Format_RGB32);
    for (auto _ : state) {
        M8SharpScaler::Plan plan(source, target);
        plan.run(screen, surface);
        benchmark::DoNotOptimize(surface.constBits());
        benchmark::ClobberMemory();
    }
    setLabel(state);
}

// Copying the target surface's bytes once: the memory traffic of any scale to that size.
void BM_CopySurfaceBytes(benchmark::State &state)
{
    const QSize target(int(state.range(2)), int(state.range(3)));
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

void sizes(benchmark::internal::Benchmark *benchmark)
{
    for (const auto &source : {std::pair{320, 240}, std::pair{480, 320}})
        for (const auto &target : {std::pair{1440, 960}, std::pair{960, 720}, std::pair{1366, 911}})
            benchmark->Args({source.first, source.second, target.first, target.second});
    benchmark->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_SharpScale)->Apply(sizes);
BENCHMARK(BM_SharpScaleNewSize)->Apply(sizes);
BENCHMARK(BM_CopySurfaceBytes)->Apply(sizes);

BENCHMARK_MAIN();
