/*
 * Runs the card scanner over small directory trees and checks the counts, the manifest, the
 * formatted text, manifest comparison and the settings cache. Scan tests write files through a
 * TestTree, call scanCard or the static manifest function, and compare counts and manifest keys
 * separately, because a file can be listed without being counted. The boolean given to scanCard
 * switches between counts per category without a byte total (false) and one count of files with
 * their bytes (true). Comparison, formatting and cache tests build Manifest and Summary values by
 * hand, and the cache tests keep theirs in an INI file inside a temporary folder.
 */
#include "core/M8ContentScanner.h"

#include "support/NoAccessOverride.h"
#include "support/TestTree.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quillo {

using test::TestTree;
using Summary = M8ContentScanner::ContentSummary;
using Entry = M8ContentScanner::ManifestEntry;
using Manifest = M8ContentScanner::Manifest;

namespace {

// Sorting makes comparisons independent of the order in which the manifest yields its keys, so
// expected lists must be sorted as well.
QStringList sortedKeys(const Manifest &manifest)
{
    QStringList keys = manifest.keys();
    keys.sort();
    return keys;
}

// Builds the decomposed spelling of a name, in which é becomes a plain e followed by U+0301. It
// lets a test put one spelling on disk and look for the other in the manifest.
QString nfd(const char *utf8)
{
    return QString::fromUtf8(utf8).normalized(QString::NormalizationForm_D);
}

} // namespace

TEST(M8ContentScannerTest, M8CardSummaryCountsCategoriesAndDistinctSongs)
{
    struct Case {
        const char *name;
        QStringList files;
        QList<Summary::Count> counts;
        const char *formatted;
    };
    // A song is identified by its name without case and without trailing numerals, so TRACK01,
    // TRACK02 and track3 make one song. The label mentions files only when their number differs
    // from the number of songs: JAM1, JAM2 and Live give 2 songs from 3 files, while A and B give
    // plain "Songs". Names made of digits alone, such as 123 and 456, keep them, or they would
    // merge into one song.
    const QList<Case> cases = {
        {"numbered takes are one song",
         {"Songs/TRACK01.m8s", "Songs/TRACK02.m8s", "Songs/track3.m8s"},
         {{"Song (3 files)", 1}},
         "1 Song (3 files)"},
        {"distinct names", {"Songs/A.m8s", "Songs/B.m8s"}, {{"Songs", 2}}, "2 Songs"},
        {"digits-only names keep their digits",
         {"Songs/123.m8s", "Songs/456.m8s"},
         {{"Songs", 2}},
         "2 Songs"},
        {"any numeral trails",
         {"Songs/Beat.m8s", "Songs/beat\xC2\xB2.m8s"},
         {{"Song (2 files)", 1}},
         "1 Song (2 files)"},
        {"takes of two songs",
         {"Songs/JAM1.m8s", "Songs/JAM2.m8s", "Songs/Live.m8s"},
         {{"Songs (3 files)", 2}},
         "2 Songs (3 files)"},
        {"backup folders and System are not counted",
         {"Songs/Old Backups/x.m8s", "Songs/x-backup.m8s", "System/STARTUP.m8s",
          "SongsBACKUP/y.m8s", "Samples/backup/kick.wav"},
         {{"Song", 1}, {"Wav", 1}},
         "1 Song, 1 Wav"},
        {"wav in any case, others unreported",
         {"Samples/a.wav", "Samples/b.WAV", "c.Wav", "readme.txt", "notes.txt"},
         {{"Wavs", 3}},
         "3 Wavs"},
        {"table order",
         {"Themes/t.m8t", "Samples/s.wav", "Instruments/i.m8i", "Instruments/j.M8I", "Songs/s.m8s"},
         {{"Song", 1}, {"Instruments", 2}, {"Wav", 1}, {"Theme", 1}},
         "1 Song, 2 Instruments, 1 Wav, 1 Theme"},
        {"nothing to count", {"System/x.wav"}, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case keeps the files of one case out of the counts of the next.
        TestTree tree;
        for (const QString &file : c.files)
            tree.writeFile(file, "x");
        const auto result = M8ContentScanner().scanCard(tree.root(), false);
        EXPECT_EQ(result.summary.counts, c.counts);
        // Counting by category leaves the byte total unset, which differs from a total of zero:
        // formatted() then joins the pairs instead of giving a file count with a size.
        EXPECT_FALSE(result.summary.totalBytes.has_value());
        EXPECT_EQ(result.summary.formatted(), QString::fromUtf8(c.formatted));
        // The manifest is expected to hold each file written, including those in backup folders,
        // under System and with unreported extensions. Only the summary leaves them out.
        QStringList expectedKeys = c.files;
        expectedKeys.sort();
        EXPECT_EQ(sortedKeys(result.manifest), expectedKeys);
    }
}

TEST(M8ContentScannerTest, HiddenEntriesExclusionsAndLinksStayOutOfManifest)
{
    TestTree tree;
    tree.writeFile("Samples/kick.wav", "abc");
    // Besides names that start with a dot, "Icon\r" is covered, the name macOS gives to a folder's
    // custom icon file. It has no leading dot, so a test for hidden names alone would let it
    // through, both at the root and in a subfolder.
    for (const char *hidden :
         {".hidden/a.wav", "Samples/.cache/b.wav", "Samples/._kick.wav", ".Trash-1000/files/c.wav",
          "Samples/.DS_Store", "Icon\r", "Samples/Icon\r"})
        tree.writeFile(QString::fromUtf8(hidden), "x");
    // One link points to a file and one to a folder. Following them would list kick.wav again as
    // Samples/link.wav and Linked/kick.wav and raise the count above 1.
    tree.symlink(tree.path("Samples/kick.wav"), "Samples/link.wav");
    tree.symlink(tree.path("Samples"), "Linked");

    for (bool otherCard : {false, true}) {
        SCOPED_TRACE(otherCard);
        const auto result = M8ContentScanner().scanCard(tree.root(), otherCard);
        EXPECT_EQ(sortedKeys(result.manifest), QStringList{"Samples/kick.wav"});
        // QList::value gives a default Count when the list is empty, so a scan that counted
        // nothing shows up as a failed comparison and not as an out-of-range access.
        EXPECT_EQ(result.summary.counts.value(0).count, 1);
    }
    EXPECT_EQ(sortedKeys(M8ContentScanner::manifest(tree.root()).value()),
              QStringList{"Samples/kick.wav"});
}

// In this mode files under System count too, and a file's type doesn't matter. The stored label
// stays "files" even for a count of 1; the singular appears only in the formatted text. Sizes use
// steps of 1000, so 1500 bytes read as 1.5 kB.
TEST(M8ContentScannerTest, OtherCardCountsFilesAndBytes)
{
    TestTree tree;
    tree.writeFileOfSize("DCIM/a.jpg", 1500);
    auto result = M8ContentScanner().scanCard(tree.root(), true);
    EXPECT_EQ(result.summary, (Summary{{{"files", 1}}, 1500}));
    EXPECT_EQ(result.summary.formatted(), QString::fromUtf8("1 file \xC2\xB7 1.5 kB"));

    tree.writeFileOfSize("System/b.bin", 2500);
    tree.writeFile("Songs/c.m8s");
    result = M8ContentScanner().scanCard(tree.root(), true);
    // The total is 1500 + 2500 = 4000 bytes; Songs/c.m8s is written without content and adds one
    // file but no bytes.
    EXPECT_EQ(result.summary, (Summary{{{"files", 3}}, 4000}));
}

TEST(M8ContentScannerTest, FormattedTextGroupsThousandsAndJoinsPairs)
{
    // A byte total selects the form of the text. With one, the counts are added up and grouped, so
    // 2 and 3 give "5 files" and 1234 gives "1,234 files". Without one, each pair is printed as it
    // stands, ungrouped and with its label unchanged, which is why "1 Songs (3 files)" is expected
    // here.
    const std::pair<Summary, const char *> cases[] = {
        {{{{"files", 1234}}, 2'500'000}, "1,234 files \xC2\xB7 2.5 MB"},
        {{{{"files", 0}}, 0}, "0 files \xC2\xB7 0 bytes"},
        {{{{"a", 2}, {"b", 3}}, 10}, "5 files \xC2\xB7 10 bytes"},
        {{{{"Songs (3 files)", 1}, {"Wavs", 1234}}, std::nullopt}, "1 Songs (3 files), 1234 Wavs"},
        {{{}, std::nullopt}, ""},
    };
    for (const auto &[summary, text] : cases)
        EXPECT_EQ(summary.formatted(), QString::fromUtf8(text));
}

TEST(M8ContentScannerTest, ProgressComesEveryFiftyCountedFiles)
{
    TestTree tree;
    for (int i = 0; i < 120; ++i)
        tree.writeFile(QStringLiteral("Samples/s%1.wav").arg(i), "x");
    // These files are two bytes long and lie under System, so counting by category skips them,
    // while the other mode reaches 150 files and 120 × 1 + 30 × 2 = 180 bytes.
    for (int i = 0; i < 30; ++i)
        tree.writeFile(QStringLiteral("System/f%1.bin").arg(i), "xy");

    struct Case {
        bool otherCard;
        QList<Summary> progress;
        Summary final;
    };
    // By category only the 120 wavs advance the counter, giving reports at 50 and 100. There is no
    // report at 120, since it isn't a multiple of 50; the final number comes only with the result.
    const Case cases[] = {
        {false, {{{{"Wavs", 50}}, {}}, {{{"Wavs", 100}}, {}}}, {{{"Wavs", 120}}, {}}},
        {true, {}, {{{"files", 150}}, 180}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.otherCard);
        QList<Summary> seen;
        const auto result = M8ContentScanner().scanCard(tree.root(), c.otherCard,
                                                        [&](const Summary &s) { seen.append(s); });
        EXPECT_EQ(result.summary, c.final);
        EXPECT_EQ(result.manifest.size(), 150);
        // Only the counts of these reports are compared. Their byte totals depend on how many
        // one-byte and two-byte files the walk happened to meet first.
        if (c.otherCard) {
            ASSERT_EQ(seen.size(), 3); // after 50, 100 and 150 files
            EXPECT_EQ(seen[0].counts, (QList<Summary::Count>{{"files", 50}}));
            EXPECT_EQ(seen[2].counts, (QList<Summary::Count>{{"files", 150}}));
        } else {
            EXPECT_EQ(seen, c.progress);
        }
    }
}

TEST(M8ContentScannerTest, ManifestHoldsPrecomposedPathsSizesAndDates)
{
    TestTree tree;
    // The file gets a decomposed name on disk, but the manifest key is expected in composed form,
    // so that two spellings of one name don't look like different files when manifests are
    // compared.
    const QString decomposed = QStringLiteral("Samples/") + nfd("\xC3\xA9t\xC3\xA9.wav");
    tree.writeFileOfSize(decomposed, 321);
    tree.writeFile("Songs/Deep/er/x.m8s", "12");
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'700'000'123'456, Qt::UTC);
    tree.setModified(decomposed, when);

    const Manifest manifest = M8ContentScanner::manifest(tree.root()).value();
    const QString composed = QString::fromUtf8("Samples/\xC3\xA9t\xC3\xA9.wav");
    // Checked with an assertion because value() on an absent key returns a default entry, which
    // would hide the real cause. On failure the keys found are printed.
    ASSERT_TRUE(manifest.contains(composed)) << sortedKeys(manifest).join(",").toStdString();
    EXPECT_EQ(manifest.value(composed), (Entry{321, when}));
    EXPECT_EQ(manifest.value("Songs/Deep/er/x.m8s").size, 2);
    EXPECT_EQ(manifest.size(), 2);
}

TEST(M8ContentScannerTest, UnlistableRootsAndFoldersAndStopRequests)
{
    TestTree tree;
    tree.writeFile("Samples/a.wav", "x");
    tree.writeFile("Locked/b.wav", "x");
    ASSERT_EQ(::chmod(QFile::encodeName(tree.path("Locked")).constData(), 0), 0);
    {
        // Root may list a folder whatever its mode bits, so the denial is tested only while this
        // object is in scope. The scan is expected to pass over the locked folder and still return
        // the rest.
        test::NoAccessOverride asPlainUser;
        const auto result = M8ContentScanner().scanCard(tree.root(), false);
        EXPECT_EQ(sortedKeys(result.manifest), QStringList{"Samples/a.wav"});
        EXPECT_EQ(result.summary.counts, (QList<Summary::Count>{{"Wav", 1}}));
    }
    ::chmod(QFile::encodeName(tree.path("Locked")).constData(), 0700);

    const QString missing = tree.path("missing");
    const auto none = M8ContentScanner().scanCard(missing, true);
    // An unlistable root gives an entirely empty summary, even in the mode that reports bytes, and
    // not "0 files" with a total of 0.
    EXPECT_EQ(none.summary, Summary{});
    EXPECT_TRUE(none.manifest.isEmpty());
    // A missing root yields an empty manifest that is present. The absent value is what a stopped
    // walk returns, as checked below, so callers can tell "nothing there" from "not finished".
    EXPECT_EQ(M8ContentScanner::manifest(missing), Manifest{});

    std::stop_source stopped;
    stopped.request_stop();
    const auto cancelled = M8ContentScanner().scanCard(tree.root(), false, {}, stopped.get_token());
    EXPECT_EQ(cancelled.summary, Summary{});
    EXPECT_TRUE(cancelled.manifest.isEmpty());
    EXPECT_FALSE(M8ContentScanner::manifest(tree.root(), stopped.get_token()).has_value());

    // A stop requested during the walk drops what was gathered.
    for (int i = 0; i < 60; ++i)
        tree.writeFile(QStringLiteral("Samples/s%1.wav").arg(i), "x");
    std::stop_source midway;
    // The tree now holds 62 readable files, so the report after the 50th requests the stop while
    // 12 are still to come. Neither the count of 50 nor the entries gathered so far may reach the
    // caller.
    const auto partial = M8ContentScanner().scanCard(
        tree.root(), true, [&](const Summary &) { midway.request_stop(); }, midway.get_token());
    EXPECT_TRUE(midway.stop_requested());
    EXPECT_EQ(partial.summary, Summary{});
    EXPECT_TRUE(partial.manifest.isEmpty());
}

// Equal sizes count as unchanged when the dates differ by at most 2 seconds, or by an hour give or
// take 2 seconds. Thus 2, 3598 and -3600 pass, while 3, 3597 and 3603 are changes. A different
// size is a change whatever the dates say.
TEST(M8ContentScannerTest, QuickDiffToleratesFatAndHourShiftsAndSortsByPath)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    struct Case {
        const char *path;
        qint64 cardSize;
        qint64 secondsLater;
        bool modified;
    };
    const Case cases[] = {
        {"hour", 10, 3600, false},  {"hour+3", 10, 3603, true},    {"two", 10, 2, false},
        {"three", 10, 3, true},     {"earlier", 10, -3600, false}, {"hour-2", 10, 3598, false},
        {"hour-3", 10, 3597, true}, {"size", 11, 0, true},         {"size+hour", 9, 3600, true},
        {"same", 10, 0, false},
    };
    Manifest card, baseline;
    QStringList modified;
    for (const Case &c : cases) {
        baseline.insert(c.path, {10, t0});
        card.insert(c.path, {c.cardSize, t0.addSecs(c.secondsLater)});
        if (c.modified)
            modified.append(c.path);
    }
    card.insert("B-new", {1, t0});
    // This name holds U+1F3B9 and the next one U+FF21. UTF-16 units would sort the first one
    // lower, as its surrogates start at 0xD83C, whereas code point order puts it last.
    card.insert(QString::fromUtf8("Samples/\xF0\x9F\x8E\xB9.wav"), {1, t0});
    card.insert(QString::fromUtf8("Samples/\xEF\xBC\xA1.wav"), {1, t0});
    baseline.insert("a-gone", {1, t0});
    // A card entry dated distantPast() is reported as modified although its size matches.
    card.insert("no-date", {10, M8ContentScanner::distantPast()});
    baseline.insert("no-date", {10, t0});

    // The card comes first and the baseline second; swapping them would turn added into deleted.
    const QList<FileDiff> diffs = M8ContentScanner::quickDiff(card, baseline);
    QStringList paths;
    for (const FileDiff &d : diffs) {
        paths.append(d.path);
        const FileDiff::Kind expected = d.path == "B-new" || d.path.startsWith("Samples/")
                                            ? FileDiff::Kind::added
                                        : d.path == "a-gone" ? FileDiff::Kind::deleted
                                                             : FileDiff::Kind::modified;
        EXPECT_EQ(d.kind, expected) << d.path.toStdString();
    }
    modified.append({"B-new", "a-gone", "no-date", QString::fromUtf8("Samples/\xEF\xBC\xA1.wav"),
                     QString::fromUtf8("Samples/\xF0\x9F\x8E\xB9.wav")});
    // Comparing as UCS-4 gives code point order; QString's own operator compares UTF-16 units and
    // would place the two non-ASCII names the other way round.
    std::sort(modified.begin(), modified.end(),
              [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    EXPECT_EQ(paths, modified);
    EXPECT_NE(diffs.value(0).id, diffs.value(1).id);
}

TEST(M8ContentScannerTest, SummaryCacheRoundTripsPerCardAsOneJsonText)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Quillo.conf");
    const Summary m8{{{"Songs (3 files)", 1}, {"Wavs", 12}}, std::nullopt};
    // The size is 2^53 + 1, which a double cannot hold, so the round trip fails if the number
    // passes through floating point anywhere.
    const Summary other{{{"files", 2}}, 9'007'199'254'740'993};
    // Bytes are stored inside the count pairs. With no pairs there is nowhere to keep the 1234, so
    // this summary is expected back as a plain empty one.
    const Summary empty{{}, 1234};
    {
        // The inner scope destroys this object, which writes its values to disk, so the reads
        // below go through a second object opened on the file.
        QSettings settings(file, QSettings::IniFormat);
        EXPECT_FALSE(M8ContentScanner::cachedSummary("A", settings).has_value());
        M8ContentScanner::storeSummary(m8, "A", settings);
        M8ContentScanner::storeSummary(other, "B", settings);
        M8ContentScanner::storeSummary(empty, "C", settings);
        // Card A is overwritten twice, and the last value has to win without touching B or C,
        // which share the same settings key.
        M8ContentScanner::storeSummary(other, "A", settings);
        M8ContentScanner::storeSummary(m8, "A", settings);
    }
    QSettings settings(file, QSettings::IniFormat);
    const QString stored = settings.value("contentSummaryCache").toString();
    EXPECT_TRUE(stored.startsWith("{\"")) << stored.toStdString();
    EXPECT_FALSE(stored.contains('\n'));
    EXPECT_EQ(M8ContentScanner::cachedSummary("A", settings), m8);
    EXPECT_EQ(M8ContentScanner::cachedSummary("B", settings), other);
    EXPECT_EQ(M8ContentScanner::cachedSummary("C", settings), Summary{});
    EXPECT_FALSE(M8ContentScanner::cachedSummary("D", settings).has_value());
}

TEST(M8ContentScannerTest, MalformedCacheReadsAsNoneAndBadPairsArePassedOver)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("Quillo.conf"), QSettings::IniFormat);
    // A wrong shape makes the whole entry unreadable, down to a single array element that isn't an
    // object. Inside a well-formed array, a pair with a fractional count or without a text label
    // is skipped alone. In the last case 3.0 counts as 3, the bytes given as text are ignored and
    // 12.7 is cut to 12. An empty array is a valid, empty summary.
    const std::pair<const char *, std::optional<Summary>> cases[] = {
        {"not json", std::nullopt},
        {"[]", std::nullopt},
        {"{}", std::nullopt},
        {R"({"K":{"label":"x","count":1}})", std::nullopt},
        {R"({"K":[{"label":"x","count":1},3]})", std::nullopt},
        {R"({"K":[]})", Summary{}},
        {R"({"K":[{"label":"x","count":1.5},{"label":2,"count":1},{"count":4},)"
         R"({"label":"Wavs","count":3.0,"bytes":"7"},{"label":"y","count":2,"bytes":12.7}]})",
         Summary{{{"Wavs", 3}, {"y", 2}}, 12}},
    };
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(stored);
        settings.setValue("contentSummaryCache", QString::fromUtf8(stored));
        EXPECT_EQ(M8ContentScanner::cachedSummary("K", settings), expected);
    }
    // A list of strings is a value the settings can hold but not the single text the cache
    // expects, so it also reads as none.
    settings.setValue("contentSummaryCache", QStringList{"a", "b"});
    EXPECT_FALSE(M8ContentScanner::cachedSummary("K", settings).has_value());

    // Storing over a malformed value starts a fresh cache.
    M8ContentScanner::storeSummary(Summary{{{"Wavs", 1}}, {}}, "K", settings);
    EXPECT_EQ(M8ContentScanner::cachedSummary("K", settings), (Summary{{{"Wavs", 1}}, {}}));
}

} // namespace quillo
