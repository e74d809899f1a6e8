/*
 * Drives the file row delegate through a real list view and checks what a row would show, how it
 * is painted and which signals the mouse produces. A RowData value becomes a model item whose
 * roles carry the row's state, and ListRig puts those items in a shown QListView with fixed sample
 * metrics. Tests then read content() and geometry() from the delegate, or send pointer events to
 * the view's viewport and count signals or compare grabbed pixels. Two tests follow the button's
 * hover plate over time; one of them overrides the reduced motion setting and must lift that
 * override again.
 */
#include "browse/ui/BrowseFileRowDelegate.h"

#include "design/ControlTesting.h"
#include "design/ReduceMotion.h"
#include "design/Theme.h"
#include "support/EasedChange.h"
#include "support/Wait.h"

#include <QHelpEvent>
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>

#include "BrowseListSample.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using Case = BrowseFileKind::Case;
using Trailing = BrowseFileRowDelegate::Trailing;

struct RowData {
    QString name = QStringLiteral("kick.wav");
    BrowseFileKind kind = BrowseFileKind::make(Case::audio, "WAV");
    bool selected = false;
    bool hasAudition = false;
    bool playing = false;
    std::optional<BrowseBadge> badge;
};

// Starts from the RowData defaults and lets the callback change fields in place, so a test names
// just what differs from an unselected WAV row without button or badge.
template <typename Edit> RowData row(Edit edit)
{
    RowData made;
    edit(made);
    return made;
}

// The caller owns the returned item; ListRig passes it to appendRow(), after which the model
// deletes it. Size and date go in as finished text, so the delegate receives them already
// formatted.
QStandardItem *item(const RowData &row)
{
    auto *made = new QStandardItem(row.name);
    made->setData(QVariant::fromValue(row.kind), BrowseFileRowDelegate::KindRole);
    made->setData(QStringLiteral("12.0 kB"), BrowseFileRowDelegate::SizeTextRole);
    made->setData(QStringLiteral("2026-03-14"), BrowseFileRowDelegate::ModifiedTextRole);
    made->setData(row.selected, BrowseFileRowDelegate::SelectedRole);
    made->setData(row.hasAudition, BrowseFileRowDelegate::HasAuditionRole);
    made->setData(row.playing, BrowseFileRowDelegate::AuditionPlayingRole);
    // Without a badge the role stays unset, so reading it yields an invalid QVariant rather than
    // an empty badge.
    if (row.badge)
        made->setData(QVariant::fromValue(*row.badge), BrowseFileRowDelegate::BadgeRole);
    made->setEditable(false);
    return made;
}

// A list over a few rows, with the delegate, offscreen.
struct ListRig {
    QStandardItemModel model;
    QListView view;
    // Parented to the view, which deletes it. The view is declared after the model and so is
    // destroyed first, while the model it points to still exists.
    BrowseFileRowDelegate *delegate = new BrowseFileRowDelegate(&view);

    explicit ListRig(const QList<RowData> &rows, double width = 900)
    {
        for (const RowData &row : rows)
            model.appendRow(item(row));
        // The sample columns need 524 points, so the default width of 900 shows all three.
        delegate->setListLayout(
            {BrowseListSample::metrics(), width, BrowseListSample::metrics().fitColumns(width)});
        view.setModel(&model);
        view.setFrameShape(QFrame::NoFrame);
        // The view gets whole pixels while the layout keeps the fraction: a width of 636.5 gives a
        // view 636 pixels wide.
        view.resize(int(width), 200);
        view.show();
    }
    QModelIndex at(int row) const { return model.index(row, 0); }
    QRect rect(int row) const { return view.visualRect(at(row)); }
};

TEST(BrowseFileRowDelegateTest, KindColumnLabels)
{
    // Song, instrument, theme and scale have fixed labels, and folder and up rows have none. The
    // other kinds show their own text while it is short enough: the five characters of "12345"
    // stay, but "ABCDEF" gives an empty label instead of a cut one.
    const std::pair<BrowseFileKind, const char *> table[] = {
        {BrowseFileKind::make(Case::song), "SONG"},
        {BrowseFileKind::make(Case::instrument), "INST"},
        {BrowseFileKind::make(Case::theme), "THEME"},
        {BrowseFileKind::make(Case::scale), "SCALE"},
        {BrowseFileKind::make(Case::folder), ""},
        {BrowseFileKind::make(Case::up), ""},
        {BrowseFileKind::make(Case::audio, "WAV"), "WAV"},
        {BrowseFileKind::make(Case::chip, "12345"), "12345"},
        {BrowseFileKind::make(Case::file, "ABCDEF"), ""}, // six characters: nothing
        {BrowseFileKind::make(Case::file, ""), ""},
    };
    for (const auto &[kind, label] : table)
        EXPECT_EQ(BrowseFileRowDelegate::kindLabel(kind), QString::fromUtf8(label));
}

TEST(BrowseFileRowDelegateTest, TrailingSlotAndColours)
{
    const Theme &theme = Theme::current();
    const M8Theme::Palette &p = theme.m8Palette();
    // Row 0 is selected and has a play button, row 1 is just selected, row 2 is plain and row 3 is
    // a folder; the indices below rely on this order.
    ListRig rig({row([](RowData &r) {
                     r.selected = true;
                     r.hasAudition = true;
                 }),
                 row([](RowData &r) { r.selected = true; }), RowData(), row([](RowData &r) {
                     r.name = "Kits";
                     r.kind = BrowseFileKind::make(Case::folder);
                 })});
    BrowseFileRowDelegate &d = *rig.delegate;

    EXPECT_EQ(d.content(rig.at(0), false).trailing, Trailing::audition); // no dot with a button
    EXPECT_EQ(d.content(rig.at(1), false).trailing, Trailing::dot);
    EXPECT_EQ(d.content(rig.at(2), false).trailing, Trailing::empty);
    EXPECT_EQ(d.content(rig.at(3), false).glyph, BrowseFileGlyph::folder);
    EXPECT_EQ(d.content(rig.at(3), false).glyphColour, p.ink1);
    EXPECT_EQ(d.content(rig.at(2), false).glyphColour, p.ink2);

    struct Row {
        const char *name;
        int row;
        bool active;
        bool hovered;
        QColor background;
        QColor bar;
    };
    // The expected selection fill is the accent with its own alpha scaled to 12 percent, not set
    // to it.
    QColor tint = theme.m8Accent();
    tint.setAlphaF(tint.alphaF() * 0.12F);
    // An invalid QColor stands for no fill or no bar. Selection wins over hover, so the first two
    // cases expect the same colours; a hovered row that is not selected gets a fill but no bar.
    const Row rows[] = {
        {"selected, active", 1, true, false, tint, theme.m8Accent()},
        {"selected, active, hovered", 1, true, true, tint, theme.m8Accent()},
        {"selected, inactive", 1, false, false, p.bg2, p.ink3},
        {"hovered", 2, true, true, p.bg1, QColor()},
        {"plain", 2, true, false, QColor(), QColor()},
    };
    for (const Row &state : rows) {
        SCOPED_TRACE(state.name);
        // The active state lives in the delegate and carries over to the next case, so it is set
        // before content() is read.
        d.setPaneActive(state.active);
        const BrowseFileRowDelegate::Content c = d.content(rig.at(state.row), state.hovered);
        EXPECT_EQ(c.background, state.background);
        EXPECT_EQ(c.bar, state.bar);
    }

    // The painted row shows them: the bar at the leading edge, the inactive fill behind it.
    d.setPaneActive(false);
    // rgb() leaves alpha out, so the pixels compare by colour alone. The first sample lies on the
    // bar at the row's left edge; the second is five pixels in and one down, past the bar, where
    // the plain fill is expected.
    const QImage shot = rig.view.viewport()->grab().toImage();
    const QRect selected = rig.rect(1);
    EXPECT_EQ(shot.pixelColor(selected.left(), selected.center().y()).rgb(), p.ink3.rgb());
    EXPECT_EQ(shot.pixelColor(selected.left() + 5, selected.top() + 1).rgb(), p.bg2.rgb());
}

TEST(BrowseFileRowDelegateTest, BadgeFormFollowsTheRoom)
{
    // The first form has 13 characters and the second 5. Rooms of 13, 12, 4 and 2 characters
    // therefore give the full form, the short form, the short form cut in its middle, and no
    // badge.
    const BrowseBadge badge = BrowseBadge::make({"KICKS · 03-14", "KICKS"}, M8Tone::accent);
    // Room = (width − 524 − 28) / 6.5 with all columns; 552 + 6.5 × n gives n characters.
    struct Row {
        const char *name;
        double width;
        std::optional<QString> form;
    };
    const Row rows[] = {
        {"full", 552 + 6.5 * 13, "KICKS · 03-14"},
        {"short", 552 + 6.5 * 12, "KICKS"},
        {"cut", 552 + 6.5 * 4, "KI…S"},
        {"none", 552 + 6.5 * 2, std::nullopt},
    };
    for (const Row &room : rows) {
        SCOPED_TRACE(room.name);
        ListRig rig({row([&badge](RowData &r) { r.badge = badge; })}, room.width);
        // Replaces the rig's fitted columns with all three, so the 524 points in the formula hold
        // whatever fitColumns() would choose.
        rig.delegate->setListLayout({BrowseListSample::metrics(), room.width, BrowseColumns{}});
        const BrowseFileRowDelegate::Content c = rig.delegate->content(rig.at(0), false);
        EXPECT_EQ(c.badgeForm, room.form);
        EXPECT_EQ(c.badgeTone, M8Tone::accent);
    }
    // Fewer columns leave more room: the kind column's 52 points are 8 characters.
    ListRig rig({row([&badge](RowData &r) { r.badge = badge; })});
    // With the kind column hidden the fixed part is 524 − 52 = 472 points. The width of 584.5
    // leaves 584.5 − 472 − 28 = 84.5, and 84.5 / 6.5 = 13 characters, exactly the full form; with
    // all columns there would be room for 5.
    rig.delegate->setListLayout({BrowseListSample::metrics(), 552 + 6.5 * 5, {false, true, true}});
    EXPECT_EQ(rig.delegate->content(rig.at(0), false).badgeForm, "KICKS · 03-14");
}

TEST(BrowseFileRowDelegateTest, CellsLineUpWithTheLayout)
{
    ListRig rig({RowData()});
    // Cells are placed against the right edge: with padding 18, a 40 point slot and spacing 12,
    // the trailing slot spans 842 to 882 and the modified cell ends at 830. The name cell takes
    // what is left between the left padding and the kind column.
    const BrowseFileRowDelegate::Geometry g = rig.delegate->geometry(QRectF(0, 0, 900, 33));
    const BrowseListMetrics m = BrowseListSample::metrics();
    EXPECT_DOUBLE_EQ(g.trailing.right(), 900 - m.padding);
    EXPECT_DOUBLE_EQ(g.trailing.width(), m.trailing);
    EXPECT_DOUBLE_EQ(g.modified.right(), g.trailing.left() - m.spacing);
    EXPECT_DOUBLE_EQ(g.size.right(), g.modified.left() - m.spacing);
    EXPECT_DOUBLE_EQ(g.kind.right(), g.size.left() - m.spacing);
    EXPECT_DOUBLE_EQ(g.nameCell.left(), m.padding);
    EXPECT_DOUBLE_EQ(g.nameCell.right(), g.kind.left() - m.spacing);
    // Centred in the 40 point slot, the 32 point button leaves 4 points free on either side.
    EXPECT_EQ(g.audition.size(), QSizeF(32, 32));
    EXPECT_EQ(g.audition.center(), g.trailing.center());

    rig.delegate->setListLayout({m, 900, {false, false, false}});
    // Hidden columns give empty rectangles and take their spacing with them, so the name cell now
    // runs to 842 − 12 = 830.
    const BrowseFileRowDelegate::Geometry bare = rig.delegate->geometry(QRectF(0, 0, 900, 33));
    EXPECT_TRUE(bare.kind.isEmpty());
    EXPECT_TRUE(bare.size.isEmpty());
    EXPECT_TRUE(bare.modified.isEmpty());
    EXPECT_DOUBLE_EQ(bare.nameCell.right(), bare.trailing.left() - m.spacing);
}

TEST(BrowseFileRowDelegateTest, ClicksReachRowOrButton)
{
    ListRig rig({row([](RowData &r) { r.hasAudition = true; }), RowData()});
    QSignalSpy rows(rig.delegate, &BrowseFileRowDelegate::rowClicked);
    QSignalSpy plays(rig.delegate, &BrowseFileRowDelegate::auditionClicked);

    // visualRect() is in viewport coordinates, so a geometry built from it gives points that can
    // be sent to the viewport unchanged.
    const QPoint button = rig.delegate->geometry(rig.rect(0)).audition.center().toPoint();
    QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, button);
    EXPECT_EQ(plays.count(), 1);
    EXPECT_EQ(rows.count(), 0);

    // The middle of the row lies near x = 450, well left of the button centred at 862, so this
    // click belongs to the row.
    QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, rig.rect(0).center());
    QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {},
                      rig.delegate->geometry(rig.rect(1)).audition.center().toPoint());
    // Asserted rather than expected, because the next lines index into the recorded signals.
    ASSERT_EQ(rows.count(), 2); // the second row has no button: its slot is the row
    EXPECT_EQ(rows.at(0).at(0).toModelIndex(), rig.at(0));
    EXPECT_EQ(rows.at(1).at(0).toModelIndex(), rig.at(1));
    EXPECT_EQ(plays.count(), 1);
}

TEST(BrowseFileRowDelegateTest, TooltipsAndAccessibleText)
{
    EXPECT_EQ(BrowseFileRowDelegate::auditionTooltip(false), "Play");
    EXPECT_EQ(BrowseFileRowDelegate::auditionTooltip(true), "Stop");

    const BrowseBadge badge = BrowseBadge::make({"kicks"}, M8Tone::neutral, "Kicks · 2026-03-14");
    ListRig rig({row([&badge](RowData &r) {
        r.hasAudition = true;
        r.playing = true;
        r.badge = badge;
    })});
    // Calls helpEvent() directly with the row's rectangle in the option, so the test does not wait
    // for a hover delay. The result is an empty string when no tooltip is visible after the call.
    const auto tipAt = [&rig](const QPointF &point) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, point.toPoint(),
                        rig.view.viewport()->mapToGlobal(point.toPoint()));
        QStyleOptionViewItem option;
        option.rect = rig.rect(0);
        option.widget = &rig.view;
        rig.delegate->helpEvent(&help, &rig.view, option, rig.at(0));
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const BrowseFileRowDelegate::Geometry g = rig.delegate->geometry(rig.rect(0));
    EXPECT_EQ(tipAt(g.audition.center()), "Stop");
    // The badge's place is worked out from the cells and the content together. The assertion
    // matters because the centre of an empty rectangle would aim the next query at a meaningless
    // point.
    const QRectF badgeRect = rig.delegate->badgeRect(g, rig.delegate->content(rig.at(0), false));
    ASSERT_FALSE(badgeRect.isEmpty());
    EXPECT_EQ(tipAt(badgeRect.center()), "Kicks · 2026-03-14");

    // Name, badge, kind label, size and date follow in that order. The badge is given as its
    // upper-cased form, not its tooltip, and the running playback is not mentioned.
    EXPECT_EQ(BrowseFileRowDelegate::accessibleText(rig.at(0)),
              "kick.wav, KICKS, WAV, 12.0 kB, 2026-03-14");
}

TEST(BrowseFileRowDelegateTest, ButtonLightsUnderThePointer)
{
    const QColor bg3 = Theme::current().m8Palette().bg3;
    ListRig rig({row([](RowData &r) { r.hasAudition = true; }), RowData()});
    const QRectF button = rig.delegate->geometry(rig.rect(0)).audition;
    // A corner of the button's square, away from its glyph.
    const QPoint corner = (button.topLeft() + QPointF(3, 3)).toPoint();
    // Grabs the viewport anew at each call, so the colour reflects the fade at that moment.
    const auto cornerColour = [&rig, corner] {
        return rig.view.viewport()->grab().toImage().pixelColor(corner).rgb();
    };
    // The pointer enters over the name first (an offscreen window's first move only enters).
    QTest::mouseMove(rig.view.viewport(), rig.rect(0).center());
    QTest::mouseMove(rig.view.viewport(), rig.rect(0).center() + QPoint(1, 0));
    EXPECT_NE(cornerColour(), bg3.rgb());
    QTest::mouseMove(rig.view.viewport(), button.center().toPoint());
    const QModelIndex first = rig.model.index(0, 0);
    // Read right after the move, before the fade has had time to finish. The colour is compared
    // once the level is exactly 1, since a half-faded plate would not yet have the pure bg3
    // colour.
    EXPECT_LT(rig.delegate->buttonHoverLevel(first), 1.0) << "the plate fades in";
    EXPECT_TRUE(test::waitUntil([&] { return rig.delegate->buttonHoverLevel(first) == 1.0; }));
    EXPECT_EQ(cornerColour(), bg3.rgb());
    QTest::mouseMove(rig.view.viewport(), rig.rect(0).center());
    EXPECT_GT(rig.delegate->buttonHoverLevel(first), 0.0) << "and out";
    EXPECT_TRUE(test::waitUntil([&] { return rig.delegate->buttonHoverLevel(first) == 0.0; }));
    EXPECT_NE(cornerColour(), bg3.rgb());
}

// The play/stop plate eases in under the pointer and out as it leaves, and jumps while the
// desktop asks for reduced motion.
TEST(BrowseFileRowDelegateTest, ButtonPlateEasesAndJumpsWhileMotionIsReduced)
{
    ListRig rig({row([](RowData &r) { r.hasAudition = true; }), RowData()});
    QWidget &viewport = *rig.view.viewport();
    const QPointF button = rig.delegate->geometry(rig.rect(0)).audition.center();
    const QPointF name = QPointF(rig.rect(0).center());
    // One direction of the hover: where the pointer starts and ends, and which fade should run
    // between which levels. Entering and leaving have separate accessors, so the case carries a
    // member pointer to the one it checks.
    struct Move {
        const char *name;
        QPointF from;
        QPointF to;
        AnimatedValue &(BrowseFileRowDelegate::*fade)() const;
        double start;
        double end;
    };
    const Move moves[] = {
        {"onto the button", name, button, &BrowseFileRowDelegate::buttonFadeIn, 0, 1},
        {"off the button", button, name, &BrowseFileRowDelegate::buttonFadeOut, 1, 0},
    };
    for (const bool reduced : {false, true}) {
        for (const Move &c : moves) {
            SCOPED_TRACE(testing::Message() << c.name << (reduced ? ", reduced motion" : ""));
            // The move to the start point is made with motion reduced, so the plate jumps to its
            // resting level and no fade from this step is still running when the measured move
            // begins. The setting under test is applied just before that second move.
            overrideReduceMotion(true);
            test::hoverMove(viewport, c.from);
            overrideReduceMotion(reduced);
            test::hoverMove(viewport, c.to);
            // The inner parentheses are needed because a call binds tighter than the ->* operator.
            test::expectEasedChange((rig.delegate->*c.fade)(), c.start, c.end);
        }
    }
    // The override is set through a free function and would outlast this test, so it is lifted for
    // whatever runs next.
    overrideReduceMotion(std::nullopt);
}

// Kept last: the double clicks leave QTest's pointer state behind them.
TEST(BrowseFileRowDelegateTest, ASecondClickIsADoubleClickOnTheRowAndAPressOfTheButton)
{
    ListRig rig({row([](RowData &r) { r.hasAudition = true; }), RowData()});
    QSignalSpy plays(rig.delegate, &BrowseFileRowDelegate::auditionClicked);
    QSignalSpy rows(rig.delegate, &BrowseFileRowDelegate::rowClicked);
    QSignalSpy doubles(rig.delegate, &BrowseFileRowDelegate::rowDoubleClicked);
    // As the window system sends one: a click, then the second press as a double click.
    const auto doubleClick = [&rig](QPoint at) {
        QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(rig.view.viewport(), Qt::LeftButton, {}, at);
    };
    // On a row the first click gives one rowClicked and the second press one rowDoubleClicked,
    // without another rowClicked.
    doubleClick(rig.rect(1).center());
    EXPECT_EQ(rows.count(), 1);
    ASSERT_EQ(doubles.count(), 1);
    EXPECT_EQ(doubles.at(0).at(0).toModelIndex(), rig.at(1));
    doubleClick(rig.delegate->geometry(rig.rect(0)).audition.center().toPoint());
    // On the button the second press counts as a further click, so quick presses are not lost; the
    // row's two counters keep their values from above.
    EXPECT_EQ(plays.count(), 2);
    EXPECT_EQ(doubles.count(), 1);
    EXPECT_EQ(rows.count(), 1);
}

} // namespace
} // namespace quillo
