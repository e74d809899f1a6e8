// The browse session's staging members: a set of 200 files of 1 MiB, each with a saved edit
// that kept its fingerprint, prepared by stagingItems beside hashing the same files in a plain
// loop. Goals: the first preparation at most 1.2 times the loop; a repeated one (fingerprints
// cached) at most a tenth of it.
#include "browse/BrowseSessionViewModel.h"
#include "browse/SampleSetStore.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "samples/GeneratedAudioStore.h"
#include "samples/SampleEditStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "CoreBenchmarkMain.h"
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace quillo;

constexpr int kMembers = 200;
constexpr qint64 kFileSize = 1 << 20;

// Files, stores and one sample set shared by all rounds. `dir` is declared first because the
// settings and stores below take paths inside it, and it is destroyed last for the same reason.
struct Fixture {
    QTemporaryDir dir;
    QSettings defaults{dir.filePath(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    // Nothing here copies to a card.
    const BrowserCardAccess cards{CardIdentityCheck::probe(defaults), OperationLock::shared()};
    MacFolderStore folders;
    SampleSetStore sets;
    SampleEditStore edits{dir.filePath(QStringLiteral("edits"))};
    GeneratedAudioStore generated{dir.filePath(QStringLiteral("Generated"))};
    QStringList files;
    QUuid setID;

    Fixture()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Here")));
        setID = *sets.createSet(QStringLiteral("Big"), std::nullopt);
        QByteArray content(kFileSize, '\0');
        for (int i = 0; i < kMembers; ++i) {
            const QString path = dir.filePath(QStringLiteral("Here/sample %1.wav").arg(i));
            // Changes one byte in every 4,096, 256 bytes per file, and leaves the rest zero. The
            // first byte equals i, which stays below 200, so no two files have the same content
            // and each has its own fingerprint.
            for (qint64 at = 0; at < kFileSize; at += 4096)
                content[at] = char(i + at / 4096);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != kFileSize)
                qFatal("cannot write %s", qPrintable(path));
            // Closed before the fingerprint is computed, so that buffered data is on file and the
            // whole content is hashed.
            file.close();
            files << path;
            SavedSampleEdit edit;
            edit.sourcePath = path;
            edit.savedAt = QDateTime::currentDateTimeUtc();
            edit.fingerprint = FileFingerprint::compute(path);
            edits.save(edit);
            SetItem item;
            item.id = QUuid::createUuid();
            item.path = path;
            sets.addItem(item, setID);
        }
    }

    // Builds a new session over the fixture's stores. It receives plain pointers to them, so the
    // fixture must outlive every session; being static, it does.
    std::unique_ptr<BrowseSessionViewModel> session()
    {
        BrowseSessionViewModel::Dependencies made;
        made.macFolders = &folders;
        made.sampleSets = &sets;
        made.sampleEdits = &edits;
        made.generatedStore = &generated;
        made.chip = BrowseSessionViewModel::ChipServices{};
        made.listSets = [](const QString &) { return QList<BackupSet>(); };
        return std::make_unique<BrowseSessionViewModel>(settings, cards, std::move(made));
    }
};

Fixture &fixture()
{
    static Fixture made;
    return made;
}

// Turns the callback of stagingItems into a blocking call by running the event loop until the
// count arrives. The optional tells "no answer yet" from an answer of zero items. The callback
// writes to a local variable, so this must not return before it has run; without an answer it
// waits forever.
qsizetype prepare(BrowseSessionViewModel &session)
{
    std::optional<qsizetype> count;
    session.sets().stagingItems(
        fixture().setID, false, std::nullopt,
        [&](QList<SetStagingService::Item> items) { count = items.size(); });
    while (!count)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return *count;
}

// The baseline: hashes every member file one after another on the calling thread and returns the
// seconds taken.
double hashLoopSeconds()
{
    const auto start = std::chrono::steady_clock::now();
    for (const QString &path : std::as_const(fixture().files))
        benchmark::DoNotOptimize(FileFingerprint::compute(path));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `warm`: the session prepared the set once before the timed preparation.
void stagingBesideHashing(benchmark::State &state, bool warm)
{
    using Clock = std::chrono::steady_clock;
    double staging = 0;
    double hashing = 0;
    for (auto _ : state) {
        // Session creation and the warm-up stay outside `start`, so they don't count as staging,
        // though the benchmark's own time includes them.
        const std::unique_ptr<BrowseSessionViewModel> session = fixture().session();
        if (warm)
            prepare(*session);
        const auto start = Clock::now();
        // Fewer or more items than kMembers fail the run, since its time would not compare with
        // hashing all the files.
        if (prepare(*session) != kMembers)
            state.SkipWithError("members missing");
        staging += std::chrono::duration<double>(Clock::now() - start).count();
        hashing += hashLoopSeconds();
    }
    // Totals are in seconds: 0.5 s over 5 rounds gives 0.5 / 5 * 1000 = 100 ms. The ratio needs no
    // division by rounds, as both totals cover the same ones.
    const double n = static_cast<double>(state.iterations());
    state.counters["staging_ms"] = staging / n * 1000;
    state.counters["hash_loop_ms"] = hashing / n * 1000;
    state.counters["ratio"] = staging / hashing;
}

void BM_StagingItems(benchmark::State &state)
{
    stagingBesideHashing(state, false);
}
BENCHMARK(BM_StagingItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_StagingItemsAgain(benchmark::State &state)
{
    stagingBesideHashing(state, true);
}
BENCHMARK(BM_StagingItemsAgain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return quillo::bench::runWithApplication(argc, argv);
}
