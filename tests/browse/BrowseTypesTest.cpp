/*
 * Tests the small value types and helpers behind the browse view: raw names and labels, equality,
 * sorting of set rows, chip range arithmetic, row marks and the chip settings store. Most tests
 * build plain values and compare results, often from a table of cases. The last two use objects
 * with signals and check that a repeated, equal value sends none.
 */
#include "browse/BrowseTypes.h"

#include "browse/BrowseChipSettings.h"
#include "browse/BrowseRowMarks.h"

#include <QSignalSpy>

#include "FileNodes.h"
#include <gtest/gtest.h>

#include <cmath>

namespace quillo {
namespace {

using test::entry;

TEST(BrowseTypesTest, RawValuesMatchExactlyAndListInOrder)
{
    EXPECT_EQ(searchFilterFromRaw(u"history"), BrowseSearchFilter::history);
    EXPECT_EQ(searchScopeFromRaw(u"thisFolder"), BrowseSearchScope::thisFolder);
    EXPECT_EQ(setSortFromRaw(u"added"), BrowseSetSort::added);
    // Parsing is exact: a capital letter or a trailing space is enough for a name to be refused.
    for (const char16_t *refused : {u"History", u"history ", u"", u"ALL"})
        EXPECT_FALSE(searchFilterFromRaw(refused)) << QString::fromUtf16(refused).toStdString();
    EXPECT_FALSE(searchScopeFromRaw(u"wholebackup"));
    EXPECT_FALSE(setSortFromRaw(u"Name"));

    // Each listed filter must survive the trip to its raw name and back. The joined text then
    // fixes both the names and their order, so adding, renaming or moving a filter fails here.
    QStringList filters;
    for (BrowseSearchFilter filter : allSearchFilters()) {
        EXPECT_EQ(searchFilterFromRaw(rawValue(filter)), filter);
        filters << rawValue(filter);
    }
    EXPECT_EQ(filters.join(u','), QStringLiteral("all,songs,instruments,samples,themes,scales,"
                                                 "bundles,renders,unused,other,history"));
    EXPECT_EQ(rawValue(allSearchScopes()[1]), QStringLiteral("wholeBackup"));
    EXPECT_EQ(rawValue(allSetSorts()[0]), QStringLiteral("name"));
}

TEST(BrowseTypesTest, NounsAndScopeLabels)
{
    const struct {
        BrowseSearchFilter filter;
        const char *noun;
    } nouns[] = {{BrowseSearchFilter::all, "files"},
                 {BrowseSearchFilter::unused, "unused samples"},
                 {BrowseSearchFilter::other, "other files"},
                 {BrowseSearchFilter::history, "edited samples"},
                 {BrowseSearchFilter::scales, "scales"}};
    for (const auto &c : nouns)
        EXPECT_EQ(searchFilterNoun(c.filter), QLatin1String(c.noun));

    // The flag changes only the wide scope, from BACKUP to FOLDER; the label for this folder reads
    // the same either way.
    EXPECT_EQ(searchScopeLabel(BrowseSearchScope::wholeBackup, true),
              QStringLiteral("WHOLE FOLDER"));
    EXPECT_EQ(searchScopeLabel(BrowseSearchScope::wholeBackup, false),
              QStringLiteral("WHOLE BACKUP"));
    EXPECT_EQ(searchScopeLabel(BrowseSearchScope::thisFolder, true), QStringLiteral("THIS FOLDER"));
    EXPECT_EQ(searchScopeLabel(BrowseSearchScope::thisFolder, false),
              QStringLiteral("THIS FOLDER"));
}

TEST(BrowseTypesTest, EqualityComparesTheListedFieldsOnly)
{
    BrowseHistoryEntry history;
    history.node = entry(QStringLiteral("/b/Kick.wav"));
    history.savedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    history.origin.value =
        BrowseOrigin::Backup{QStringLiteral("M8_1"), QStringLiteral("backup-2024-01-01-000000"),
                             QStringLiteral("Samples/Kick.wav")};
    history.sourceLabel = QStringLiteral("M8_1 · 2024-01-01");
    history.searchPath = QStringLiteral("Samples/Kick.wav");
    // Name and size are changed but the URL is not, and the entries still count as equal.
    BrowseHistoryEntry renamed = history;
    renamed.node.name = QStringLiteral("Other.wav");
    renamed.node.fileSize = 99;
    EXPECT_EQ(renamed, history) << "the node counts by its URL";
    BrowseHistoryEntry later = history;
    later.savedAt = later.savedAt.addSecs(1);
    EXPECT_NE(later, history);
    // An e followed by a combining acute accent must equal the single character é. The original's
    // text is changed after the copy was made, so the two entries differ in this field alone.
    BrowseHistoryEntry decomposed = history;
    decomposed.searchPath = QStringLiteral("Samples/Ke\u0301.wav");
    history.searchPath = QStringLiteral("Samples/K\u00e9.wav");
    EXPECT_EQ(decomposed, history) << "texts compare by canonical equivalence";

    const QUuid folder = QUuid::createUuid();
    EXPECT_NE(BrowseOrigin{BrowseOrigin::Generated{}}, BrowseOrigin{BrowseOrigin::Archive{}});
    EXPECT_NE((BrowseOrigin{BrowseOrigin::Mac{folder, QStringLiteral("a.wav")}}),
              (BrowseOrigin{BrowseOrigin::Mac{folder, QStringLiteral("b.wav")}}));
    EXPECT_EQ((BrowseOrigin{BrowseOrigin::Mac{folder, QStringLiteral("a.wav")}}),
              (BrowseOrigin{BrowseOrigin::Mac{folder, QStringLiteral("a.wav")}}));

    BrowseSetRow row;
    row.item.id = QUuid::createUuid();
    row.node = entry(QStringLiteral("/m/Snare.wav"));
    // Being edited makes the row unequal to its former self but leaves its id, so it can still be
    // recognised as the same row.
    BrowseSetRow edited = row;
    edited.isEdited = true;
    EXPECT_NE(edited, row);
    EXPECT_EQ(edited.id(), row.id());

    MacStagingContext plain{
        {}, QStringLiteral("/.quillo-mac/X/a.wav"), QStringLiteral("/Samples/a.wav"), std::nullopt};
    MacStagingContext generated = plain;
    generated.generator =
        GeneratorInfo{GeneratorInfo::Kind::moduleRender, QStringLiteral("/t.mod"), {}};
    EXPECT_NE(plain, generated);
    EXPECT_EQ(plain, (MacStagingContext{{}, plain.placeholderPath, plain.defaultTarget, {}}));

    ChipSettings settings;
    // A length of zero is a stored value, not a missing one.
    ChipSettings withLength = settings;
    withLength.length = 0.0;
    EXPECT_NE(settings, withLength) << "an absent length equals only an absent one";
}

TEST(BrowseTypesTest, SetRowsSortByFinderNamesOrNewestFirstStably)
{
    const auto row = [](const char *name, qint64 added) {
        BrowseSetRow made;
        made.item.id = QUuid::createUuid();
        made.item.addedAt = QDateTime::fromSecsSinceEpoch(added);
        made.node = entry(QStringLiteral("/f/") + QLatin1String(name));
        return made;
    };
    const auto names = [](const QList<BrowseSetRow> &rows) {
        QStringList list;
        for (const BrowseSetRow &r : rows)
            list << r.node.name;
        return list;
    };
    QList<BrowseSetRow> rows{row("take10.wav", 5), row("Take2.wav", 7), row("b.wav", 7),
                             row("a.wav", 9)};
    // The dates 5, 7, 7, 9 come out as 9, 7, 7, 5. Take2.wav and b.wav share 7 and stay in the
    // order they were added to the list.
    sortSetRows(rows, BrowseSetSort::added);
    EXPECT_EQ(names(rows), QStringList({"a.wav", "Take2.wav", "b.wav", "take10.wav"}))
        << "equal dates keep their order";
    // Case is ignored, so Take2.wav follows b.wav, and digits compare as numbers, so 2 comes
    // before 10. A plain text order would put Take2.wav first.
    sortSetRows(rows, BrowseSetSort::name);
    EXPECT_EQ(names(rows), QStringList({"a.wav", "b.wav", "Take2.wav", "take10.wav"}));
}

TEST(BrowseTypesTest, MovingTheChipStartKeepsTheRangeInsideTheTune)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The new length is the stored one, or 30 if there is none, cut to what remains of the tune
    // and then raised to at least 0.5. With 45 stored and a tune of 100, a start at 80 leaves 20.
    // At 99.8 only 0.2 remains and at 120 less than nothing, so both give 0.5. An unknown or
    // infinite duration cuts nothing.
    const struct {
        const char *name;
        double oldStart;
        std::optional<double> length;
        std::optional<double> duration;
        double newStart;
        double expected;
    } cases[] = {
        {"no length, unknown duration", 0, {}, {}, 10, 30},
        {"stored length fits", 0, 45, 100, 50, 45},
        {"stored length shrinks", 0, 45, 100, 80, 20},
        {"at least half a second", 0, 45, 100, 99.8, 0.5},
        {"past the end", 0, 45, 100, 120, 0.5},
        {"no length, short tune", 0, {}, 20, 5, 15},
        {"no length, long tune", 0, {}, inf, 500, 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChipSettings settings;
        settings.start = c.oldStart;
        settings.length = c.length;
        settings.muted = {1, 3};
        settings.song = 4;
        settings.model = ChipStreamCommand::Model::mos8580;
        const ChipSettings moved = settings.withStart(c.newStart, c.duration);
        // The start is taken as given, even at 120 in a tune of 100; only the length is adjusted.
        EXPECT_EQ(moved.start, c.newStart);
        // The result has a length even where the settings had none, and it must be checked before
        // it is read below.
        ASSERT_TRUE(moved.length);
        EXPECT_DOUBLE_EQ(*moved.length, c.expected);
        EXPECT_EQ(moved.muted, settings.muted);
        EXPECT_EQ(moved.song, 4);
        EXPECT_EQ(moved.model, ChipStreamCommand::Model::mos8580);
    }
}

TEST(BrowseTypesTest, RangeHandlesTakeThePointerNearThem)
{
    using H = ChipRangeHandle;
    // A handle reaches 6 to either side of its edge, that distance included: on 100 to 200, 94 and
    // 106 take the start, 93 misses and 107 is the body. On the short range 100 to 104 both
    // handles are in reach and the nearer one wins, so 101 takes the start; 102 lies midway and
    // goes to the end.
    const struct {
        double x, start, end;
        std::optional<H> expected;
    } cases[] = {
        {106, 100, 200, H::start}, {107, 100, 200, H::body}, {150, 100, 200, H::body},
        {94, 100, 200, H::start},  {93, 100, 200, {}},       {206, 100, 200, H::end},
        {207, 100, 200, {}},       {102, 100, 104, H::end},  {101, 100, 104, H::start},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hitChipRange(c.x, c.start, c.end), c.expected)
            << c.x << " on " << c.start << "…" << c.end;
}

TEST(BrowseTypesTest, RowMarksPublishOldAndNewOnlyOnChange)
{
    BrowseRowMarks marks;
    EXPECT_FALSE(marks.isMarked(QStringLiteral("/a")));
    QSignalSpy cursor(&marks, &BrowseRowMarks::cursorIDChanged);
    QSignalSpy selected(&marks, &BrowseRowMarks::selectedIDChanged);
    // Three calls but two changes, as the second one repeats the current value.
    marks.setCursorID(QStringLiteral("/a"));
    marks.setCursorID(QStringLiteral("/a"));
    marks.setCursorID(QStringLiteral("/b"));
    ASSERT_EQ(cursor.size(), 2);
    // The signal carries the old id first and the new one second, so a listener can refresh both
    // rows.
    EXPECT_EQ(cursor[1][0].value<std::optional<QString>>(), QStringLiteral("/a"));
    EXPECT_EQ(cursor[1][1].value<std::optional<QString>>(), QStringLiteral("/b"));
    EXPECT_TRUE(marks.isMarked(QStringLiteral("/b")));
    EXPECT_FALSE(marks.isMarked(QStringLiteral("/a")));
    marks.setPlayingURL(QStringLiteral("/a"));
    EXPECT_FALSE(marks.isMarked(QStringLiteral("/a"))) << "playing takes no part";
    // Nothing was selected before, so clearing the selection is no change.
    marks.setSelectedID(std::nullopt);
    EXPECT_EQ(selected.size(), 0);
}

TEST(BrowseTypesTest, ChipSettingsReadDefaultsWithoutStoring)
{
    BrowseChipSettings store;
    const ChipSettings read = store.settings(QStringLiteral("/t.sid"));
    EXPECT_EQ(read, ChipSettings{});
    EXPECT_EQ(read.start, 0);
    EXPECT_FALSE(read.length || read.song);
    EXPECT_TRUE(read.muted.isEmpty());
    EXPECT_EQ(read.model, ChipStreamCommand::Model::asTune);
    // Asking for an unknown URL must give defaults without creating an entry for it.
    EXPECT_TRUE(store.byURL().isEmpty());

    QSignalSpy changed(&store, &BrowseChipSettings::settingsChanged);
    ChipSettings set;
    set.song = 2;
    store.setSettings(QStringLiteral("/t.sid"), set);
    // The second, equal call must be silent, which is why one signal is expected below.
    store.setSettings(QStringLiteral("/t.sid"), set);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(store.settings(QStringLiteral("/t.sid")).song, 2);
}

} // namespace
} // namespace quillo
