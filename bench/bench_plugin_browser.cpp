// The plug-in browser's rows for a catalogue of 2,000 generated LV2 effects (100 makers of 20)
// and a two-word query, as computed on each keystroke, beside EffectCatalog::matching of the
// same query in the same run. Goals: at most 1.5 times the anchor and under 5 ms a keystroke.
// "keystroke" adds what the browser widget does with the rows (list layout, highlight).
#include "audio/EffectCatalog.h"
#include "editor/ui/PluginBrowser.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "CoreBenchmarkMain.h"
#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace quillo;

constexpr int kMakers = 100;
constexpr int kPerMaker = 20;
const QString kQuery = QStringLiteral("delay studio");

std::vector<EffectCatalog::Entry> catalogue()
{
    static const char *kinds[] = {"Delay", "Reverb", "Chorus", "Compressor", "Equalizer"};
    std::vector<EffectCatalog::Entry> entries;
    for (int maker = 0; maker < kMakers; ++maker) {
        const std::string makerName =
            (maker % 3 == 0 ? "Studio " : "Audio ") + std::to_string(maker);
        for (int i = 0; i < kPerMaker; ++i) {
            EffectCatalog::Entry entry;
            entry.name = std::string(kinds[i % 5]) + " Model " + std::to_string(i);
            entry.manufacturerName = makerName;
            entry.uri = "urn:bench:" + std::to_string(maker) + ":" + std::to_string(i);
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

QStringList favourites()
{
    QStringList ids;
    for (int maker = 0; maker < kMakers; maker += 5)
        ids.append(QStringLiteral("urn:bench:%1:0").arg(maker));
    return ids;
}

void matchingAnchor(benchmark::State &state)
{
    const std::vector<EffectCatalog::Entry> entries = catalogue();
    for (auto _ : state)
        benchmark::DoNotOptimize(EffectCatalog::matching(entries, kQuery));
    state.counters["hits"] = static_cast<double>(EffectCatalog::matching(entries, kQuery).size());
}
BENCHMARK(matchingAnchor)->Unit(benchmark::kMicrosecond);

void browserRows(benchmark::State &state)
{
    const std::vector<EffectCatalog::Entry> entries = catalogue();
    const QStringList favorites = favourites();
    const std::set<QString> expanded;
    for (auto _ : state)
        benchmark::DoNotOptimize(PluginBrowser::rows(entries, kQuery, favorites, expanded));
}
BENCHMARK(browserRows)->Unit(benchmark::kMicrosecond);

// Browse mode with every maker open: the longest list the browser makes.
void browserRowsAllOpen(benchmark::State &state)
{
    const std::vector<EffectCatalog::Entry> entries = catalogue();
    const QStringList favorites = favourites();
    std::set<QString> expanded;
    for (const PluginBrowser::MakerGroup &group : PluginBrowser::makerGroups(entries))
        expanded.insert(group.maker);
    for (auto _ : state)
        benchmark::DoNotOptimize(PluginBrowser::rows(entries, QString(), favorites, expanded));
}
BENCHMARK(browserRowsAllOpen)->Unit(benchmark::kMicrosecond);

void keystroke(benchmark::State &state)
{
    QTemporaryDir folder;
    QSettings defaults(folder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    defaults.setValue(PluginBrowser::kFavoritesKey, favourites().join(QLatin1Char('\n')));
    PluginBrowser browser(defaults);
    browser.setCatalog(catalogue(), true);
    browser.show();
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // Alternate between the query and one letter shorter, as typing and deleting do.
        browser.setQuery(i++ % 2 ? kQuery : kQuery.chopped(1));
    }
}
BENCHMARK(keystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return quillo::bench::runWithApplication<QApplication>(argc, argv);
}
