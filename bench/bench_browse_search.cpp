// The browse tab's search over the tree the reader holds of a card-like version of 10,000
// files: the words "kick 3", and the samples filter (500 kept of about 9,600), each beside
// `find <root> | grep -i <word>` run in the same loop. Goals: at most half the pipeline's time
// for the words, at most its time for the filter.
#include "browse/BackupBrowserTree.h"
#include "browse/BrowseSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "CoreBenchmarkMain.h"
#include "FindGrep.h"
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using quillo::BrowseSearch::Filter;

constexpr int kFileCount = 10000;

// The card on disk and the tree read from it, built together. `dir` has to live as long as the
// tree is used, because the pipeline walks the same folder again in every round.
struct CardTree {
    QTemporaryDir dir;
    QList<quillo::FileNode> roots;

    CardTree()
    {
        const QString root = dir.path();
        int written = 0;
        // Creates one four-byte file and its parent folders. Any failure ends the program, so a
        // partly written card is never measured. `written` counts the files and later decides how
        // many samples are added.
        const auto write = [&](const QString &relative) {
            const QString path = root + QLatin1Char('/') + relative;
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("RIFF") != 4)
                qFatal("cannot write %s", qPrintable(path));
            ++written;
        };
        const char *kinds[] = {"Kick", "Snare", "Hat", "Perc", "Vox", "Bass", "Pad", "FX"};
        write(QStringLiteral("System/STARTUP.m8s"));
        for (int i = 0; i < 200; ++i)
            write(QStringLiteral("Songs/Set %1/Song %2.m8s").arg(i / 20).arg(i));
        for (int i = 0; i < 150; ++i)
            write(QStringLiteral("Instruments/%1 %2.m8i").arg(QLatin1String(kinds[i % 8])).arg(i));
        for (int i = 0; i < 25; ++i)
            write(QStringLiteral("Themes/Theme %1.m8t").arg(i));
        for (int i = 0; i < 24; ++i)
            write(QStringLiteral("Scales/Scale %1.m8n").arg(i));
        // Fills the card up to kFileCount. The folders above hold 1 + 200 + 150 + 25 + 24 = 400
        // files, which leaves 9,600 samples. For example, i = 401 gives kind 1 and pack 1:
        // "Samples/Snare/Pack 1/Snare 401.wav".
        for (int i = 0; written < kFileCount; ++i) {
            const QLatin1String kind(kinds[i % 8]);
            write(QStringLiteral("Samples/%1/Pack %2/%1 %3.wav").arg(kind).arg(i / 400).arg(i));
        }
        roots = quillo::BackupBrowserTree::readTree(
            root, false, std::make_shared<quillo::BackupBrowserTree::FolderWalk>());
    }
};

const CardTree &cardTree()
{
    // Built on the first call, so callers fetch it before their timed loop.
    static const CardTree tree;
    return tree;
}

// Times both sides within each round and keeps two separate totals. The benchmark's own time
// covers both together, so only the counters compare them.
void searchBesideFindGrep(benchmark::State &state, const QString &query, Filter filter,
                          const QString &pattern)
{
    const CardTree &tree = cardTree();
    using Clock = std::chrono::steady_clock;
    Clock::duration searching{};
    Clock::duration piping{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const quillo::BrowseSearch::Result result =
            quillo::BrowseSearch::matchSearchTree(tree.roots, query, filter, {}, {});
        const Clock::time_point searched = Clock::now();
        const int lines = findGrep(tree.dir.path(), pattern);
        piping += Clock::now() - searched;
        searching += searched - start;
        // An empty result on either side marks the run as failed; otherwise a search that found
        // nothing would pass as a fast one.
        if (result.hits.isEmpty() || lines <= 0)
            state.SkipWithError("nothing found");
        state.counters["hits"] = static_cast<double>(result.hits.size());
        state.counters["found"] = lines;
        benchmark::DoNotOptimize(result);
    }
    // Average per round, valid only once the loop has ended and the iteration count is final.
    const auto ms = [&](Clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() /
               static_cast<double>(state.iterations());
    };
    state.counters["search_ms"] = ms(searching);
    state.counters["find_grep_ms"] = ms(piping);
    state.counters["ratio"] = ms(searching) / ms(piping);
}

void BM_SearchWords(benchmark::State &state)
{
    searchBesideFindGrep(state, QStringLiteral("kick 3"), Filter::all, QStringLiteral("kick"));
}
// Wall time, because the CPU time of this process leaves out what find and grep use in theirs.
BENCHMARK(BM_SearchWords)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterSamples(benchmark::State &state)
{
    // With no words to match, the filter alone selects the hits.
    searchBesideFindGrep(state, QString(), Filter::samples, QStringLiteral("\\.wav$"));
}
BENCHMARK(BM_FilterSamples)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return quillo::bench::runWithApplication(argc, argv);
}
