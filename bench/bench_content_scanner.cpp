// One walk of a card-like tree of 10,000 files by the content scanner, beside
// `find <root> -printf '%s %T@ %p\n'` over the same tree, run through the process runner:
// the floor for listing names, sizes and dates.
#include "core/M8ContentScanner.h"
#include "core/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFileCount = 10000;

struct CardTree {
    QTemporaryDir dir;

    CardTree()
    {
        const QString root = dir.path();
        int written = 0;
        const auto write = [&](const QString &relative, int size) {
            const QString path = root + QLatin1Char('/') + relative;
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'x')) != size)
                qFatal("cannot write %s", qPrintable(path));
            ++written;
        };
        for (int i = 0; i < 400; ++i)
            write(QStringLiteral("Songs/SONG%1.m8s").arg(i), 64);
        for (int i = 0; i < 600; ++i)
            write(QStringLiteral("Instruments/INST%1.m8i").arg(i), 32);
        for (int i = 0; written < kFileCount - 50; ++i)
            write(QStringLiteral("Samples/kit%1/hit%2.wav").arg(i / 100).arg(i), 16 + i % 64);
        for (int i = 0; written < kFileCount; ++i)
            write(QStringLiteral("Themes/theme%1.m8t").arg(i), 8);
    }
};

const QString &treeRoot()
{
    static const CardTree tree;
    static const QString root = tree.dir.path();
    return root;
}

void BM_ScanCard(benchmark::State &state)
{
    const QString &root = treeRoot();
    for (auto _ : state) {
        auto result = quillo::M8ContentScanner().scanCard(root, false);
        if (result.manifest.size() != kFileCount)
            state.SkipWithError("the scan missed files");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kFileCount);
}
BENCHMARK(BM_ScanCard)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindPrintf(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quillo.*.debug=false")); // one line per run
    const QStringList arguments = {treeRoot(), "-printf", "%s %T@ %p\\n"};
    for (auto _ : state) {
        qint64 lines = 0;
        const auto result = quillo::ProcessRunner::shared().run("/usr/bin/find", arguments, {},
                                                                [&](const QString &) { ++lines; });
        // find lists folders too: at least one line per file.
        if (result.status != 0 || lines < kFileCount)
            state.SkipWithError("find failed");
    }
    state.SetItemsProcessed(state.iterations() * kFileCount);
}
BENCHMARK(BM_FindPrintf)->Unit(benchmark::kMillisecond)->UseRealTime(); // find runs in a child

} // namespace

BENCHMARK_MAIN();
