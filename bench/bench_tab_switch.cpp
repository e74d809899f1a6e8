// Switching tabs in the real main window, offscreen, with nothing connected: BACKUP to REMOTE and
// back, beside BACKUP to RESTORE and back. A switch is the work the GUI thread does before the
// window answers again: the selection, the events it posted and a repaint of the whole window.
// Goal: the REMOTE round within 1.5 times the other.
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "app/QuilloApp.h"
#include "core/AppSettings.h"
#include "core/ModelWorkers.h"

#include <QApplication>
#include <QTemporaryDir>

#include "BrowseTabBench.h"
#include "CoreBenchmarkMain.h"
#include "WaitForEvents.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace quillo;
using namespace quillo::bench;

// The application over a fresh home, its window showing BACKUP.
struct Window {
    QTemporaryDir home;
    std::unique_ptr<QuilloApp> app;
    std::unique_ptr<MainWindow> window;

    Window()
    {
        app = appOverHome(home);
        app->services().settings.setMainTab(MainTab::backup);
        window = std::make_unique<MainWindow>(app->services());
        window->resize(1400, 900);
        window->show();
        window->activateWindow();
        waitForEvents([&] { return screen(MainTab::backup); });
    }
    ~Window()
    {
        window.reset();
        ModelWorkers::waitForProcessIdle(std::chrono::seconds(30));
        QCoreApplication::processEvents();
        app.reset();
    }

    // The tab's screen once it shows.
    QWidget *screen(MainTab tab) const
    {
        for (QWidget *widget : window->findChildren<QWidget *>())
            if (widget->property("quilloTab").toInt() == static_cast<int>(tab) &&
                widget->isVisible())
                return widget;
        return nullptr;
    }

    // Selects `tab` and paints the window with it.
    void switchTo(MainTab tab)
    {
        app->services().settings.setMainTab(tab);
        QCoreApplication::sendPostedEvents();
        window->repaint();
    }
};

void BM_RemoteRoundBesideRestoreRound(benchmark::State &state)
{
    Window window;
    Steady::duration remote{};
    Steady::duration other{};
    for (auto _ : state) {
        Steady::time_point start = Steady::now();
        window.switchTo(MainTab::remote);
        window.switchTo(MainTab::backup);
        remote += Steady::now() - start;
        start = Steady::now();
        window.switchTo(MainTab::restore);
        window.switchTo(MainTab::backup);
        other += Steady::now() - start;
        state.PauseTiming();
        // What the switches left to later events (old screens deleted) runs outside the rounds.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["remote_round_ms"] = ms(remote) / n;
    state.counters["restore_round_ms"] = ms(other) / n;
    state.counters["ratio"] = ms(remote) / ms(other);
}
BENCHMARK(BM_RemoteRoundBesideRestoreRound)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return quillo::bench::runWithApplication<QApplication>(argc, argv);
}
