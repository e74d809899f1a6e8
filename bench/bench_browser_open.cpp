// Opening a backup version of 10,000 files in the browser sheet (offscreen, warm caches): from
// making the model and its sheet until the outline has painted its first rows, beside a bare
// recursive walk of the same tree (readdir and one fstatat per entry, no sorting). The time to
// the published top level is reported as the counter topLevelMs.
#include "browse/BackupBrowserViewModel.h"
#include "browse/ui/BackupBrowserView.h"
#include "browse/ui/FileExplorerView.h"
#include "browse/ui/FileOutlineModel.h"
#include "core/ModelWorkers.h"
#include "core/OperationLock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <dirent.h>
#include <fcntl.h>

namespace {

using quillo::BackupBrowserViewModel;

// A card-like version: 200 songs, 200 instruments and 9,600 samples three folders deep.
const QString &versionFolder()
{
    static QTemporaryDir dir;
    static const QString root = [] {
        const QString base = dir.filePath(QStringLiteral("backup-2026-01-01-120000"));
        auto write = [](const QString &path) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("0123456789");
        };
        QDir().mkpath(base + QStringLiteral("/Songs"));
        QDir().mkpath(base + QStringLiteral("/Instruments"));
        QDir().mkpath(base + QStringLiteral("/System"));
        write(base + QStringLiteral("/System/STARTUP.m8s"));
        for (int i = 0; i < 200; ++i) {
            write(base + QStringLiteral("/Songs/Song%1.m8s").arg(i));
            write(base + QStringLiteral("/Instruments/Inst%1.m8i").arg(i));
        }
        for (int a = 0; a < 10; ++a) {
            for (int b = 0; b < 10; ++b) {
                for (int c = 0; c < 10; ++c) {
                    const QString folder =
                        base + QStringLiteral("/Samples/Kit%1/Set%2/Take%3").arg(a).arg(b).arg(c);
                    QDir().mkpath(folder);
                    for (int f = 0; f < 96 / 10; ++f)
                        write(folder + QStringLiteral("/hit%1.wav").arg(f));
                }
            }
        }
        return base;
    }();
    return root;
}

std::size_t walk(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    std::size_t count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat facts {
        };
        if (::fstatat(::dirfd(dir), entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        ++count;
        if (S_ISDIR(facts.st_mode))
            count += walk(folder + '/' + entry->d_name);
    }
    ::closedir(dir);
    return count;
}

// Waits for the first paint of an outline that shows rows.
class OutlinePainted : public QObject
{
public:
    bool painted = false;
    quillo::BackupBrowserView *sheet = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && sheet && sheet->explorer() &&
            watched == sheet->explorer()->outline()->viewport() &&
            sheet->explorer()->outlineModel()->rowCount() > 0)
            painted = true;
        return false;
    }
};

// Opens the sheet over `root` and returns it once its outline has painted rows; the time to the
// published top level goes to `topLevelNs`.
std::unique_ptr<quillo::BackupBrowserView> openSheet(const QString &root,
                                                     const QElapsedTimer &clock, qint64 &topLevelNs)
{
    topLevelNs = -1;
    OutlinePainted filter;
    qApp->installEventFilter(&filter);
    // Nothing here copies to a card.
    const quillo::BrowserCardAccess cards{quillo::CardIdentityCheck::probe(QSettings()),
                                          quillo::OperationLock::shared()};
    auto sheet = std::make_unique<quillo::BackupBrowserView>(
        [&] {
            auto model = std::make_unique<BackupBrowserViewModel>(
                root, QStringLiteral("rsync"), BackupBrowserViewModel::RootKind::backupVersion,
                cards);
            QObject::connect(model.get(), &BackupBrowserViewModel::readingChanged, model.get(),
                             [&, raw = model.get()] {
                                 if (topLevelNs < 0 && raw->isTopLevelRead())
                                     topLevelNs = clock.nsecsElapsed();
                             });
            return model;
        },
        std::nullopt, std::nullopt, QString());
    filter.sheet = sheet.get();
    sheet->show();
    // Sleeps between events: the overload with a time limit never waits, and its spinning would
    // take the processor from the reading threads.
    while (!filter.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    qApp->removeEventFilter(&filter);
    return sheet;
}

// Closes `sheet` and waits until nothing of it runs; the workers keep their idle threads, as
// they do for a while in the app (a sheet opened again).
void settle(std::unique_ptr<quillo::BackupBrowserView> sheet)
{
    sheet.reset();
    quillo::ModelWorkers::waitForProcessIdle(std::chrono::seconds(30));
    QCoreApplication::processEvents();
}

// CPU time is the whole process's: the reading threads' work counts, not only the GUI thread's.
void BM_BrowserSheetToFirstOutlineRows(benchmark::State &state)
{
    const QString root = versionFolder();
    walk(QFile::encodeName(root)); // warm the caches
    qint64 topLevelNs = -1;
    {
        // Warm the application too: the first sheet of a run loads fonts and styles.
        QElapsedTimer clock;
        clock.start();
        settle(openSheet(root, clock, topLevelNs));
    }
    double topLevelTotal = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto sheet = openSheet(root, clock, topLevelNs);
        topLevelTotal += double(topLevelNs) / 1e6;
        state.PauseTiming();
        settle(std::move(sheet));
        state.ResumeTiming();
    }
    state.counters["topLevelMs"] = benchmark::Counter(topLevelTotal / double(state.iterations()));
}
BENCHMARK(BM_BrowserSheetToFirstOutlineRows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->MeasureProcessCPUTime();

void BM_BareWalk(benchmark::State &state)
{
    const QByteArray root = QFile::encodeName(versionFolder());
    walk(root);
    for (auto _ : state)
        benchmark::DoNotOptimize(walk(root));
}
BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond)->Iterations(20)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
