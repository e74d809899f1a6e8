// The BROWSE tab of the real main window, offscreen, over 20 card-like versions of 10,000 files
// (hard-linked between versions as the backups make them), caches warm:
// - a click on a version's sidebar row until the list has painted its first rows, beside a bare
//   walk (readdir and fstatat) of the whole version: at most 1 times the walk; while the rest of
//   the tree is read, the lateness of a 1 ms timer (the GUI thread's longest stall): at most
//   16 ms;
// - Down held through a folder of 5,000 WAV files, audition off: each step until the moved rows
//   and the new preview have painted, beside one full repaint of the tab (grab()): at most 1.5
//   times, and no step over 16 ms;
// - the heap after clicking through all 20 versions against after the first: at most 1.3 times.
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "app/QuilloApp.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseDetailPane.h"
#include "browse/ui/BrowseSidebar.h"
#include "browse/ui/BrowseView.h"
#include "browse/ui/VersionPanel.h"
#include "browse/ui/VersionPanelList.h"
#include "browse/ui/VersionPanelPreviewColumn.h"
#include "core/AppSettings.h"
#include "core/ModelWorkers.h"
#include "design/components/M8TitleBar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include "BareWalk.h"
#include "BrowseTabBench.h"
#include "CoreBenchmarkMain.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <memory>
#include <optional>
#include <unistd.h> // link()

namespace {

using namespace quillo;
using namespace quillo::bench;

void BM_VersionClickToFirstRows(benchmark::State &state)
{
    const Backups &made = backups();
    Tab tab;
    PaintWatch paints;
    Steady::duration clicking{};
    Steady::duration walking{};
    double worstStall = 0;
    int index = 0;
    for (auto _ : state) {
        const int shown = index++ % kVersionCount;
        paints.watch(nullptr);
        const Steady::time_point start = Steady::now();
        tab.showVersion(shown, paints);
        clicking += Steady::now() - start;

        // The rest of the tree is read while a 1 ms timer measures the GUI thread's stalls.
        state.PauseTiming();
        Steady::time_point last = Steady::now();
        double stall = 0;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const Steady::time_point now = Steady::now();
            stall = std::max(stall, ms(now - last) - 1.0);
            last = now;
        });
        ticks.start(1);
        Tab::waitFor([&] { return tab.treeComplete(); });
        ticks.stop();
        worstStall = std::max(worstStall, stall);
        Tab::settle();
        const Steady::time_point walkStart = Steady::now();
        state.counters["entries"] =
            bareWalk(AT_FDCWD, QFile::encodeName(tab.version(shown).url).constData());
        walking += Steady::now() - walkStart;
        state.ResumeTiming();
    }
    (void)made;
    const double n = double(state.iterations());
    state.counters["click_ms"] = ms(clicking) / n;
    state.counters["walk_ms"] = ms(walking) / n;
    state.counters["ratio"] = ms(clicking) / ms(walking);
    state.counters["worst_stall_ms"] = worstStall;
}
BENCHMARK(BM_VersionClickToFirstRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kVersionCount);

void BM_DownThroughFiveThousandSamples(benchmark::State &state)
{
    Tab tab;
    PaintWatch paints;
    tab.showVersion(0, paints);
    Tab::waitFor([&] { return tab.treeComplete(); });
    for (const QString &name : {QStringLiteral("Samples"), QStringLiteral("Many")}) {
        QList<FileNode> rows;
        const auto named = [&](const FileNode &node) { return node.name == name; };
        Tab::waitFor([&] {
            rows = tab.list()->visibleRows();
            return std::any_of(rows.begin(), rows.end(), named);
        });
        const auto found = std::find_if(rows.begin(), rows.end(), named);
        if (found == rows.end()) {
            state.SkipWithError("folder not listed");
            return;
        }
        tab.session().openItem(*found);
    }
    if (!Tab::waitFor([&] { return tab.list()->visibleRows().size() >= kFolderSamples; })) {
        state.SkipWithError("the folder of samples was not listed");
        return;
    }
    tab.session().audition().setAuditionOn(false);
    tab.session().requestFocus(BrowseFocusRequest::list);
    Tab::settle();
    QWidget *rows = tab.list()->listView();
    VersionPanelPreviewColumn *column = tab.view()->detailPane()->versionPanel()->previewColumn();

    // One full repaint of the tab.
    Steady::duration grabbing{};
    constexpr int kGrabs = 20;
    for (int i = 0; i < kGrabs; ++i) {
        const Steady::time_point start = Steady::now();
        const QPixmap picture = tab.view()->grab();
        grabbing += Steady::now() - start;
        benchmark::DoNotOptimize(picture);
    }
    const double grabMs = ms(grabbing) / kGrabs;

    PaintWatch previewPaints;
    Steady::duration stepping{};
    Steady::duration rowsPainting{};
    Steady::duration handling{};
    Steady::duration previewMaking{};
    double worst = 0;
    for (auto _ : state) {
        QWidget *before = column->preview();
        bool fresh = false;
        std::optional<Steady::time_point> rowsAt;
        paints.watch(rows);
        const Steady::time_point start = Steady::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(rows, &press);
        handling += Steady::now() - start;
        const bool shown = Tab::waitFor([&] {
            if (column->preview() != before && column->preview()) {
                previewPaints.watch(column->preview());
                before = column->preview();
                fresh = true;
                previewMaking += Steady::now() - start;
            }
            if (paints.painted() && !rowsAt)
                rowsAt = Steady::now();
            return paints.painted() && fresh && previewPaints.painted();
        });
        rowsPainting += *rowsAt - start;
        if (!shown) {
            state.SkipWithError("a step did not paint its rows and a new preview");
            return;
        }
        const Steady::duration step = Steady::now() - start;
        stepping += step;
        worst = std::max(worst, ms(step));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(rows, &release);
    }
    const double n = double(state.iterations());
    state.counters["step_ms"] = ms(stepping) / n;
    state.counters["rows_ms"] = ms(rowsPainting) / n;
    state.counters["key_handler_ms"] = ms(handling) / n;
    state.counters["new_preview_ms"] = ms(previewMaking) / n;
    state.counters["grab_ms"] = grabMs;
    state.counters["ratio"] = ms(stepping) / n / grabMs;
    state.counters["worst_step_ms"] = worst;
}
BENCHMARK(BM_DownThroughFiveThousandSamples)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(500);

void BM_HeapAfterAllVersions(benchmark::State &state)
{
    for (auto _ : state) {
        Tab tab;
        PaintWatch paints;
        Tab::settle();
        const std::size_t before = heapInUse();
        tab.showVersion(0, paints);
        Tab::waitFor([&] { return tab.treeComplete(); });
        Tab::settle();
        const std::size_t first = heapInUse();
        for (int index = 1; index < kVersionCount; ++index) {
            paints.watch(nullptr);
            tab.showVersion(index, paints);
            Tab::waitFor([&] { return tab.treeComplete(); });
            Tab::settle();
        }
        Tab::settle();
        const std::size_t all = heapInUse();
        state.counters["first_MiB"] = double(first - before) / (1 << 20);
        state.counters["all_MiB"] = double(all - before) / (1 << 20);
        state.counters["all_over_first"] = double(all - before) / double(first - before);
    }
}
BENCHMARK(BM_HeapAfterAllVersions)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return quillo::bench::runWithApplication<QApplication>(argc, argv);
}
