// One frame of a stereo level meter: new levels as a 60 Hz meter feed brings them, then the
// whole meter (its cached scale and the bars over it) painted into an image, offscreen. The time
// per iteration is the time per frame; the goal is under 200 µs.
#include "design/ControlClock.h"
#include "design/components/M8LevelMeter.h"
#include "design/components/M8MeterScale.h"

#include <QApplication>
#include <QImage>

#include "CoreBenchmarkMain.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

using quillo::M8LevelMeter;

constexpr int kFrames = 1000;
constexpr auto kFrameTime = std::chrono::microseconds(16'667);

// A level that moves like music: a slow swell with a faster flutter, now and then past 0 dB.
M8LevelMeter::Channel channelAt(int frame, double phase)
{
    const double t = frame / 60.0;
    const double peak = -18 + 12 * std::sin(0.7 * t + phase) + 8 * std::sin(9.1 * t + 2 * phase);
    return {peak, peak - 9};
}

void paintFrames(benchmark::State &state, M8LevelMeter::Axis axis)
{
    quillo::ManualControlClock clock;
    M8LevelMeter meter(axis);
    meter.setClock(&clock);
    meter.resize(meter.sizeHint());
    meter.show();
    QCoreApplication::processEvents();
    QImage image(meter.size(), QImage::Format_ARGB32_Premultiplied);
    // The first paint loads the fonts and lays out the scale, once per meter; frames reuse it.
    meter.render(&image);

    int frame = 0;
    for (auto _ : state) {
        clock.advance(kFrameTime);
        meter.setChannels({channelAt(frame, 0.0), channelAt(frame, 1.3)});
        image.fill(Qt::transparent);
        meter.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        ++frame;
    }
    state.counters["scale_renders"] = meter.scale()->renderCount();
}

void verticalMeter(benchmark::State &state)
{
    paintFrames(state, M8LevelMeter::Axis::vertical);
}
BENCHMARK(verticalMeter)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);

void horizontalMeter(benchmark::State &state)
{
    paintFrames(state, M8LevelMeter::Axis::horizontal);
}
BENCHMARK(horizontalMeter)->Unit(benchmark::kMicrosecond)->Iterations(kFrames);

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless told otherwise: the bench needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return quillo::bench::runWithApplication<QApplication>(argc, argv);
}
