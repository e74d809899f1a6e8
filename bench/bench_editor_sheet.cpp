// One fade-in knob step in the real sample editor sheet (1100 × 760, offscreen, TRIM page, a
// 30 s stereo file): the knob's change goes through its closure to the model, the sheet's
// controls follow, and what changed is repainted. The anchor in the same run is the model's own
// setFadeIn plus a repaint of that knob alone. Goals: at most twice the anchor and under 2 ms a
// step; no widget is made or deleted by a step ("widgets_made" counts them). The OUTPUT page is
// measured the same way with COMP's threshold knob against the model's setCompressorThresholdDB.
#include "audio/AudioPlayerService.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "design/components/M8Knob.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorCompCard.h"
#include "editor/ui/SampleEditorOutputPage.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorTrimPage.h"
#include "editor/ui/SampleEditorWindowController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include "CoreBenchmarkMain.h"
#include "OpenEditorSheet.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sndfile.h>
#include <vector>

namespace {

using namespace quillo;
using bench::OpenSheet;
using bench::widgetCount;
constexpr int kSteps = 600;

double stepValue(int step)
{
    return 0.01 * (step % 100 + 1);
}

void sheetFadeInStep(benchmark::State &state)
{
    OpenSheet open;
    if (!open.open()) {
        state.SkipWithError("the sheet did not load");
        return;
    }
    M8Knob &knob = *open.sheet->trimPage()->fadeTimeKnob(FadeZone::fadeIn);
    const int widgets = widgetCount();
    int step = 0;
    for (auto _ : state) {
        Q_EMIT knob.valueProposed(stepValue(step++));
        // Paint what the step marked dirty, as the next frame would.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    state.counters["widgets_made"] = widgetCount() - widgets;
    state.counters["fade_in"] = open.sheet->model().processing().fadeIn;
}
BENCHMARK(sheetFadeInStep)->Unit(benchmark::kMicrosecond)->Iterations(kSteps);

void modelFadeInAnchor(benchmark::State &state)
{
    OpenSheet open;
    if (!open.open()) {
        state.SkipWithError("the sheet did not load");
        return;
    }
    M8Knob &knob = *open.sheet->trimPage()->fadeTimeKnob(FadeZone::fadeIn);
    SampleEditorViewModel &vm = open.sheet->model();
    int step = 0;
    for (auto _ : state) {
        vm.trim().setFadeIn(stepValue(step++));
        knob.repaint();
    }
}
BENCHMARK(modelFadeInAnchor)->Unit(benchmark::kMicrosecond)->Iterations(kSteps);

// Where the anchor's time goes: the model's step with the sheet's listeners, no painting.
void modelFadeInAlone(benchmark::State &state)
{
    OpenSheet open;
    if (!open.open()) {
        state.SkipWithError("the sheet did not load");
        return;
    }
    SampleEditorViewModel &vm = open.sheet->model();
    int step = 0;
    for (auto _ : state)
        vm.trim().setFadeIn(stepValue(step++));
}
BENCHMARK(modelFadeInAlone)->Unit(benchmark::kMicrosecond)->Iterations(kSteps);

// And the knob's own painting, into an image (no window flush).
void fadeInKnobPaint(benchmark::State &state)
{
    OpenSheet open;
    if (!open.open()) {
        state.SkipWithError("the sheet did not load");
        return;
    }
    M8Knob &knob = *open.sheet->trimPage()->fadeTimeKnob(FadeZone::fadeIn);
    QImage image(knob.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        knob.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(fadeInKnobPaint)->Unit(benchmark::kMicrosecond)->Iterations(kSteps);

double thresholdValue(int step)
{
    return -1.0 * (step % 60);
}

// The OUTPUT page shown with COMP on; its threshold knob.
M8Knob *showCompThreshold(OpenSheet &open)
{
    open.sheet->model().selection().setPage(SampleEditorSelection::EditorPage::output);
    open.sheet->model().dynamics().setCompressorEnabled(true);
    OpenSheet::settle();
    return open.sheet->outputPage()->compCard()->thresholdKnob();
}

void sheetCompThresholdStep(benchmark::State &state)
{
    OpenSheet open;
    if (!open.open()) {
        state.SkipWithError("the sheet did not load");
        return;
    }
    M8Knob &knob = *showCompThreshold(open);
    const int widgets = widgetCount();
    int step = 0;
    for (auto _ : state) {
        Q_EMIT knob.valueProposed(thresholdValue(step++));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    state.counters["widgets_made"] = widgetCount() - widgets;
    state.counters["threshold"] = open.sheet->model().processing().compressor->thresholdDB;
}
BENCHMARK(sheetCompThresholdStep)->Unit(benchmark::kMicrosecond)->Iterations(kSteps);

void modelCompThresholdAnchor(benchmark::State &state)
{
    OpenSheet open;
    if (!open.open()) {
        state.SkipWithError("the sheet did not load");
        return;
    }
    M8Knob &knob = *showCompThreshold(open);
    SampleEditorViewModel &vm = open.sheet->model();
    int step = 0;
    for (auto _ : state) {
        vm.dynamics().setCompressorThresholdDB(thresholdValue(step++));
        knob.repaint();
    }
}
BENCHMARK(modelCompThresholdAnchor)->Unit(benchmark::kMicrosecond)->Iterations(kSteps);

} // namespace

int main(int argc, char **argv)
{
    return quillo::bench::runEditorBenchmarks(argc, argv);
}
