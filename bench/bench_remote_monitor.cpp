// The REMOTE tab's drawn M8 on screen: the real RemoteView, lit and bare as while live (no status
// overlay over the picture), at 1600 x 1000 on an offscreen screen of device pixel ratio 1 and one
// of ratio 2. Per frame the generated stream of bench_remote_display goes through the decoder into
// the model's framebuffer, the screen layer asks its scaler for the frame, and the view repaints
// what changed (the picture's changed rows) through the offscreen backing store. Beside it, in the
// same run, the anchor: a bare QPainter::drawImage of the same scaled frame into an image of the
// window's size. Also a full repaint with warm caches and one frame of the power transition.
//
// Goals: the repaint within 1.5 x the anchor; the whole frame within 1.67 ms of CPU at ratio 1
// (60 frames/s in 10 % of one core) and 4.2 ms at ratio 2 (25 %); a full repaint under 8 ms; a
// transition frame under 4 ms.
#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/OperationLock.h"
#include "core/VolumeScanner.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"
#include "remote/M8DeviceMonitor.h"
#include "remote/M8RemoteViewModel.h"
#include "remote/ui/M8Monitor.h"
#include "remote/ui/M8MonitorPower.h"
#include "remote/ui/M8ScreenLayerView.h"
#include "remote/ui/RemoteGlass.h"
#include "remote/ui/RemoteView.h"

#include <QApplication>
#include <QBackingStore>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include "bench_remote_stream.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

using namespace quillo;
using namespace quillo::bench;

// A device side that never sees an M8.
class NoDevices : public M8DeviceWatching
{
public:
    const M8DeviceSnapshot &snapshot() const override { return m_snapshot; }
    void setOnChange(OnChange) override {}
    void start() override {}

private:
    M8DeviceSnapshot m_snapshot;
};

// The REMOTE view over the remote model and the card registry as the app builds them, with a
// settings file of its own, no volumes and no devices. Its framebuffer is fed by hand.
class Rig
{
public:
    explicit Rig(qreal ratio)
    {
        VolumeScanner::Options scanning;
        scanning.volumesProvider = [] { return QList<MountedVolume>{}; };
        scanner = std::make_unique<VolumeScanner>(defaults, scanning);
        CardRegistry::Services services;
        services.operationLock = &lock;
        services.confirmIdentity = [](const SDCard &, std::stop_token) {};
        cards = std::make_unique<CardRegistry>(settings, *scanner, std::move(services));
        M8RemoteViewModel::Options options;
        options.watcher = std::make_unique<NoDevices>();
        options.framebuffer = framebuffer;
        options.audio.pollDevices = false;
        options.audio.devices = [] { return std::vector<M8AudioDevice>{}; };
        options.audio.defaultOutput = [] { return QString(); };
        remote = std::make_unique<M8RemoteViewModel>(*cards, settings, std::move(options));
        view =
            std::make_unique<RemoteView>(*remote, settings, keys, KeyboardLayoutLabels::shared());
        view->monitor().setClock(&clock);

        QScreen *screen = QGuiApplication::primaryScreen();
        for (QScreen *candidate : QGuiApplication::screens())
            if (qFuzzyCompare(candidate->devicePixelRatio(), ratio))
                screen = candidate;
        view->winId();
        view->windowHandle()->setScreen(screen);
        view->setGeometry(QRect(screen->geometry().topLeft() + QPoint(10, 10), QSize(1600, 1000)));
        view->show();
        // Lit as while live, the power transition over, and the status overlay hidden as the
        // live link hides it (no device here, so the model never goes live).
        view->monitor().setOn(true);
        view->glass().overlay().hide();
        clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
        layer().installEventFilter(&paints);
        present(0);
    }

    M8ScreenLayerView &layer() const { return view->screenLayer(); }

    // Feeds frame `f` of the stream and waits until the screen layer has its scaled picture.
    void present(std::size_t f)
    {
        feedFrame(stream(false)[f % stream(false).size()], decoder, *framebuffer, commands);
        QEventLoop loop;
        QObject::connect(&layer(), &M8ScreenLayerView::framePresented, &loop, &QEventLoop::quit);
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        layer().step();
        loop.exec();
    }

    // The same, then the layer's own update paints it: one paint per frame, as in the app.
    void presentAndPaint(std::size_t f)
    {
        const int painted = paints.count;
        feedFrame(stream(false)[f % stream(false).size()], decoder, *framebuffer, commands);
        QEventLoop loop;
        paints.onPaint = [&] { loop.quit(); };
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        layer().step();
        if (paints.count == painted)
            loop.exec();
        paints.onPaint = nullptr;
    }

    // Counts the screen layer's paint events.
    struct PaintCounter : QObject {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                ++count;
                if (onPaint)
                    onPaint();
            }
            return false;
        }
        int count = 0;
        std::function<void()> onPaint;
    };

    QTemporaryDir home;
    QSettings defaults{home.filePath(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    OperationLock lock;
    ManualClock clock;
    std::shared_ptr<M8Framebuffer> framebuffer = std::make_shared<M8Framebuffer>();
    std::unique_ptr<VolumeScanner> scanner;
    std::unique_ptr<CardRegistry> cards;
    std::unique_ptr<M8RemoteViewModel> remote;
    KeyMapStore keys{defaults};
    std::unique_ptr<RemoteView> view;
    PaintCounter paints;
    M8SLIPDecoder decoder;
    std::vector<M8Command> commands;
};

// The rigs of one run, by pixel ratio; main ends them before the application object.
std::map<int, std::unique_ptr<Rig>> &rigs()
{
    static std::map<int, std::unique_ptr<Rig>> made;
    return made;
}

Rig &rig(qreal ratio)
{
    std::unique_ptr<Rig> &made = rigs()[int(ratio)];
    if (!made)
        made = std::make_unique<Rig>(ratio);
    return *made;
}

void label(benchmark::State &state, Rig &r)
{
    const QSize pixels = r.layer().pixels();
    state.SetLabel("ratio " + std::to_string(state.range(0)) + ", picture " +
                   std::to_string(pixels.width()) + "x" + std::to_string(pixels.height()));
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The whole frame: decode, framebuffer, scale on the scaler's thread, present and the one repaint
// the layer's update asks for. Process CPU time, so the scaler thread's work counts.
void BM_WholeFrame(benchmark::State &state)
{
    Rig &r = rig(qreal(state.range(0)));
    std::size_t f = 1;
    const int painted = r.paints.count;
    for (auto _ : state)
        r.presentAndPaint(f++);
    if (r.paints.count - painted != int(state.iterations()))
        state.SkipWithError("not one paint per frame");
    label(state, r);
}
BENCHMARK(BM_WholeFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The view's repaint of a new frame: the picture through the backing store.
void BM_PictureRepaint(benchmark::State &state)
{
    Rig &r = rig(qreal(state.range(0)));
    for (auto _ : state)
        r.layer().repaint();
    label(state, r);
}
BENCHMARK(BM_PictureRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The anchor: the same scaled frame drawn with a bare QPainter into an image of the window's
// size in device pixels.
void BM_AnchorDrawImage(benchmark::State &state)
{
    Rig &r = rig(qreal(state.range(0)));
    const qreal ratio = r.view->devicePixelRatioF();
    // In the backing store's own format.
    QImage::Format format = QImage::Format_RGB32;
    if (const auto *store = dynamic_cast<const QImage *>(r.view->backingStore()->paintDevice()))
        format = store->format();
    QImage window(r.view->size() * ratio, format);
    window.fill(Qt::black);
    const QImage frame = r.layer().frame();
    const QPoint at = r.layer().mapTo(r.view.get(), QPoint(0, 0)) * ratio;
    for (auto _ : state) {
        QPainter painter(&window);
        painter.drawImage(at, frame);
        painter.end();
        benchmark::DoNotOptimize(window.constBits());
        benchmark::ClobberMemory();
    }
    label(state, r);
}
BENCHMARK(BM_AnchorDrawImage)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The whole view repainted with warm caches (case and glass pixmaps made).
void BM_FullRepaint(benchmark::State &state)
{
    Rig &r = rig(qreal(state.range(0)));
    r.view->repaint();
    const int caseRenders = r.view->monitor().caseRenders();
    for (auto _ : state)
        r.view->repaint();
    if (r.view->monitor().caseRenders() != caseRenders)
        state.SkipWithError("the case was rendered again");
    label(state, r);
}
BENCHMARK(BM_FullRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// One frame of the power transition: the cover over the glass, half way through powering off.
void BM_TransitionFrame(benchmark::State &state)
{
    Rig &r = rig(qreal(state.range(0)));
    r.view->setPowerStill(M8MonitorPower::Still{M8MonitorPower::Transition::down, 0.5});
    QCoreApplication::processEvents();
    QWidget *cover = r.view->monitor().cover();
    if (!cover) {
        state.SkipWithError("no power cover");
        return;
    }
    for (auto _ : state)
        cover->repaint();
    r.view->setPowerStill(std::nullopt);
    QCoreApplication::processEvents();
    label(state, r);
}
BENCHMARK(BM_TransitionFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Two offscreen screens, the second at device pixel ratio 2.
const char kScreens[] = R"({"screens": [
    {"name": "plain", "x": 0, "y": 0, "width": 1920, "height": 1200,
     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "dense", "x": 1920, "y": 0, "width": 1920, "height": 1200,
     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}]})";

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir config;
    const QString screens = config.filePath(QStringLiteral("screens.json"));
    QFile file(screens);
    if (!file.open(QIODevice::WriteOnly) || file.write(kScreens) < 0)
        return 1;
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(screens));
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rigs().clear();
    return 0;
}
