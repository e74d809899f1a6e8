/*
 * Writes small LV2 bundles, a manifest and nothing more, into temporary folders, points LV2_PATH
 * at them and checks what the effect catalogue lists, in what order, and when its watcher signals
 * a change. Search and the settings-backed memory of one number per plug-in are tested without
 * bundles. The tests that load bundles share the prefix catalogIDs: manifest() writes plug-ins
 * under it, entry() builds expected entries from it and ours() drops whatever lies outside it.
 * Such a test therefore calls useFreshIDs() first and sets LV2_PATH before it makes a watcher or
 * loads the catalogue.
 */
#include "audio/EffectCatalog.h"

#include "support/ScopedEnv.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QSettings>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

namespace quillo::EffectCatalog {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Entry.
// It makes a failed comparison of two lists show URIs and names.
void PrintTo(const Entry &entry, std::ostream *out)
{
    *out << entry.uri << " \"" << entry.name << "\" by \"" << entry.manufacturerName << '"';
}
} // namespace quillo::EffectCatalog

namespace quillo {
namespace {

using EffectCatalog::Entry;

// Bundles of earlier tests, and of earlier runs of a repeated test, stay loaded in the one
// plug-in world: each test names its plug-ins under a prefix of its own.
std::string catalogIDs = "urn:quillo:catalog:";

// The counter lives as long as the process, so a repeated test gets a new prefix too. The closing
// colon matters to starts_with() in ours(): "urn:quillo:catalog:1:" is no prefix of
// "urn:quillo:catalog:10:", while the same text without the colon would be.
void useFreshIDs()
{
    static int runs = 0;
    catalogIDs = "urn:quillo:catalog:" + std::to_string(++runs) + ":";
}

struct Described {
    const char *id; // after catalogIDs
    const char *name;
    const char *maker;
    const char *kind; // an lv2 class besides lv2:Plugin
    int ins, outs;    // audio ports
};

// Builds one Turtle statement per plug-in. The strings go in unescaped, so a name or maker must
// not contain a quote or a backslash. No test writes absent.so, so the listing has to come from
// the metadata alone.
QByteArray manifest(const std::vector<Described> &plugins)
{
    QByteArray text = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                      "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                      "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n";
    for (const Described &p : plugins) {
        text += "<" + QByteArray::fromStdString(catalogIDs) + p.id +
                "> a lv2:Plugin , lv2:" + p.kind + " ; lv2:binary <absent.so> ; doap:name \"" +
                p.name + "\" ; doap:maintainer [ foaf:name \"" + p.maker + "\" ]";
        // Ports are numbered from 0 with the inputs first: 1 in and 2 out give p0 as input, p1 and
        // p2 as outputs. The first port opens the lv2:port list and the others join it with
        // commas; without ports the list is left out.
        for (int i = 0; i < p.ins + p.outs; ++i)
            text += QByteArray(i == 0 ? " ; lv2:port " : " , ") +
                    "[ a lv2:AudioPort , lv2:" + (i < p.ins ? "InputPort" : "OutputPort") +
                    " ; lv2:index " + QByteArray::number(i) + " ; lv2:symbol \"p" +
                    QByteArray::number(i) + "\" ; lv2:name \"P\" ]";
        text += " .\n";
    }
    return text;
}

// QSaveFile writes to a temporary file and renames it on commit(), so a manifest appears under its
// final name only when complete. The folder must exist already.
bool writeFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

// The catalogue's entries from this test's bundles.
std::vector<Entry> ours()
{
    std::vector<Entry> entries = EffectCatalog::load();
    // Erasing keeps the order load() gave, so comparing the result with a list checks the sorting
    // as well.
    std::erase_if(entries, [](const Entry &e) { return !e.uri.starts_with(catalogIDs); });
    return entries;
}

// Takes the prefix as it is now: an entry built before useFreshIDs() would not match what the test
// lists afterwards.
Entry entry(const char *id, const char *name, const char *maker)
{
    return Entry{name, maker, 0, 0, 0, catalogIDs + id};
}

TEST(EffectCatalogTest, ListsSortedEffectsAndReloadsWhenABundleAppears)
{
    useFreshIDs();
    QTemporaryDir folder;
    const test::ScopedEnv path("LV2_PATH", QFile::encodeName(folder.path()));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("first.lv2")));
    ASSERT_TRUE(
        writeFile(folder.filePath(QStringLiteral("first.lv2/manifest.ttl")),
                  manifest({{"echo", "Tape Echo", "Northwind Labs", "DelayPlugin", 2, 2},
                            {"synth", "Synth", "Acme", "InstrumentPlugin", 1, 2},
                            {"meter", "Meter", "Acme", "AnalyserPlugin", 2, 0},
                            {"verb-a", "Alpha Verb", "Acme", "ReverbPlugin", 1, 1},
                            {"verb-b", "Alpha Verb", "Acme", "ReverbPlugin", 2, 2},
                            {"chorus", "Chorus", "northwind labs", "ChorusPlugin", 1, 1}})));
    // The instrument and the analyser without outputs are left out. The rest go by maker, then
    // name, without regard to case: Chorus by "northwind labs" comes before Tape Echo by
    // "Northwind Labs", which a plain byte comparison would put first.
    const std::vector<Entry> expected = {
        entry("verb-a", "Alpha Verb", "Acme"), entry("verb-b", "Alpha Verb", "Acme"),
        entry("chorus", "Chorus", "northwind labs"), entry("echo", "Tape Echo", "Northwind Labs")};
    EffectCatalog::RegistrationWatcher watcher;
    QSignalSpy changed(&watcher, &EffectCatalog::RegistrationWatcher::registrationsChanged);
    EXPECT_EQ(ours(), expected);
    // Both have the same name and maker, so the URI must count in the id and in the hash.
    EXPECT_NE(expected[0].id(), expected[1].id());
    EXPECT_NE(std::hash<Entry>{}(expected[0]), std::hash<Entry>{}(expected[1]));

    // A bundle folder appears, then its manifest is written into it.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("second.lv2")));
    ASSERT_TRUE(test::waitUntil([&] { return !changed.isEmpty(); }));
    // Emptied so that the next wait needs a signal that comes after the one for the bare folder.
    changed.clear();
    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("second.lv2/manifest.ttl")),
                          manifest({{"flanger", "Flanger", "Bravo", "FlangerPlugin", 2, 2}})));
    ASSERT_TRUE(test::waitUntil([&] { return !changed.isEmpty(); }));
    std::vector<Entry> grown = expected;
    // Bravo belongs after the two Acme entries at 0 and 1 and before Northwind.
    grown.insert(grown.begin() + 2, entry("flanger", "Flanger", "Bravo"));
    EXPECT_EQ(ours(), grown);
}

TEST(EffectCatalogTest, APluginFolderMadeLaterIsWatched)
{
    useFreshIDs();
    // The plug-in folder and the one above it do not exist yet, as ~/.lv2 before a first install.
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("local/lv2"));
    const test::ScopedEnv path("LV2_PATH", QFile::encodeName(folder));
    EffectCatalog::RegistrationWatcher watcher;
    QSignalSpy changed(&watcher, &EffectCatalog::RegistrationWatcher::registrationsChanged);
    // Bundles of other tests stay loaded in the one plug-in world: look for ours by id.
    const auto listed = [](const Entry &wanted) {
        const std::vector<Entry> entries = ours();
        return std::find(entries.begin(), entries.end(), wanted) != entries.end();
    };
    const Entry flanger = entry("late-flanger", "Flanger", "Bravo");
    const Entry echo = entry("late-echo", "Echo", "Bravo");
    EXPECT_FALSE(listed(flanger));

    // An unrelated folder beside it changes nothing.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("other/lv2")));
    // No signal is expected here, so there is none to wait for. Waiting on the watcher's own
    // notifier instead gives it the chance to react; an immediate look at the spy would pass even
    // if the event were still pending.
    const auto *events = watcher.findChild<QSocketNotifier *>();
    ASSERT_NE(events, nullptr);
    ASSERT_TRUE(test::waitUntilRead(*events));
    EXPECT_TRUE(changed.isEmpty());
    // One call makes local, lv2 and first.lv2 in quick succession, so the watcher has to find its
    // way down through folders that may already exist when it looks.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("local/lv2/first.lv2")));
    ASSERT_TRUE(test::waitUntil([&] { return !changed.isEmpty(); }));
    changed.clear();
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/first.lv2/manifest.ttl"),
                          manifest({{"late-flanger", "Flanger", "Bravo", "FlangerPlugin", 2, 2}})));
    ASSERT_TRUE(test::waitUntil([&] { return !changed.isEmpty(); }));
    EXPECT_TRUE(listed(flanger));

    // Removed and made again, it is still followed.
    changed.clear();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(test::waitUntil([&] { return !changed.isEmpty(); }));
    changed.clear();
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("local/lv2/second.lv2")));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/second.lv2/manifest.ttl"),
                          manifest({{"late-echo", "Echo", "Bravo", "DelayPlugin", 2, 2}})));
    // The new folders alone can cause a signal before the manifest is there, so the wait also asks
    // for the entry itself.
    ASSERT_TRUE(test::waitUntil([&] { return !changed.isEmpty() && listed(echo); }));
}

TEST(EffectCatalogTest, Matching)
{
    const std::vector<Entry> entries = {
        entry("a", "Tape Echo", "Northwind Labs"), entry("b", "Graphic EQ", "Acme"),
        entry("c", "Sequencer", "Acme"), entry("d", "Chorus", "EQ-Works")};
    struct Case {
        const char *query;
        std::vector<std::size_t> found;
    };
    // Case and punctuation don't count, and a query without letters finds everything. Each word
    // must occur somewhere in the name or maker, in any order: "eq" is inside "Sequencer" and in
    // the maker "EQ-Works", while "echo acme" finds nothing because no single entry has both
    // words.
    for (const Case &c : std::initializer_list<Case>{{"", {0, 1, 2, 3}},
                                                     {" \t ", {0, 1, 2, 3}},
                                                     {"-- !? ,", {0, 1, 2, 3}},
                                                     {"EQ", {1, 2, 3}},
                                                     {"e-q", {1, 2, 3}},
                                                     {"north-wind, LABS", {0}},
                                                     {"labs tape", {0}},
                                                     {"acme eq graphic", {1}},
                                                     {"echo acme", {}},
                                                     {"eqworks", {3}}}) {
        std::vector<Entry> expected;
        for (const std::size_t i : c.found)
            expected.push_back(entries[i]);
        EXPECT_EQ(EffectCatalog::matching(entries, QString::fromUtf8(c.query)), expected)
            << c.query;
    }
}

TEST(EffectTargetMemoryTest, RemembersPerPluginUnderItsKey)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    EffectTargetMemory memory(settings);
    EXPECT_TRUE(memory.targets().empty());
    memory.remember("urn:a", -12);
    memory.remember("urn:b", -3.5);
    memory.remember("urn:a", -6);
    EXPECT_EQ(memory.targets(), (std::map<std::string, double>{{"urn:a", -6}, {"urn:b", -3.5}}));
    // Not a number is not stored: the two earlier plug-ins remain and no third is added.
    memory.remember("urn:c", std::nan(""));
    EXPECT_EQ(memory.targets().size(), 2u);
    // A stored text where a number belongs reads as an empty memory, and the next remember()
    // starts over from that.
    settings.setValue(QLatin1String(EffectTargetMemory::kKey), QByteArray("{\"urn:a\": \"loud\"}"));
    EXPECT_TRUE(memory.targets().empty());
    memory.remember("urn:d", -1);
    EXPECT_EQ(memory.targets(), (std::map<std::string, double>{{"urn:d", -1}}));
}

} // namespace
} // namespace quillo
