/*
 * Checks the version panel's rules that work on plain values: the search texts, the fitting of
 * columns beside a badge and the choice of preview. The functions under test are static and get
 * their whole input as arguments, so no panel, session or event loop is built. Most tests walk a
 * table of cases and put the case in SCOPED_TRACE, so a failure names its row and a new rule
 * usually needs just one more row. Where several conditions hold at once, the tables fix which one
 * wins.
 */
#include "browse/ui/VersionPanelSearch.h"

#include "browse/ui/VersionPanel.h"
#include "browse/ui/VersionPanelPreviewColumn.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Filter = BrowseSearchFilter;
using Scope = BrowseSearchScope;

// History is decided first, whatever the scope or root. A folder of this computer then reads "THIS
// FOLDER" in either scope. For a backup, being at its root or searching all of it gives "THIS
// BACKUP", so thisFolder scope says "THIS FOLDER" only below the root.
TEST(VersionPanelSearchTexts, PromptSaysWhatIsSearched)
{
    const struct {
        const char *name;
        Filter filter;
        Scope scope;
        bool atRoot;
        bool isMac;
        const char *prompt;
    } cases[] = {
        {"backup root, this folder", Filter::all, Scope::thisFolder, true, false,
         "SEARCH THIS BACKUP"},
        {"backup folder, this folder", Filter::all, Scope::thisFolder, false, false,
         "SEARCH THIS FOLDER"},
        {"backup folder, whole backup", Filter::samples, Scope::wholeBackup, false, false,
         "SEARCH THIS BACKUP"},
        {"history wins", Filter::history, Scope::thisFolder, false, false, "SEARCH HISTORY"},
        {"history at a folder's root", Filter::history, Scope::wholeBackup, true, true,
         "SEARCH HISTORY"},
        {"folder root", Filter::all, Scope::wholeBackup, true, true, "SEARCH THIS FOLDER"},
        {"folder, whole folder", Filter::all, Scope::wholeBackup, false, true,
         "SEARCH THIS FOLDER"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VersionPanelSearch::prompt(c.filter, c.scope, c.atRoot, c.isMac), c.prompt);
    }
}

// At the root both scopes would search the same tree, and history isn't bound to a folder, so the
// choice is hidden in both cases.
TEST(VersionPanelSearchTexts, ScopeShowsInsideAFolderWithLabelsForTheWidth)
{
    EXPECT_FALSE(VersionPanelSearch::showsScope(true, Filter::all));
    EXPECT_TRUE(VersionPanelSearch::showsScope(false, Filter::all));
    EXPECT_TRUE(VersionPanelSearch::showsScope(false, Filter::unused));
    EXPECT_FALSE(VersionPanelSearch::showsScope(false, Filter::history));

    // Narrow labels are too short to explain themselves ("ALL" for a whole folder), so the help
    // text carries the full wording there; wide labels need none and the help is empty.
    const struct {
        bool wide;
        bool isMac;
        const char *thisFolder;
        const char *whole;
        const char *help;
    } cases[] = {
        {true, false, "THIS FOLDER", "WHOLE BACKUP", ""},
        {true, true, "THIS FOLDER", "WHOLE FOLDER", ""},
        {false, false, "FOLDER", "BACKUP", "Search this folder, or the whole backup"},
        {false, true, "FOLDER", "ALL", "Search this folder, or the whole folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "wide " << c.wide << " mac " << c.isMac);
        EXPECT_EQ(VersionPanelSearch::scopeLabel(Scope::thisFolder, c.wide, c.isMac), c.thisFolder);
        EXPECT_EQ(VersionPanelSearch::scopeLabel(Scope::wholeBackup, c.wide, c.isMac), c.whole);
        EXPECT_EQ(VersionPanelSearch::scopeHelp(c.wide, c.isMac), c.help);
    }
}

// The size and both ends are pinned for an M8 tree, so a new kind means changing the 11 here and
// belongs between all and history. The shorter list is compared in full, order included.
TEST(VersionPanelSearchTexts, AnM8TreeOffersEveryKindAnyOtherTreeFour)
{
    const QList<Filter> every = VersionPanelSearch::kinds(true);
    ASSERT_EQ(every.size(), 11);
    EXPECT_EQ(every.first(), Filter::all);
    EXPECT_EQ(every.last(), Filter::history);
    EXPECT_EQ(VersionPanelSearch::kinds(false),
              (QList<Filter>{Filter::all, Filter::samples, Filter::other, Filter::history}));
}

// For the title, history gives "EDITED", any other running search "FOLDER", and no search
// "MODIFIED". The summary has its own order of precedence, which the states below combine flags to
// show.
TEST(VersionPanelSearchTexts, DateColumnTitleAndSummaryFollowTheSearch)
{
    EXPECT_EQ(VersionPanelSearch::modifiedColumnTitle(Filter::all, false), "MODIFIED");
    EXPECT_EQ(VersionPanelSearch::modifiedColumnTitle(Filter::all, true), "FOLDER");
    EXPECT_EQ(VersionPanelSearch::modifiedColumnTitle(Filter::songs, true), "FOLDER");
    EXPECT_EQ(VersionPanelSearch::modifiedColumnTitle(Filter::history, true), "EDITED");

    using State = VersionPanelSearch::SummaryState;
    const auto searching = [](Filter filter, qsizetype hits) {
        State state;
        state.isSearching = true;
        state.filter = filter;
        state.hitCount = hits;
        return state;
    };
    // Both flags are set on purpose: an incomplete tree has to win over indexing, and 3 hits must
    // not be counted out while either is going on.
    State reading = searching(Filter::unused, 3);
    reading.isTreeComplete = false;
    reading.isIndexing = true;
    State readingFolder = reading;
    readingFolder.isMacFolder = true;
    State indexing = searching(Filter::unused, 3);
    indexing.isIndexing = true;
    State truncated = searching(Filter::all, 500);
    truncated.truncated = true;
    // History doesn't depend on the tree, so an incomplete one must still give "0 EDITED" and not
    // the reading text.
    State historyWhileReading = searching(Filter::history, 0);
    historyWhileReading.isTreeComplete = false;
    const struct {
        const char *name;
        State state;
        std::optional<QString> summary;
    } cases[] = {
        {"not searching", State{}, std::nullopt},
        {"no hit", searching(Filter::all, 0), QStringLiteral("0 RESULTS")},
        {"one hit", searching(Filter::all, 1), QStringLiteral("1 RESULT")},
        {"two hits", searching(Filter::samples, 2), QStringLiteral("2 RESULTS")},
        {"truncated", truncated, QStringLiteral("500+ RESULTS")},
        {"indexing", indexing, QStringLiteral("INDEXING…")},
        {"reading a backup wins", reading, QStringLiteral("READING BACKUP…")},
        {"reading a folder wins", readingFolder, QStringLiteral("READING FOLDER…")},
        {"history, none", historyWhileReading, QStringLiteral("0 EDITED")},
        {"history, one", searching(Filter::history, 1), QStringLiteral("1 EDITED")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is between optionals: no search gives no summary at all, which differs
        // from an empty string.
        EXPECT_EQ(VersionPanelSearch::summary(c.state), c.summary);
    }
}

// Room is kept only while searching, and then for history anywhere or for any filter in an M8
// tree. So samples in a plain folder reserve nothing, while history there does.
TEST(VersionPanelRules, ScopeNounAndWhenTheListKeepsRoomForABadge)
{
    EXPECT_EQ(VersionPanel::scopeNoun(true), "folder");
    EXPECT_EQ(VersionPanel::scopeNoun(false), "backup");
    const struct {
        Filter filter;
        bool searching;
        bool m8;
        bool reserves;
    } cases[] = {
        {Filter::all, false, true, false},    {Filter::all, true, true, true},
        {Filter::all, true, false, false},    {Filter::samples, true, false, false},
        {Filter::history, true, false, true}, {Filter::history, true, true, true},
        {Filter::unused, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.filter) << c.searching << c.m8);
        EXPECT_EQ(VersionPanel::reservesBadgeRoom(c.filter, c.searching, c.m8), c.reserves);
    }
}

// Metrics whose widths are round numbers; the fixed row is 200 + 36 + 12 + 40 = 288 points.
BrowseListMetrics roundMetrics(double badgeCharacter = 7)
{
    BrowseListMetrics metrics;
    metrics.nameMinimum = 200;
    metrics.kind = 60;
    metrics.size = 70;
    metrics.modified = 90;
    metrics.badgeCharacter = badgeCharacter;
    return metrics;
}

// Each column costs its width plus a gap of 12. With the allowance of 91 the bare row needs 379,
// with size 461, with modified 563 and with kind 635. An exact fit keeps the column: 635 shows all
// three, 634.5 drops kind, 562 drops modified too, and 378 leaves none.
TEST(VersionPanelRules, TheBadgeRefitDropsKindThenModifiedThenSize)
{
    const BrowseListMetrics metrics = roundMetrics();
    const double allowance = 63 + 18 + 10; // ceil(9 × 7) + chrome + gap
    const double base = metrics.rowWidth({false, false, false}, allowance);
    ASSERT_DOUBLE_EQ(base, 288 + allowance);
    const double sizeOnly = base + 70 + 12;
    const double sizeAndModified = sizeOnly + 90 + 12;
    const double all = sizeAndModified + 60 + 12;
    const struct {
        const char *name;
        double width;
        BrowseColumns columns;
    } cases[] = {
        {"all three", all, {true, true, true}},
        {"just below all three", all - 0.5, {false, true, true}},
        {"size and modified", sizeAndModified, {false, true, true}},
        {"size only", sizeAndModified - 1, {false, true, false}},
        {"exactly size", sizeOnly, {false, true, false}},
        {"too narrow for the badge alone", base - 1, {false, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // These columns are fitted with no allowance passed in, so the second fit may have to drop
        // some. It may change the columns alone; with false it must hand back the layout
        // untouched.
        const BrowseListLayout incoming{metrics, c.width, metrics.fitColumns(c.width)};
        const BrowseListLayout fitted = VersionPanel::listColumnLayout(incoming, true);
        EXPECT_EQ(fitted.columns, c.columns);
        EXPECT_EQ(fitted.metrics, incoming.metrics);
        EXPECT_EQ(fitted.width, incoming.width);
        EXPECT_EQ(VersionPanel::listColumnLayout(incoming, false), incoming);
    }
}

// Zero, negative, infinite and NaN widths all count as no text, leaving 18 + 10 = 28 points. The
// width is then 288 + 28 + 70 + 12 = 398, an exact fit for size alone. NaN needs its own case
// because every ordered comparison with it is false, so a test such as "not above zero" and one
// such as "zero or less" treat it differently.
TEST(VersionPanelRules, AnUnmeasuredBadgeCharacterLeavesRoomForTheChromeAlone)
{
    for (const double character : {0.0, -3.0, std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(character);
        const BrowseListMetrics metrics = roundMetrics(character);
        const double width = metrics.rowWidth({false, true, false}, 18 + 10);
        const BrowseListLayout fitted =
            VersionPanel::listColumnLayout({metrics, width, {true, true, true}}, true);
        EXPECT_EQ(fitted.columns, (BrowseColumns{false, true, false}));
    }
}

// The order is override, nothing or a folder, song of an M8 tree, chip tune, edit history, audio
// by name, and any other file. Thus x.mod with history stays a chip tune, while kick.raw with
// history is a historySample although its extension isn't tried as audio. Letter case plays no
// part: tune.SID and LOOP.WAV are recognised.
TEST(VersionPanelPreviewChoice, TheFirstTestThatHoldsDecides)
{
    using Choice = VersionPanelPreviewColumn::Choice;
    // No such file exists on disk, so the choice can rest only on the name, the url and the folder
    // flag.
    const auto file = [](const char *name, bool folder = false) {
        FileNode node;
        node.url = QStringLiteral("/v/") + QString::fromUtf8(name);
        node.name = QString::fromUtf8(name);
        node.isDirectory = folder;
        return std::optional(node);
    };
    const struct {
        const char *name;
        std::optional<FileNode> override;
        std::optional<FileNode> selected;
        bool m8;
        bool history;
        Choice choice;
    } cases[] = {
        {"override without selection", file("kick.wav"), std::nullopt, true, false,
         Choice::overrideSample},
        {"override over a song", file("kick.wav"), file("Demo.m8s"), true, false,
         Choice::overrideSample},
        {"nothing", std::nullopt, std::nullopt, true, false, Choice::empty},
        {"a folder", std::nullopt, file("Samples", true), true, true, Choice::empty},
        {"a song of an M8 tree", std::nullopt, file("Demo.m8s"), true, false, Choice::song},
        {"a song elsewhere", std::nullopt, file("track.m8s"), false, false, Choice::file},
        {"a SID tune", std::nullopt, file("tune.SID"), false, false, Choice::chipTune},
        {"a TFMX tune", std::nullopt, file("mdat.song"), false, false, Choice::chipTune},
        {"a module", std::nullopt, file("x.mod"), false, false, Choice::chipTune},
        {"a module with history", std::nullopt, file("x.mod"), false, true, Choice::chipTune},
        {"an edited sample", std::nullopt, file("kick.wav"), true, true, Choice::historySample},
        {"history of any extension", std::nullopt, file("kick.raw"), true, true,
         Choice::historySample},
        {"upper-case audio", std::nullopt, file("LOOP.WAV"), true, false, Choice::sample},
        {"m4a by name", std::nullopt, file("a.m4a"), false, false, Choice::sample},
        {"an archive", std::nullopt, file("Demo.ZIP"), true, false, Choice::file},
        {"text", std::nullopt, file("notes.txt"), true, false, Choice::file},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VersionPanelPreviewColumn::choose({c.override, c.selected, c.m8, c.history}),
                  c.choice);
    }
    EXPECT_EQ(VersionPanelPreviewColumn::backLabel(std::nullopt), "← BACK TO SONG");
    EXPECT_EQ(VersionPanelPreviewColumn::backLabel(file("Demo.m8s")), "← BACK TO DEMO.M8S");
}

} // namespace
} // namespace quillo
