// A bound knob's move in the real sample editor (1100 × 760, offscreen, a 30 s stereo file): a
// control change reaches the sheet's router, which resolves "trim.fadeIn.curve" afresh through
// resolveMIDITarget and applies the flushed value to the model (one recipe change, its undo
// entry and the transport's update). The anchor in the same run is the model's own
// setFadeInCurve. Goal: under 200 µs a move.
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"
#include "midi/MIDIEditorRouter.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIMappingStore.h"

#include <QSettings>
#include <QTemporaryDir>

#include "CoreBenchmarkMain.h"
#include "OpenEditorSheet.h"
#include <benchmark/benchmark.h>

namespace {

using namespace quillo;

constexpr int kMoves = 2000;
constexpr quint8 kController = 7;

// A controller value that differs from the last one, swept up and down.
quint8 sweep(int move)
{
    const int phase = move % 200;
    return static_cast<quint8>(phase < 100 ? 14 + phase : 213 - phase);
}

// The sheet with its router over a hub without an input and a binding of CC 7 (jump takeover).
struct BoundSheet {
    QTemporaryDir folder;
    QSettings defaults{folder.filePath(QStringLiteral("midi.ini")), QSettings::IniFormat};
    MIDIHub hub{MIDIInputFactory{}};
    MIDIMappingStore store{defaults};
    bench::OpenSheet open;

    bool start()
    {
        MIDIBinding binding;
        binding.source = {0, MIDISource::Kind::cc, kController};
        binding.controlID = QStringLiteral("trim.fadeIn.curve");
        binding.takeover = MIDIBinding::Takeover::jump;
        store.setBindings({binding});
        open.midiHub = &hub;
        open.midiStore = &store;
        if (!open.open())
            return false;
        open.sheet->midiLearn().midi().environment.appIsActive = [] { return true; };
        return true;
    }
};

void boundKnobMove(benchmark::State &state)
{
    BoundSheet bound;
    if (!bound.start()) {
        state.SkipWithError("the sheet did not load");
        return;
    }
    MIDIEditorRouter &router = bound.open.sheet->midiLearn().midi();
    int move = 0;
    for (auto _ : state) {
        router.handle(MIDIMessage{0xB0, kController, sweep(move++)}, Clock::steady().now());
        router.flushKnobs();
    }
    router.endTurn();
    state.counters["curve"] = bound.open.sheet->model().processing().fadeInCurve;
}
BENCHMARK(boundKnobMove)->Unit(benchmark::kMicrosecond)->Iterations(kMoves);

void modelCurveAnchor(benchmark::State &state)
{
    BoundSheet bound;
    if (!bound.start()) {
        state.SkipWithError("the sheet did not load");
        return;
    }
    SampleEditorViewModel &vm = bound.open.sheet->model();
    int move = 0;
    for (auto _ : state)
        vm.trim().setFadeInCurve(sweep(move++) / 127.0 * 2 - 1);
}
BENCHMARK(modelCurveAnchor)->Unit(benchmark::kMicrosecond)->Iterations(kMoves);

} // namespace

int main(int argc, char **argv)
{
    return quillo::bench::runEditorBenchmarks(argc, argv);
}
