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
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sndfile.h>
#include <vector>

namespace {

using namespace quillo;

constexpr int kRate = 44100;
constexpr int kSeconds = 30;
constexpr int kSteps = 600;

bool writeTone(const QString &path)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> frames(static_cast<std::size_t>(kRate) * 2);
    for (int second = 0; second < kSeconds; ++second) {
        for (int i = 0; i < kRate; ++i) {
            const double t = (second * kRate + i) / double(kRate);
            frames[2 * i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 220 * t));
            frames[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * M_PI * 330 * t));
        }
        sf_writef_float(file, frames.data(), kRate);
    }
    sf_close(file);
    return true;
}

int widgetCount()
{
    return static_cast<int>(QApplication::allWidgets().size());
}

// The sheet over its file, loaded and laid out; closed at the end.
struct OpenSheet {
    QTemporaryDir folder;
    QSettings defaults{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    AppSettings settings{defaults};
    ManualClock clock; // the autosave never runs
    AudioPlayerService player;
    SampleEditorSheet *sheet = nullptr;

    bool open()
    {
        const QString path = folder.filePath(QStringLiteral("tone.wav"));
        if (!writeTone(path))
            return false;
        SampleEditorPresentation p;
        p.identity = {path, QStringLiteral("tone.wav"), std::nullopt, std::nullopt};
        p.player = &player;
        p.settings = &settings;
        p.clock = &clock;
        SampleEditorWindowController &controller = SampleEditorWindowController::shared();
        controller.present(p);
        controller.window()->resize(1100, 760);
        sheet = controller.sheet();
        QElapsedTimer waited;
        waited.start();
        while (sheet->model().loader().isLoading() || !sheet->model().loader().waveform()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (waited.elapsed() > 30000)
                return false;
        }
        settle();
        return true;
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    ~OpenSheet()
    {
        SampleEditorWindowController::shared().closeEditorWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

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
        vm.setFadeIn(stepValue(step++));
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
        vm.setFadeIn(stepValue(step++));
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
    open.sheet->model().setCompressorEnabled(true);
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
        vm.setCompressorThresholdDB(thresholdValue(step++));
        knob.repaint();
    }
}
BENCHMARK(modelCompThresholdAnchor)->Unit(benchmark::kMicrosecond)->Iterations(kSteps);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Saved edits and caches go to a folder of the run's own.
    QTemporaryDir home;
    for (const char *name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.filePath(QString::fromLatin1(name)).toLocal8Bit());
    return quillo::bench::runWithApplication<QApplication>(argc, argv);
}
