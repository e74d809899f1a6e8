// The editor's waveform view alone at 1200 × 300 (offscreen) over a 10-minute 48 kHz stereo
// 24-bit file, at the screen's pixel ratio (run again with QT_SCALE_FACTOR=2 for ratio 2):
// (a) a full repaint with every visible tile rendered afresh, as after a display-zoom step, at
//     zoom 1, 64 and single samples, beside the anchor: a bare QPainter::drawPolyline of the
//     same number of peaks (min and max per pixel column, both channels) into an image of the
//     same size. Goals: under 2 ms and at most twice the anchor.
// (b) one playhead frame while playing: under 0.2 ms, no tile rendered.
// (c) a one-pixel scroll with warm tiles: under 0.5 ms.
// Each step paints what the change scheduled, as the event loop would. "tiles" counts the tiles
// rendered per iteration, "columns" the device columns of waveform tiles drawn.
#include "editor/SampleEditorPlayback.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "OpenEditorSheet.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sndfile.h>
#include <vector>

namespace {

using namespace quillo;

constexpr int kRate = 48000;
constexpr int kSeconds = 600;
constexpr int kWidth = 1200;
constexpr int kHeight = 300;

bool writeLongFile(const QString &path)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> frames(static_cast<std::size_t>(kRate) * 2);
    for (int second = 0; second < kSeconds; ++second) {
        const double level = 0.2 + 0.7 * std::abs(std::sin(second * 0.05));
        for (int i = 0; i < kRate; ++i) {
            const double t = (static_cast<double>(second) * kRate + i) / kRate;
            frames[2 * static_cast<std::size_t>(i)] =
                static_cast<float>(level * std::sin(2 * M_PI * 110 * t));
            frames[2 * static_cast<std::size_t>(i) + 1] =
                static_cast<float>(level * 0.7 * std::sin(2 * M_PI * 165 * t));
        }
        sf_writef_float(file, frames.data(), kRate);
    }
    sf_close(file);
    return true;
}

// The editor over the long file and a view of its own on the model instead of the sheet's.
struct Scene {
    bench::OpenSheet editor;
    std::unique_ptr<SampleEditorWaveform> view; // declared after: goes before the editor closes

    bool open()
    {
        if (!editor.open(QStringLiteral("long.wav"), writeLongFile, 120000))
            return false;
        // The sheet's own waveform would share the model's one-entry geometry cache at another
        // width, and so redraw both views' tiles in turn.
        editor.sheet->waveform()->hide();
        view = std::make_unique<SampleEditorWaveform>(model());
        view->setClock(editor.clock);
        view->resize(kWidth, kHeight);
        view->show();
        bench::OpenSheet::settle();
        return model().viewport().visibleWidth() == kWidth;
    }

    SampleEditorViewModel &model() const { return editor.sheet->model(); }

    // Zooms to `zoom` around the file's middle and waits for the detail it needs.
    void zoomTo(double zoom)
    {
        model().viewport().setZoom(zoom);
        model().viewport().scrollTo(kSeconds / 2.0, 0.5, kWidth);
        view->repaint();
        WaveformDetailLoader &loader = model().detailLoader();
        QElapsedTimer waited;
        waited.start();
        while ((loader.runningCount() > 0 || !loader.queued().empty()) &&
               waited.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            view->repaint();
        }
        view->repaint();
    }
};

Scene *scene = nullptr;

// Paints what the last change scheduled, as the event loop's next turn would.
void paintScheduled()
{
    QCoreApplication::sendPostedEvents();
}

double zoomOf(std::int64_t arg)
{
    return arg > 0 ? static_cast<double>(arg)
                   : scene->model().viewport().maximumZoom(kWidth); // single samples
}

void freshTilesRepaint(benchmark::State &state)
{
    scene->zoomTo(zoomOf(state.range(0)));
    SampleEditorWaveform &view = *scene->view;
    view.resetPaintStats();
    int step = 0;
    for (auto _ : state) {
        // A display-zoom step changes every tile's value; no value comes back while cached.
        scene->model().viewport().setDisplayZoomDB(0.01 * (1 + step++ % 2000));
        paintScheduled();
    }
    state.counters["paints"] =
        benchmark::Counter(view.paintStats().paints, benchmark::Counter::kAvgIterations);
    state.counters["zoom"] = scene->model().viewport().zoom();
    state.counters["ratio"] = view.devicePixelRatioF();
    state.counters["tiles"] =
        benchmark::Counter(view.paintStats().waveTilesRendered, benchmark::Counter::kAvgIterations);
    state.counters["columns"] =
        benchmark::Counter(static_cast<double>(view.paintStats().waveColumnsDrawn),
                           benchmark::Counter::kAvgIterations);
    scene->model().viewport().setDisplayZoomDB(0);
}
BENCHMARK(freshTilesRepaint)->Arg(1)->Arg(64)->Arg(0)->Unit(benchmark::kMicrosecond);

// The anchor: min and max per pixel column of both channels as four polylines.
void barePolylines(benchmark::State &state)
{
    const double ratio = scene->view->devicePixelRatioF();
    QImage image(static_cast<int>(kWidth * ratio), static_cast<int>(kHeight * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    std::vector<QPolygonF> lines(4, QPolygonF(kWidth));
    for (int x = 0; x < kWidth; ++x) {
        const double level = 0.2 + 0.7 * std::abs(std::sin(x * 0.01));
        for (int line = 0; line < 4; ++line) {
            const double sign = line % 2 ? -1 : 1;
            const double half = line < 2 ? kHeight / 4.0 : kHeight * 3 / 4.0;
            lines[static_cast<std::size_t>(line)][x] = QPointF(x, half - sign * level * 70);
        }
    }
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Qt::white, 1));
        for (const QPolygonF &line : lines)
            painter.drawPolyline(line);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["ratio"] = ratio;
}
BENCHMARK(barePolylines)->Unit(benchmark::kMicrosecond);

void playheadFrame(benchmark::State &state)
{
    scene->zoomTo(1);
    SampleEditorWaveform &view = *scene->view;
    SampleEditorPlayback &playback = scene->model().playback();
    playback.updateTime(10, 10);
    playback.setPlaying(true);
    view.repaint();
    bench::OpenSheet::settle();
    view.resetPaintStats();
    double time = 10;
    for (auto _ : state) {
        time += 0.5;
        playback.updateTime(time, time);
        view.playheadFrame();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    state.counters["tiles"] = benchmark::Counter(view.paintStats().waveTilesRendered +
                                                     view.paintStats().laneTilesRendered,
                                                 benchmark::Counter::kAvgIterations);
    state.counters["paints"] =
        benchmark::Counter(view.paintStats().paints, benchmark::Counter::kAvgIterations);
    playback.setPlaying(false);
    bench::OpenSheet::settle();
}
BENCHMARK(playheadFrame)->Unit(benchmark::kMicrosecond)->Iterations(400);

void onePixelScroll(benchmark::State &state)
{
    scene->zoomTo(64);
    SampleEditorWaveform &view = *scene->view;
    WaveformScrollOffset &offset = scene->model().viewport().scrollOffset();
    const double start = offset.value();
    view.repaint();
    view.resetPaintStats();
    int step = 0;
    for (auto _ : state) {
        // Back and forth over two points: the tiles stay warm.
        offset.setValue(start + (step++ % 2));
        paintScheduled();
    }
    state.counters["tiles"] = benchmark::Counter(view.paintStats().waveTilesRendered +
                                                     view.paintStats().laneTilesRendered,
                                                 benchmark::Counter::kAvgIterations);
    state.counters["paints"] =
        benchmark::Counter(view.paintStats().paints, benchmark::Counter::kAvgIterations);
    state.counters["columns"] =
        benchmark::Counter(static_cast<double>(view.paintStats().waveColumnsDrawn),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(onePixelScroll)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    quillo::bench::useEditorBenchmarkHome(home);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Scene opened;
    if (!opened.open()) {
        fprintf(stderr, "the long file did not load\n");
        return 1;
    }
    scene = &opened;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scene = nullptr;
    return 0;
}
