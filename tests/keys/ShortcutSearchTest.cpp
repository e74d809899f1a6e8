/*
 * Checks the search over grouped shortcut rows: which rows stay, which parts are marked, and which
 * description counts as the best match. search() looks at descriptions and key labels, while
 * bestMatch() goes by descriptions alone. The tests share one constant list of groups, whose rows
 * are worded so that matches fall at the start of a text, at the start of a word and inside a
 * word.
 */
#include "keys/ShortcutSearch.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

using namespace ShortcutSearch;

// The tests depend on the order and wording here: "points" holds "in" ahead of the "Zoom in" row,
// and the group without rows must not turn up in results.
const QList<Group> kGroups{
    Group{"App", {Row{{"Ctrl+B"}, "Back up the selected card"}, Row{{"Space"}, "Play the sample"}}},
    Group{"Empty", {}},
    Group{
        "Sample editor",
        {Row{{"L"}, "Loop the preview (M8 LOOP writes loop points to the file and turns this on)"},
         Row{{"Ctrl++", "Ctrl+−", "Ctrl+0"}, "Zoom in, out, reset"},
         Row{{"⌫"}, "Delete the selected slice"}, Row{{"Ctrl+Z", "Ctrl+Shift+Z"}, "Undo, redo"}}},
};

TEST(ShortcutSearchTest, EmptyQueryShowsEveryRowUnmarked)
{
    // A query of white space counts as empty, because queries are trimmed.
    for (const QString &query : {QString(), QStringLiteral("  \t ")}) {
        const QList<GroupResult> results = search(kGroups, query);
        // Two of the three groups remain, as the one without rows is left out.
        ASSERT_EQ(results.size(), 2);
        EXPECT_EQ(results[0].title, "App");
        EXPECT_EQ(results[1].hits.size(), 4);
        for (const GroupResult &group : results) {
            for (const Hit &hit : group.hits) {
                EXPECT_TRUE(hit.actionRanges.isEmpty());
                EXPECT_TRUE(hit.matchedKeys.isEmpty());
            }
        }
        EXPECT_EQ(bestMatch(kGroups, query), std::nullopt);
    }
    EXPECT_TRUE(search({}, "zoom").isEmpty());
}

TEST(ShortcutSearchTest, MatchesDescriptionsAndKeyLabels)
{
    const QList<GroupResult> zoom = search(kGroups, "ZOOM");
    ASSERT_EQ(zoom.size(), 1);
    ASSERT_EQ(zoom[0].hits.size(), 1);
    // A range is a start and a length. The letter case of the query does not matter.
    EXPECT_EQ(zoom[0].hits[0].actionRanges, (QList<Range>{{0, 4}}));
    EXPECT_EQ(bestMatch(kGroups, "ZOOM"), "Zoom in, out, reset");

    const QList<GroupResult> keys = search(kGroups, "Shift");
    ASSERT_EQ(keys.size(), 1);
    const Hit &undo = keys[0].hits.at(0);
    EXPECT_EQ(undo.action, "Undo, redo");
    EXPECT_TRUE(undo.actionRanges.isEmpty());
    // Matched keys are indexes into the row's key list: 1 is "Ctrl+Shift+Z", while "Ctrl+Z" at 0
    // does not match.
    EXPECT_EQ(undo.matchedKeys, (QSet<int>{1}));
    EXPECT_EQ(bestMatch(kGroups, "Shift"), std::nullopt);
    EXPECT_EQ(search(kGroups, "⌫")[0].hits[0].matchedKeys, (QSet<int>{0}));
    EXPECT_EQ(search(kGroups, "ctrl+")[0].hits[0].matchedKeys, (QSet<int>{0}));

    EXPECT_EQ(matchRanges("e", "Delete the selected slice"),
              (QList<Range>{{1, 1}, {3, 1}, {5, 1}, {9, 1}, {12, 1}, {14, 1}, {17, 1}, {24, 1}}));
    // Matches do not overlap: after the one at 0 the search goes on at 2, not at 1.
    EXPECT_EQ(matchRanges("aa", "aaaa"), (QList<Range>{{0, 2}, {2, 2}}));
    EXPECT_TRUE(matchRanges("x", "").isEmpty());
    // Accents are not folded.
    EXPECT_TRUE(matchRanges("e", "É").isEmpty());
    EXPECT_EQ(search(kGroups, " slice "), search(kGroups, "slice"));
    // The group title is part of the id, so the same action text in two groups gives two ids.
    EXPECT_EQ(undo.id(), QStringLiteral("Sample editor") + QChar(0x1F) + "Undo, redo");
}

// A match at the start of the description ranks first, one at the start of a later word second,
// one inside a word last. Equal ranks go to the shorter description, then to the earlier row.
TEST(ShortcutSearchTest, BestMatchRanking)
{
    // "in" sits inside "points" (rank 2) before it starts a word in "Zoom in" (rank 1).
    EXPECT_EQ(bestMatch(kGroups, "in"), "Zoom in, out, reset");

    const QString shortStop = "Stop playback and turn AUDITION off";
    const QString longStop = "Stop; idle, clears the selection and the values in the band; closes "
                             "the editor when nothing is left";
    // Both orders are tried, so it is the length that decides and not the position.
    for (const QList<Row> &rows : {QList<Row>{Row{{}, longStop}, Row{{}, shortStop}},
                                   QList<Row>{Row{{}, shortStop}, Row{{}, longStop}}})
        EXPECT_EQ(bestMatch({Group{"G", rows}}, "stop"), shortStop);
    // Equal rank and length: the first row wins.
    EXPECT_EQ(
        bestMatch({Group{"A", {Row{{}, "Stop one"}}}, Group{"B", {Row{{}, "Stop two"}}}}, "stop"),
        "Stop one");
    // A prefix beats a shorter match at a word's start.
    EXPECT_EQ(bestMatch({Group{"G", {Row{{}, "A cut"}, Row{{}, "Cut the slice"}}}}, "cut"),
              "Cut the slice");
}

} // namespace
} // namespace quillo
