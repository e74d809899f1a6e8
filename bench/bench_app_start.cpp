// Start-up cost of the application shell: from building QuilloApp (a test host over fresh XDG
// folders) to the first painted main window, beside a bare QMainWindow painted alike. Offscreen.
#include "app/MainWindow.h"
#include "app/QuilloApp.h"
#include "core/ModelWorkers.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Notes the first paint of any widget of `window`.
class FirstPaint : public QObject
{
public:
    // The filter sits on the application object, so it sees the events of each widget, the
    // window's children included.
    explicit FirstPaint(QWidget &window) : m_window(window) { qApp->installEventFilter(this); }
    ~FirstPaint() override { qApp->removeEventFilter(this); }

    // Polls the event loop with no time limit, so the window must already be shown. The flag is
    // set just before the paint is delivered and read after processEvents returns, so that paint
    // has run by then.
    void waitForIt()
    {
        while (!m_painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *widget = qobject_cast<QWidget *>(watched);
            // window() gives a child's top-level widget and a window itself, so a paint of either
            // counts, while paints of other windows don't.
            if (widget && widget->window() == &m_window)
                m_painted = true;
        }
        return false;
    }

private:
    QWidget &m_window;
    bool m_painted = false;
};

// Fresh home, settings and XDG folders for one start.
struct FreshHome {
    QTemporaryDir dir;
    // Must run before QuilloApp is built, so that the app finds these paths. Each variable gets a
    // path of its own, such as XDG_CACHE_HOME below `dir`.
    FreshHome()
    {
        for (const char *name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(name, (dir.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
    }
    QString settingsFile() const { return dir.filePath(QStringLiteral("settings.ini")); }
};

void showAndWait(QWidget &window)
{
    // Installed before show(), so a paint delivered during show() is not missed.
    FirstPaint paint(window);
    window.show();
    paint.waitForIt();
}

void BM_QuilloAppToFirstPaintedMainWindow(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto home = std::make_unique<FreshHome>();
        state.ResumeTiming();

        auto app = std::make_unique<quillo::QuilloApp>(
            quillo::QuilloApp::Options{.testHost = true, .settingsFile = home->settingsFile()});
        auto window = std::make_unique<quillo::MainWindow>(app->services());
        showAndWait(*window);

        state.PauseTiming();
        // The order matters: the window was built over the app's services and goes first, and the
        // folder goes last, once the workers are idle and can no longer use files in it.
        window.reset();
        app.reset();
        quillo::ModelWorkers::waitForProcessIdle(std::chrono::seconds(30));
        QCoreApplication::processEvents();
        home.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QuilloAppToFirstPaintedMainWindow)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_BareMainWindowToFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        auto window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QLabel(QStringLiteral("Quillo")));
        window->resize(quillo::MainWindow::kDefaultSize);
        showAndWait(*window);

        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareMainWindowToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, which is when Qt picks its platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Iterations destroy their only window, which must not ask the application to quit between
    // runs.
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
