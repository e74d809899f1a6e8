// The changes window's sections of 50,000 changes with mixed-case paths, beside one
// case-insensitive collator sort of the same paths, and a redraw that reuses the memo.

#include "backup/ui/ChangesSectionsMemo.h"

#include <QCollator>
#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using quillo::ChangesSectionsMemo;
using quillo::FileDiff;

// The fixed seed gives the same 50,000 changes in every run, so timings of different runs compare
// the same work.
QList<FileDiff> makeDiffs(int count)
{
    // Capitals are mixed in the folder names too: a plain byte order would put "Songs" before
    // "samples", and "Drums" and "drums" differ only by case.
    static const QString folders[] = {QStringLiteral("Songs"), QStringLiteral("samples"),
                                      QStringLiteral("Instruments"), QStringLiteral("Drums/KICKS"),
                                      QStringLiteral("drums/snares")};
    QRandomGenerator random(7);
    QList<FileDiff> diffs;
    diffs.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name;
        for (int c = 0; c < 10; ++c) {
            const char letter = static_cast<char>('a' + random.bounded(26));
            // Subtracting 32 turns an ASCII small letter into its capital: 'k' is 107 and 75 is
            // 'K'.
            name += QLatin1Char(random.bounded(2) ? letter : static_cast<char>(letter - 32));
        }
        // bounded(3) yields 0, 1 or 2, and the cast relies on each being a valid kind.
        const auto kind = static_cast<FileDiff::Kind>(random.bounded(3));
        diffs.append(FileDiff(
            folders[random.bounded(5)] + QLatin1Char('/') + name + QStringLiteral(".wav"), kind));
    }
    return diffs;
}

const QList<FileDiff> &diffs()
{
    // Built on the first call and then kept, so callers get the same list object each time.
    static const QList<FileDiff> all = makeDiffs(50000);
    return all;
}

void BM_CollatorSort(benchmark::State &state)
{
    QStringList paths;
    for (const FileDiff &diff : diffs())
        paths.append(diff.path);
    // The order, and so the time, depends on the locale of the machine.
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (auto _ : state) {
        // Each iteration must start from the unsorted order. The assignment shares the data, and
        // the non-const begin() below detaches it, so copying the list is part of the measured
        // time.
        QStringList sorted = paths;
        std::stable_sort(sorted.begin(), sorted.end(), collator);
        benchmark::DoNotOptimize(sorted.constData());
    }
}
BENCHMARK(BM_CollatorSort)->Unit(benchmark::kMillisecond);

void BM_MakeSections(benchmark::State &state)
{
    for (auto _ : state) {
        // No memo object is involved, so each iteration pays for making the sections from scratch.
        const auto sections = ChangesSectionsMemo::makeSections(diffs());
        benchmark::DoNotOptimize(sections.constData());
    }
}
BENCHMARK(BM_MakeSections)->Unit(benchmark::kMillisecond);

void BM_RedrawWithMemo(benchmark::State &state)
{
    ChangesSectionsMemo memo;
    // Filled before the loop, so that making the sections the first time is not measured.
    memo.sections(diffs());
    for (auto _ : state) {
        const auto &sections = memo.sections(diffs());
        benchmark::DoNotOptimize(&sections);
    }
}
BENCHMARK(BM_RedrawWithMemo)->Unit(benchmark::kMicrosecond);

// The same changes in a list of its own: the memo compares them element by element.
void BM_RedrawWithMemoEqualCopy(benchmark::State &state)
{
    ChangesSectionsMemo memo;
    memo.sections(diffs());
    // Copying from iterators gives this list its own storage; a plain copy would share its data
    // with diffs() through Qt's implicit sharing.
    QList<FileDiff> copy(diffs().cbegin(), diffs().cend());
    for (auto _ : state) {
        const auto &sections = memo.sections(copy);
        benchmark::DoNotOptimize(&sections);
    }
}
BENCHMARK(BM_RedrawWithMemoEqualCopy)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The application object outlives the benchmarks; Initialize then takes the benchmark flags
    // out of argv.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
