// 10,000 control changes of one absolute pickup knob, in bursts of 20 per flush, through the hub
// and the sample editor's router to the knob's apply; beside the same messages delivered by the
// hub to a bare counting subscriber. Counts the applies per flush.

#include "midi/MIDIEditorRouter.h"
#include "midi/MIDIMappingStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace quillo;

constexpr int kMessages = 10000;
constexpr int kBurst = 20;

// A knob swept up and down its travel.
quint8 sweep(int i)
{
    const int phase = i % 254;
    return quint8(phase < 127 ? phase : 254 - phase);
}

// Hands every message to the hub, a burst at a time, and lets the GUI thread run after each.
void play(MIDIHub &hub)
{
    for (int i = 0; i < kMessages; ++i) {
        hub.deliver({0xB0, 7, sweep(i)}, 1, Clock::steady().now());
        if ((i + 1) % kBurst == 0)
            QCoreApplication::sendPostedEvents();
    }
}

void BM_HubToCounter(benchmark::State &state)
{
    MIDIHub hub(MIDIInputFactory{});
    qint64 received = 0;
    const int token = hub.subscribe([&](const MIDIHub::Event &) { ++received; });
    for (auto _ : state)
        play(hub);
    hub.unsubscribe(token);
    state.SetItemsProcessed(received);
}
BENCHMARK(BM_HubToCounter)->Unit(benchmark::kMillisecond);

void BM_HubToRouter(benchmark::State &state)
{
    QTemporaryDir dir;
    QSettings defaults(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    MIDIMappingStore store(defaults);
    MIDIBinding binding;
    binding.source = {0, MIDISource::Kind::cc, 7};
    binding.controlID = QStringLiteral("output.compRatio");
    store.setBindings({binding});
    MIDIHub hub(MIDIInputFactory{});
    MIDIEditorRouter router(store, hub);

    // Where the first burst's position lands: the knob takes over at once and then holds.
    double value = 1 + 19 * sweep(kBurst - 1) / 127.0;
    qint64 applies = 0;
    qint64 flushes = 0;
    MIDIEditorRouter::Knob knob;
    knob.value = [&] { return value; };
    knob.range = {1, 20};
    knob.step = 0.1;
    knob.apply = [&](double v) {
        value = v;
        ++applies;
    };
    knob.begin = [] {};
    knob.end = [] {};
    knob.reveal = [] {};
    router.resolve = [&](const QString &) { return std::optional<MIDIEditorRouter::Target>(knob); };
    router.environment.appIsActive = [] { return true; };
    // The default queued call, counted.
    router.environment.schedule = [&](std::function<void()> call) {
        QMetaObject::invokeMethod(
            &router,
            [&flushes, call = std::move(call)] {
                ++flushes;
                call();
            },
            Qt::QueuedConnection);
    };
    router.start();

    for (auto _ : state)
        play(hub);
    router.stop();
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.counters["flushes"] =
        benchmark::Counter(double(flushes), benchmark::Counter::kAvgIterations);
    state.counters["applies"] =
        benchmark::Counter(double(applies), benchmark::Counter::kAvgIterations);
    state.counters["applies_per_flush"] = flushes ? double(applies) / double(flushes) : 0;
}
BENCHMARK(BM_HubToRouter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
