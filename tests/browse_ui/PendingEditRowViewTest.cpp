/*
 * Checks what a pending edit's row draws and where, with no model or session behind it. One item
 * is turned into its texts and badges by the static content, and that result is then handed to
 * geometry, which places the parts inside a rectangle. The expected pixel values here are
 * therefore tied to the texts and badges that content returns.
 */
#include "browse/ui/PendingEditRowView.h"

#include <QListView>

#include "PendingEditRowFixture.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(PendingEditRowViewTest, ShowsPlayOnlyForAStagedAudioFile)
{
    const std::optional<QString> staged = QStringLiteral("/x/staged.wav");
    struct Case {
        const char *target;
        std::optional<QString> staged;
        bool play;
    };
    // The verdict rests on the target's extension in either letter case: notes.txt gets no control
    // although its staged path ends in .wav.
    const Case cases[] = {
        {"/Samples/kick.wav", staged, true},
        {"/Samples/KICK.WAV", staged, true},
        {"/Samples/loop.flac", staged, true},
        {"/Samples/notes.txt", staged, false},
        {"/Samples/kick.wav", std::nullopt, false},
        {"/Samples/no_extension", staged, false},
        // Only the last component's extension counts.
        {"/Samples/a.wav/kick", staged, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(PendingEditRowView::hasPlayControl(c.target, c.staged), c.play);
    }
}

TEST(PendingEditRowViewTest, DrawsSourceOrTheOutsideFileWithItsBadges)
{
    PendingEditRowsModel::Item item{test::backupSourcedRow(), false, QStringLiteral("/x/s.wav"),
                                    false};
    PendingEditRowView::Content c = PendingEditRowView::content(item);
    EXPECT_EQ(c.firstLine, QStringLiteral("/Samples/Kicks/kick_trim.wav"));
    EXPECT_EQ(c.secondLine,
              QStringLiteral("/Samples/Kicks/kick.wav  \u00B7  backup-2025-01-01-000000"));
    // The fixture sets originBadge too, yet it is left out because the row has no macPath.
    EXPECT_EQ(c.badges, (QStringList{"TRIM", "STAGED"}));
    EXPECT_EQ(c.playLabel, QStringLiteral("Play the staged file"));
    EXPECT_TRUE(c.hasPlay);

    // An outside path replaces the whole second line, although source and versionFolder are still
    // set. A failure takes the place of STAGED, and the origin badge is drawn in capitals.
    item.row.macPath = QStringLiteral("/home/u/mods/song.mod");
    item.row.originBadge = QStringLiteral("From Module");
    item.row.kind = PendingEditRow::Kind::edit;
    item.row.failure = QStringLiteral("rsync: write failed: No space left on device (28)");
    item.isPlaying = true;
    c = PendingEditRowView::content(item);
    EXPECT_EQ(c.secondLine, QStringLiteral("/home/u/mods/song.mod"));
    EXPECT_EQ(c.badges, (QStringList{"FROM MODULE", "EDIT", "FAILED"}));
    EXPECT_TRUE(c.failed);
    EXPECT_EQ(c.playLabel, QStringLiteral("Stop"));
}

TEST(PendingEditRowViewTest, KeepsTheFileNameOfALongTargetAndTheBadgesInTheRow)
{
    QListView view;
    PendingEditRowView rowView(&view, nullptr);
    PendingEditRowsModel::Item item{test::backupSourcedRow(), true, QStringLiteral("/x/s.wav"),
                                    false};
    // The outside path brings in the origin badge, which makes the three badges indexed below.
    item.row.macPath = QStringLiteral("/m/a.wav");
    const PendingEditRowView::Content c = PendingEditRowView::content(item);
    const QRectF rect(0, 0, 700, 48);
    const PendingEditRowView::Geometry g = rowView.geometry(rect, c);
    EXPECT_EQ(g.bar.left(), 0);
    EXPECT_EQ(g.bar.width(), 2);
    EXPECT_EQ(g.play.width(), 32);
    EXPECT_EQ(g.date.right(), 700 - 14);
    // The date spans 568 to 686, so with the gap of 8 the last badge must end by 560.
    EXPECT_EQ(g.date.width(), 118);
    ASSERT_EQ(g.badges.size(), 3);
    // Origin, kind, state, left to right and clear of the text and the date.
    EXPECT_LT(g.badges[0].right(), g.badges[1].left());
    EXPECT_LT(g.badges[1].right(), g.badges[2].left());
    EXPECT_LE(g.badges[2].right() + 8, g.date.left() + 0.001);
    EXPECT_LE(g.text.right() + 8, g.badges[0].left() + 0.001);
    EXPECT_EQ(g.text.left(), g.play.right() + 8);
}

} // namespace
} // namespace quillo
