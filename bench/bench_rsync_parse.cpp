/*
 * Times the rsync output parser on generated itemized lines, beside a bare loop that only cuts out
 * each path, as a floor for the parser's cost. Both benchmarks build the same list from the same
 * two arguments, line count and accented names, before timing starts. Both report lines per
 * second, so their rates compare directly.
 */
#include "core/RsyncDiffParser.h"

#include <benchmark/benchmark.h>

namespace {

// Itemized output of a comparison of two large versions: changes, deletions,
// unchanged directories and statistics, with plain or accented names.
QStringList itemizedLines(int count, bool accented)
{
    // The accented name holds a precomposed é and an e with a combining accent, so both Unicode
    // forms occur.
    const QString name = accented ? QString::fromUtf8("Samples/caf\u00e9 e\u0301 %1.wav")
                                  : QStringLiteral("Samples/kick %1.wav");
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0:
            lines << QStringLiteral(">f+++++++++\t") + name.arg(i);
            break;
        case 1:
            lines << QStringLiteral(">fcst......\t") + name.arg(i);
            break;
        case 2:
            lines << QStringLiteral("*deleting  \t") + name.arg(i);
            break;
        default:
            lines << QStringLiteral(".d..t......\tSongs/%1/").arg(i);
        }
    }
    // One line beyond `count`, and the only one without a TAB.
    lines << QStringLiteral("Number of regular files transferred: 1,234");
    return lines;
}

void parseItemized(benchmark::State &state)
{
    const QStringList lines = itemizedLines(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(quillo::RsyncDiffParser::parse(lines, false));
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(parseItemized)->ArgsProduct({{10'000, 100'000}, {0, 1}});

// The anchor: per line, find the TAB and copy the path after it.
void tabAndCopy(benchmark::State &state)
{
    const QStringList lines = itemizedLines(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        QStringList paths;
        for (const QString &line : lines) {
            const qsizetype tab = line.indexOf(u'\t');
            // Skips the statistics line: 10,001 lines give 10,000 paths. Elsewhere the TAB is at
            // index 11, so the path starts at 12.
            if (tab >= 0)
                paths.append(QStringView(line).sliced(tab + 1).toString());
        }
        benchmark::DoNotOptimize(paths);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(tabAndCopy)->ArgsProduct({{10'000, 100'000}, {0, 1}});

} // namespace

BENCHMARK_MAIN();
