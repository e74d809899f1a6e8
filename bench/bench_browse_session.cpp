// The browse session over 20 card-like versions of 10,000 files, hard-linked between versions
// as the backups make them, caches warm:
// - selectVersion until the whole tree is read and published, beside a bare walk (readdir and
//   fstatat) of the same version: at most 1.5 times the walk;
// - the words "kick 3" and the samples filter searched through the session until the hits are
//   published, beside `find <version> | grep -i` in the same loop: at most 0.5 and 1 times;
// - the heap after selecting all 20 versions against after the first (at most 1.3 times), and
//   the heap the shown tree takes per entry (at most 640 bytes).
#include "browse/BrowseSessionViewModel.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/OperationLock.h"
#include "samples/GeneratedAudioStore.h"
#include "samples/SampleEditStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "BareWalk.h"
#include "CoreBenchmarkMain.h"
#include "FindGrep.h"
#include "WaitForEvents.h"
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of live heap bytes (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#include <unistd.h>

namespace {

using namespace quillo;
using Steady = std::chrono::steady_clock;

constexpr int kFileCount = 10000;
constexpr int kVersionCount = 20;

// A backup set of kVersionCount versions; every version after the first hard-links the files
// of the one before.
struct Backups {
    QTemporaryDir dir;
    BackupSet set;
    QStringList relativeFiles;

    Backups()
    {
        const char *kinds[] = {"Kick", "Snare", "Hat", "Perc", "Vox", "Bass", "Pad", "FX"};
        relativeFiles << QStringLiteral("System/STARTUP.m8s");
        for (int i = 0; i < 200; ++i)
            relativeFiles << QStringLiteral("Songs/Set %1/Song %2.m8s").arg(i / 20).arg(i);
        for (int i = 0; i < 150; ++i)
            relativeFiles
                << QStringLiteral("Instruments/%1 %2.m8i").arg(QLatin1String(kinds[i % 8])).arg(i);
        for (int i = 0; relativeFiles.size() < kFileCount; ++i)
            relativeFiles << QStringLiteral("Samples/%1/Pack %2/%1 %3.wav")
                                 .arg(QLatin1String(kinds[i % 8]))
                                 .arg(i / 400)
                                 .arg(i);

        const QString setFolder = dir.path() + QStringLiteral("/M8_1");
        set.id = set.rootURL = setFolder;
        set.folderName = QStringLiteral("M8_1");
        set.volumeName = QStringLiteral("M8");
        QString previous;
        for (int v = 0; v < kVersionCount; ++v) {
            const QString name =
                QStringLiteral("backup-2024-03-%1-120000").arg(v + 1, 2, 10, QLatin1Char('0'));
            const QString version = setFolder + u'/' + name;
            for (const QString &relative : relativeFiles) {
                const QString path = version + u'/' + relative;
                QDir().mkpath(QFileInfo(path).absolutePath());
                if (previous.isEmpty()) {
                    QFile file(path);
                    if (!file.open(QIODevice::WriteOnly) || file.write("RIFF") != 4)
                        qFatal("cannot write %s", qPrintable(path));
                } else if (::link(QFile::encodeName(previous + u'/' + relative).constData(),
                                  QFile::encodeName(path).constData()) != 0) {
                    qFatal("cannot link %s", qPrintable(path));
                }
            }
            set.versions.prepend(BackupVersion(version, v == kVersionCount - 1));
            previous = version;
        }
    }
};

const Backups &backups()
{
    static const Backups made;
    return made;
}

// A session with its own settings and stores, and a clock that lets the typing delay pass at
// once.
struct Session {
    QTemporaryDir dir;
    QSettings defaults{dir.path() + QStringLiteral("/Quillo.conf"), QSettings::IniFormat};
    AppSettings settings{defaults};
    // Nothing here copies to a card.
    const BrowserCardAccess cards{CardIdentityCheck::probe(defaults), OperationLock::shared()};
    MacFolderStore macFolders;
    SampleEditStore edits{dir.path() + QStringLiteral("/edits")};
    GeneratedAudioStore generated{dir.path() + QStringLiteral("/Generated")};
    ManualClock clock;
    BrowseSessionViewModel model{settings, cards, dependencies()};

    BrowseSessionViewModel::Dependencies dependencies()
    {
        BrowseSessionViewModel::Dependencies made;
        made.macFolders = &macFolders;
        made.sampleEdits = &edits;
        made.generatedStore = &generated;
        made.clock = &clock;
        made.chip = BrowseSessionViewModel::ChipServices{};
        made.listSets = [](const QString &) { return QList<BackupSet>{}; };
        return made;
    }

    void show(const BackupVersion &version)
    {
        model.selectVersion(version, backups().set);
        bench::waitForEvents([&] { return model.browser()->isTreeComplete(); });
    }

    void waitForSearch()
    {
        bench::waitForEvents([&] { return !model.search().hasSearchTask(); });
    }
};

double ms(Steady::duration total, benchmark::State &state)
{
    return std::chrono::duration<double, std::milli>(total).count() /
           static_cast<double>(state.iterations());
}

void BM_SelectVersion(benchmark::State &state)
{
    const Backups &made = backups();
    Session session;
    Steady::duration selecting{};
    Steady::duration walking{};
    int index = 0;
    for (auto _ : state) {
        const BackupVersion &version = made.set.versions[index++ % kVersionCount];
        const Steady::time_point start = Steady::now();
        session.show(version);
        const Steady::time_point shown = Steady::now();
        const int entries = bareWalk(AT_FDCWD, QFile::encodeName(version.url).constData());
        walking += Steady::now() - shown;
        selecting += shown - start;
        state.counters["entries"] = entries;
    }
    state.counters["select_ms"] = ms(selecting, state);
    state.counters["walk_ms"] = ms(walking, state);
    state.counters["ratio"] = ms(selecting, state) / ms(walking, state);
}
BENCHMARK(BM_SelectVersion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void searchBesideFindGrep(benchmark::State &state, const QString &query, BrowseSearchFilter filter,
                          const QString &pattern)
{
    const Backups &made = backups();
    Session session;
    const BackupVersion &version = made.set.versions.first();
    session.show(version);
    Steady::duration searching{};
    Steady::duration piping{};
    for (auto _ : state) {
        session.model.search().resetSearch();
        const Steady::time_point start = Steady::now();
        session.model.search().setSearchFilter(filter);
        session.model.search().setSearchQuery(query);
        session.clock.advance(std::chrono::milliseconds(200));
        session.waitForSearch();
        const Steady::time_point searched = Steady::now();
        const int lines = findGrep(version.url, pattern);
        piping += Steady::now() - searched;
        searching += searched - start;
        if (session.model.search().searchHits().isEmpty() || lines <= 0)
            state.SkipWithError("nothing found");
        state.counters["hits"] = static_cast<double>(session.model.search().searchHits().size());
    }
    state.counters["search_ms"] = ms(searching, state);
    state.counters["find_grep_ms"] = ms(piping, state);
    state.counters["ratio"] = ms(searching, state) / ms(piping, state);
}

void BM_SearchWords(benchmark::State &state)
{
    searchBesideFindGrep(state, QStringLiteral("kick 3"), BrowseSearchFilter::all,
                         QStringLiteral("kick"));
}
BENCHMARK(BM_SearchWords)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterSamples(benchmark::State &state)
{
    searchBesideFindGrep(state, QString(), BrowseSearchFilter::samples, QStringLiteral("\\.wav$"));
}
BENCHMARK(BM_FilterSamples)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bytes the program holds on the heap now (the sanitizer's allocator keeps its own count).
std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return ::mallinfo2().uordblks;
#endif
}

void BM_HeapOfShownVersions(benchmark::State &state)
{
    const Backups &made = backups();
    for (auto _ : state) {
        Session session;
        QCoreApplication::processEvents();
        const std::size_t before = heapInUse();
        session.show(made.set.versions.first());
        const std::size_t first = heapInUse();
        for (const BackupVersion &version : made.set.versions)
            session.show(version);
        // The readers replaced go once their queued deletion runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const std::size_t all = heapInUse();
        state.counters["first_MiB"] = static_cast<double>(first - before) / (1 << 20);
        state.counters["all_over_first"] =
            static_cast<double>(all - before) / static_cast<double>(first - before);
        const int entries =
            bareWalk(AT_FDCWD, QFile::encodeName(made.set.versions.first().url).constData());
        state.counters["bytes_per_entry"] = static_cast<double>(first - before) / entries;
    }
}
BENCHMARK(BM_HeapOfShownVersions)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return quillo::bench::runWithApplication(argc, argv);
}
