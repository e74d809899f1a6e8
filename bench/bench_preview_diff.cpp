// The restore preview's change list: time from being given the changes to its first painted
// frame, for 50 and for 50,000 changes in the same run. Rows are laid out and painted only as
// they come into view, so the two should stay close.

#include "core/FileDiff.h"
#include "restore/ui/StepPreviewDiff.h"

#include <QApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QList<quillo::FileDiff> changes(int count)
{
    using Kind = quillo::FileDiff::Kind;
    QList<quillo::FileDiff> diffs;
    diffs.reserve(count);
    for (int i = 0; i < count; ++i)
        diffs.append({QStringLiteral("Samples/kits/set-%1/drum-%2.wav").arg(i / 100).arg(i),
                      i % 3 == 0   ? Kind::added
                      : i % 3 == 1 ? Kind::modified
                                   : Kind::deleted});
    return diffs;
}

// Notes the first paint of the list's viewport.
class FirstPaint : public QObject
{
public:
    QObject *viewport = nullptr;
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == viewport && event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void BM_ChangeListFirstFrame(benchmark::State &state)
{
    const QList<quillo::FileDiff> diffs = changes(int(state.range(0)));
    for (auto _ : state) {
        auto list = std::make_unique<quillo::ChangeList>(diffs);
        FirstPaint filter;
        filter.viewport = list->viewport();
        list->viewport()->installEventFilter(&filter);
        list->resize(640, 400);
        list->show();
        // Sleeps between events: the overload with a time limit never waits, it spins.
        while (!filter.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The paint that was announced runs before processEvents returns.
        QCoreApplication::processEvents();

        state.PauseTiming();
        list.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
// CPU time is the whole process's.
BENCHMARK(BM_ChangeListFirstFrame)
    ->Arg(50)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->MeasureProcessCPUTime();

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
