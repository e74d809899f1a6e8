// A setting changed on the GUI thread (saved later, once per event-loop turn), and the save of
// the whole settings file (temporary file, rename) that the turn then pays once.
#include "core/AppSettings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_SettingWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    QSettings defaults(dir.filePath(QStringLiteral("Quillo.conf")), QSettings::IniFormat);
    quillo::AppSettings settings(defaults);
    // A realistic file: the settings the app keeps plus a few hundred per-card entries.
    for (int i = 0; i < static_cast<int>(state.range(0)); ++i)
        defaults.setValue(QStringLiteral("cards/card%1/name").arg(i),
                          QStringLiteral("M8 %1").arg(i));
    defaults.sync();
    int keep = 1;
    const bool save = state.range(1) != 0;
    for (auto _ : state) {
        settings.setKeepCount(keep);
        keep = keep % 50 + 1;
        if (save)
            settings.save();
    }
    state.SetItemsProcessed(state.iterations());
}
// {entries in the file, save each time}
BENCHMARK(BM_SettingWrite)->ArgsProduct({{10, 300}, {0, 1}})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
