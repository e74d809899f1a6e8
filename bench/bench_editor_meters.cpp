// The sample editor's live meters at the meter rate: each tick hands the editor's playback one
// engine snapshot as a 60 Hz feed brings it, then lets the window repaint what changed,
// offscreen. Measured: the output column's meter, true-peak/RMS and loudness readouts with the
// limiter panel open, beside a bare M8LevelMeter of the same size fed the same levels. CPU time
// per iteration is the paint cost of one tick; the goal is at most 3× the bare meter and under
// 833 µs (5 % of a core at 60 Hz).
#include "audio/EditorEngineTypes.h"
#include "design/ControlClock.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8LevelMeter.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/ui/EditorMeterViews.h"
#include "editor/ui/SampleLimiterPanel.h"

#include <QApplication>
#include <QFocusFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "CoreBenchmarkMain.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <memory>
#include <typeinfo>

namespace {

using quillo::EngineLevels;
using quillo::M8LevelMeter;
using quillo::SampleEditorPlayback;

constexpr int kTicks = 600;
constexpr QSize kMeterSize(86, 220);

// A snapshot that moves like music: a slow swell with a faster flutter, the limiter working
// on the loud parts.
EngineLevels levelsAt(int tick)
{
    const double t = tick / 60.0;
    const auto level = [t](double phase) {
        return float(-14 + 10 * std::sin(0.7 * t + phase) + 6 * std::sin(9.1 * t + 2 * phase));
    };
    EngineLevels levels;
    levels.playing = true;
    levels.peakDB = std::max(level(0), level(1.3));
    levels.averageDB = levels.peakDB - 9;
    levels.gainReductionDB = std::max(0.f, levels.peakDB + 6);
    levels.compressorGainReductionDB = std::max(0.f, levels.peakDB + 12) / 2;
    levels.meter.peakL = level(0);
    levels.meter.peakR = level(1.3);
    levels.meter.rmsL = level(0) - 9;
    levels.meter.rmsR = level(1.3) - 9;
    levels.meter.truePeakMaxL = level(0) + 0.4f;
    levels.meter.truePeakMaxR = level(1.3) + 0.4f;
    levels.meter.momentaryLUFS = level(0.5) - 6;
    levels.meter.shortTermLUFS = level(0.2) - 7;
    levels.meter.integratedLUFS = -16.f + float(tick % 7) * 0.1f;
    return levels;
}

// The C++ class of `object`, also for a widget class without Q_OBJECT (whose meta-object is
// its base's).
QString className(const QObject &object)
{
    const char *mangled = typeid(object).name();
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, nullptr), &std::free);
    return QString::fromLatin1(name ? name.get() : mangled);
}

// Counts the paint events the widgets get, by class, to show what a tick repaints.
class PaintCounter : public QObject
{
public:
    std::map<QString, int> byClass;
    int total = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            QString name = className(*watched);
            // An overhang frame paints for the control it floats above.
            if (auto *frame = qobject_cast<QFocusFrame *>(watched); frame && frame->widget())
                name += QStringLiteral(" of ") + className(*frame->widget());
            ++byClass[name];
            ++total;
        }
        return false;
    }
};

// Lets the offscreen window paint what the tick changed.
void paintTick()
{
    QCoreApplication::processEvents();
}

void feedMeters(benchmark::State &state, bool withPanel, bool withColumn)
{
    quillo::ManualControlClock clock;
    SampleEditorPlayback playback;
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    if (withColumn) {
        auto *column = new QVBoxLayout();
        column->addWidget(new quillo::SamplePeakReadout(
            playback, [] {}, &window));
        quillo::SampleLevelMeter::Options options;
        options.ceilingDB = -0.3;
        options.compressing = true;
        options.reservedLanes = 2;
        auto *meter = new quillo::SampleLevelMeter(playback, options, &window);
        meter->setClock(&clock);
        meter->setFixedSize(kMeterSize);
        column->addWidget(meter);
        column->addWidget(new quillo::SampleLoudnessReadout(playback, &window));
        row->addLayout(column);
    }
    quillo::SampleLimiterPanel::Actions actions;
    actions.onBegin = actions.onEnd = actions.resetCeiling = actions.resetRelease = [] {};
    actions.setCeiling = actions.setRelease = [](double) {};
    actions.setStyle = [](quillo::LimiterStyle) {};
    auto *panel = new quillo::SampleLimiterPanel(
        playback, new quillo::M8LEDToggle(QStringLiteral("LIMIT")), actions, &window);
    panel->setShown({});
    row->addWidget(panel);
    panel->setVisible(withPanel);
    window.show();
    paintTick();

    const auto position = [](double seconds) { return seconds; };
    PaintCounter paints;
    qApp->installEventFilter(&paints);
    int tick = 0;
    for (auto _ : state) {
        clock.advance(std::chrono::microseconds(16'667));
        playback.apply(levelsAt(tick), tick / 60.0, position);
        paintTick();
        ++tick;
    }
    qApp->removeEventFilter(&paints);
    state.counters["paints_per_tick"] = double(paints.total) / std::max(tick, 1);
    if (qEnvironmentVariableIsSet("QUILLO_BENCH_PAINTS"))
        for (const auto &[name, count] : paints.byClass)
            qInfo("%s: %d", qPrintable(name), count);
}
void outputColumnWithLimiterPanel(benchmark::State &state)
{
    feedMeters(state, true, true);
}
BENCHMARK(outputColumnWithLimiterPanel)->Unit(benchmark::kMicrosecond)->Iterations(kTicks);

// The parts alone, to tell where a tick's cost lies.
void outputColumn(benchmark::State &state)
{
    feedMeters(state, false, true);
}
BENCHMARK(outputColumn)->Unit(benchmark::kMicrosecond)->Iterations(kTicks);

void limiterPanel(benchmark::State &state)
{
    feedMeters(state, true, false);
}
BENCHMARK(limiterPanel)->Unit(benchmark::kMicrosecond)->Iterations(kTicks);

void bareMeter(benchmark::State &state)
{
    quillo::ManualControlClock clock;
    M8LevelMeter meter(M8LevelMeter::Axis::vertical);
    meter.setClock(&clock);
    meter.setFixedSize(kMeterSize);
    meter.show();
    paintTick();
    PaintCounter paints;
    qApp->installEventFilter(&paints);
    int tick = 0;
    for (auto _ : state) {
        clock.advance(std::chrono::microseconds(16'667));
        const quillo::SampleEditorMeter levels = levelsAt(tick).meter;
        meter.setChannels({{levels.peakL, levels.rmsL}, {levels.peakR, levels.rmsR}});
        paintTick();
        ++tick;
    }
    qApp->removeEventFilter(&paints);
    state.counters["paints_per_tick"] = double(paints.total) / std::max(tick, 1);
}
BENCHMARK(bareMeter)->Unit(benchmark::kMicrosecond)->Iterations(kTicks);

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless told otherwise: the bench needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return quillo::bench::runWithApplication<QApplication>(argc, argv);
}
