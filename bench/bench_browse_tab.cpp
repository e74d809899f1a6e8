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
using Steady = std::chrono::steady_clock;

constexpr int kFileCount = 10000;
constexpr int kVersionCount = 20;
constexpr int kFolderSamples = 5000;
constexpr int kLinkSources = 16;

// A mono 16-bit WAV of `frames` frames of a quiet ramp.
QByteArray smallWave(int frames)
{
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const qint16 value = qint16((i % 200 - 100) * 50);
        data.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    const auto le32 = [](quint32 v) {
        QByteArray bytes;
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(char((v >> shift) & 0xff));
        return bytes;
    };
    const auto le16 = [&](quint16 v) { return le32(v).left(2); };
    QByteArray wave = "RIFF" + le32(quint32(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) +
                      le16(1) + le32(44100) + le32(88200) + le16(2) + le16(16) + "data" +
                      le32(quint32(data.size()));
    return wave + data;
}

// The backup folder: one set of kVersionCount versions whose files are hard links of one small
// WAV (samples) or one tiny file (the rest). "Samples/Many" holds kFolderSamples samples.
struct Backups {
    QTemporaryDir dir;
    QStringList relativeFiles;
    QString setFolder;

    Backups()
    {
        // Links to one file are limited (65,000 on ext4): the files share a few sources.
        QStringList waveFiles;
        QStringList plainFiles;
        for (int i = 0; i < kLinkSources; ++i) {
            waveFiles << dir.filePath(QStringLiteral("wave%1.wav").arg(i));
            plainFiles << dir.filePath(QStringLiteral("plain%1").arg(i));
            for (const auto &[path, bytes] : {std::pair{waveFiles.last(), smallWave(4410)},
                                              std::pair{plainFiles.last(), QByteArray("M8")}}) {
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                    qFatal("cannot write %s", qPrintable(path));
            }
        }
        const char *kinds[] = {"Kick", "Snare", "Hat", "Perc", "Vox", "Bass", "Pad", "FX"};
        relativeFiles << QStringLiteral("System/STARTUP.m8s");
        for (int i = 0; i < 200; ++i)
            relativeFiles << QStringLiteral("Songs/Set %1/Song %2.m8s").arg(i / 20).arg(i);
        for (int i = 0; i < kFolderSamples; ++i)
            relativeFiles << QStringLiteral("Samples/Many/Hit %1.wav").arg(i, 4, 10, QChar(u'0'));
        for (int i = 0; relativeFiles.size() < kFileCount; ++i)
            relativeFiles << QStringLiteral("Samples/%1/Pack %2/%1 %3.wav")
                                 .arg(QLatin1String(kinds[i % 8]))
                                 .arg(i / 400)
                                 .arg(i);

        setFolder = dir.filePath(QStringLiteral("Backups/M8_1"));
        for (int v = 0; v < kVersionCount; ++v) {
            const QString version =
                setFolder +
                QStringLiteral("/backup-2024-03-%1-120000").arg(v + 1, 2, 10, QLatin1Char('0'));
            for (qsizetype i = 0; i < relativeFiles.size(); ++i) {
                const QString &relative = relativeFiles[i];
                const QString path = version + u'/' + relative;
                QDir().mkpath(QFileInfo(path).absolutePath());
                const QString &source = relative.endsWith(QStringLiteral(".wav"))
                                            ? waveFiles[i % kLinkSources]
                                            : plainFiles[i % kLinkSources];
                if (::link(QFile::encodeName(source).constData(),
                           QFile::encodeName(path).constData()) != 0)
                    qFatal("cannot link %s", qPrintable(path));
            }
        }
    }
    QString base() const { return dir.filePath(QStringLiteral("Backups")); }
};

const Backups &backups()
{
    static const Backups made;
    return made;
}

// Notes when a widget below `scope` (the scope included) last painted.
class PaintWatch : public QObject
{
public:
    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    // The first paint of `scope` or a widget inside it from now on.
    void watch(QWidget *scope)
    {
        m_scope = scope;
        m_painted = false;
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_scope) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && (widget == m_scope || m_scope->isAncestorOf(widget)))
                m_painted = true;
        }
        return false;
    }

private:
    QWidget *m_scope = nullptr;
    bool m_painted = false;
};

// The application over a fresh home whose backup folder is `backups()`, its window showing the
// BROWSE tab with the set's tree open.
struct Tab {
    QTemporaryDir home;
    std::unique_ptr<QuilloApp> app;
    std::unique_ptr<MainWindow> window;

    Tab()
    {
        for (const char *name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
        app = std::make_unique<QuilloApp>(QuilloApp::Options{
            .testHost = true, .settingsFile = home.filePath(QStringLiteral("settings.ini"))});
        app->services().settings.setBackupBaseDirPath(backups().base());
        app->services().settings.setMainTab(MainTab::browse);
        window = std::make_unique<MainWindow>(app->services());
        window->resize(1400, 900);
        window->show();
        window->activateWindow();
        waitFor([&] { return view() && session().availableSets().size() == 1; });
        session().toggleSetExpanded(true, session().availableSets().first().id);
        waitFor([&] { return sidebar()->indexOf(version(0).id()).isValid(); });
    }
    ~Tab()
    {
        window.reset();
        ModelWorkers::waitForProcessIdle(std::chrono::seconds(30));
        QCoreApplication::processEvents();
        app.reset();
    }

    // Runs the event loop until `done`; false when it took over 30 s.
    template <typename Done> static bool waitFor(Done done)
    {
        const Steady::time_point deadline = Steady::now() + std::chrono::seconds(30);
        while (!done()) {
            if (Steady::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        return true;
    }
    // Lets every queued thing run.
    static void settle()
    {
        ModelWorkers::waitForProcessIdle(std::chrono::seconds(30));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    BrowseView *view() const
    {
        return qobject_cast<BrowseView *>(window->contentView()->currentScreen());
    }
    BrowseSessionViewModel &session() const { return app->services().browse; }
    BrowseSidebar *sidebar() const { return view()->sidebar(); }
    BackupVersion version(int index) const
    {
        return session().availableSets().first().versions.at(index);
    }
    VersionPanelList *list() const
    {
        VersionPanel *panel = view()->detailPane()->versionPanel();
        return panel ? panel->list() : nullptr;
    }
    bool treeComplete() const
    {
        return session().browser() && session().browser()->isTreeComplete();
    }

    void clickVersion(int index)
    {
        QListView *rows = sidebar()->listView();
        const QModelIndex row = sidebar()->indexOf(version(index).id());
        rows->scrollTo(row);
        const QPoint at = rows->visualRect(row).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, rows->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, rows->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(rows->viewport(), &press);
        QApplication::sendEvent(rows->viewport(), &release);
    }

    // Clicks version `index` and waits for its list's first painted rows.
    void showVersion(int index, PaintWatch &paints)
    {
        clickVersion(index);
        waitFor([&] {
            if (!list() || list()->model().rowCount() == 0)
                return false;
            if (!paints.painted()) {
                paints.watch(list()->listView()->viewport());
                return false;
            }
            return true;
        });
    }
};

double ms(Steady::duration total)
{
    return std::chrono::duration<double, std::milli>(total).count();
}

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
    tab.session().setAuditionOn(false);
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

std::size_t heapInUse()
{
    return ::mallinfo2().uordblks;
}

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
