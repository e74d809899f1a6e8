/*
 * Checks a row of segments from its calculations up to the live widget: the roles of MIDI learn,
 * the static layout and look functions, then clicks, hover, arrow keys, accessibility and painted
 * pixels. The widget tests share one row of four options, in which two carry the same value and
 * one is disabled, so a segment's index and its value must be kept apart. A learn context is
 * handed over with setLearnContext, and the tests hand it over again after each change. Depending
 * on the role it gives, a click either chooses a value or passes the control's id to the context's
 * callback.
 */
#include "design/components/M8Segmented.h"

#include "design/M8LearnOutline.h"
#include "design/M8MIDILearnContext.h"
#include "design/Theme.h"
#include "design/ThemeFixture.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using Role = M8MIDILearnContext::Role;

TEST(M8MIDILearnContextTest, RolesAndBindingTexts)
{
    M8MIDILearnContext context;
    context.bindings.insert(QStringLiteral("output.compRatio"), QStringLiteral("CC 74 · CH 1"));
    const std::optional<QString> ratio = QStringLiteral("output.compRatio");
    const std::optional<QString> other = QStringLiteral("output.gain");

    struct Case {
        bool learning;
        std::optional<QString> selected;
        std::optional<QString> id;
        Role role;
    };
    // The rows follow the order of the decision. Without learning the role is normal, even for the
    // selected id. When learning, a missing id gives inert, an id equal to the selected one gives
    // selected, and any other id gives mappable.
    const Case cases[] = {
        {false, std::nullopt, ratio, Role::normal},
        {false, ratio, ratio, Role::normal},
        {true, std::nullopt, std::nullopt, Role::inert},
        {true, ratio, std::nullopt, Role::inert},
        {true, std::nullopt, ratio, Role::mappable},
        {true, other, ratio, Role::mappable},
        {true, ratio, ratio, Role::selected},
    };
    for (const Case &c : cases) {
        // One context serves all rows, so both fields are set each time and nothing carries over
        // from the row before.
        context.learning = c.learning;
        context.selected = c.selected;
        EXPECT_EQ(context.role(c.id), c.role)
            << c.learning << c.id.value_or(QString()).toStdString();
    }
    EXPECT_EQ(context.bindingText(ratio), QStringLiteral("CC 74 · CH 1"));
    // An id without a binding and a missing id both give no text at all, which callers can tell
    // apart from an empty string.
    EXPECT_EQ(context.bindingText(other), std::nullopt);
    EXPECT_EQ(context.bindingText(std::nullopt), std::nullopt);

    // A width of 0 means no outline, so only controls that can be mapped get one, and the selected
    // one gets the thicker line.
    EXPECT_EQ(M8LearnOutline::lineWidth(Role::normal), 0);
    EXPECT_EQ(M8LearnOutline::lineWidth(Role::inert), 0);
    EXPECT_EQ(M8LearnOutline::lineWidth(Role::mappable), 1);
    EXPECT_EQ(M8LearnOutline::lineWidth(Role::selected), 2);
    // The outline lies 2 outside the control on each side: 10 - 2 = 8 for the origin, 50 + 4 = 54
    // and 32 + 4 = 36 for the size.
    EXPECT_EQ(M8LearnOutline::rect(QRectF(10, 10, 50, 32)), QRectF(8, 8, 54, 36));
}

TEST(M8SegmentedGeometryTest, LayoutPaddingsSpacingAndHitAreas)
{
    // The tallest content, 22, still fits the fill height of 28, so the row keeps its height of
    // 32.
    const QList<QSizeF> contents = {{30, 12}, {24, 22}, {10, 12}};
    // A regular segment is its content plus 12 on each side: 30 + 24 = 54, 24 + 24 = 48 and 10 +
    // 24 = 34. A space of 2 surrounds and separates the segments.
    const M8Segmented::Layout regular = M8Segmented::layout(contents, false);
    EXPECT_EQ(regular.size, QSizeF(2 + 54 + 2 + 48 + 2 + 34 + 2, 32));
    EXPECT_EQ(regular.fills, (QList<QRectF>{{2, 2, 54, 28}, {58, 2, 48, 28}, {108, 2, 34, 28}}));
    // A hit area has the width of its fill but the full height of the row. The strips above and
    // below a fill therefore take clicks, while the gaps between segments do not.
    EXPECT_EQ(regular.hitAreas.at(1), QRectF(58, 0, 48, 32));

    // Compact lowers the side padding from 12 to 7, so 30 + 14 = 44. Heights and gaps stay the
    // same.
    const M8Segmented::Layout compact = M8Segmented::layout(contents, true);
    EXPECT_EQ(compact.fills.at(0), QRectF(2, 2, 44, 28));
    EXPECT_EQ(compact.size, QSizeF(2 + 44 + 2 + 38 + 2 + 24 + 2, 32));

    // A taller content raises the row; no options give just the padding.
    EXPECT_EQ(M8Segmented::layout({{10, 30}}, false).size, QSizeF(38, 34));
    // With no options there is no gap to count either: the width is 2 + 2, and the height stays at
    // its minimum of 32.
    EXPECT_EQ(M8Segmented::layout({}, false).size, QSizeF(4, 32));

    // The caption size of the type scale: 9.5 at sm (18.5 rounds up), 12.5 at xl.
    using M8Theme::TypeScale;
    EXPECT_EQ(M8Segmented::labelFontChoice({M8Theme::TypeMode::sans, TypeScale::sm}),
              (M8Theme::FontChoice{9.5, QFont::Bold, M8Theme::FontDesign::monospaced}));
    EXPECT_EQ(M8Segmented::labelFontChoice({M8Theme::TypeMode::mono, TypeScale::xl}).size, 12.5);
}

TEST(M8SegmentedGeometryTest, SegmentLooksAndHelpTexts)
{
    const M8Theme::Palette &p = M8Theme::Palette::dark();
    const QColor accent(58, 230, 255);
    struct Case {
        bool selected;
        double hover;
        bool disabled;
        QColor fill;
        QColor foreground;
        double opacity;
    };
    // Selection wins over hover, and hover fills a segment only if it is enabled and not selected.
    // Disabling removes the hover fill and lowers the opacity to 0.4, but leaves the foreground
    // colour alone.
    const Case cases[] = {
        {true, 0, false, accent, Qt::black, 1},
        {true, 1, false, accent, Qt::black, 1},
        {false, 1, false, p.bg3, p.ink1, 1},
        {false, 0, false, Qt::transparent, p.ink1, 1},
        {false, 1, true, Qt::transparent, p.ink1, 0.4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << c.hover << c.disabled);
        const auto look = M8Segmented::segmentLook(c.selected, c.hover, c.disabled, p, accent);
        // An invisible fill is compared by its alpha only, since its red, green and blue have no
        // visible effect and may differ from those of Qt::transparent.
        if (c.fill.alpha() == 0)
            EXPECT_EQ(look.fill.alpha(), 0);
        else
            EXPECT_EQ(look.fill.rgba(), c.fill.rgba());
        EXPECT_EQ(look.foreground.rgba(), c.foreground.rgba());
        EXPECT_EQ(look.opacity, c.opacity);
        EXPECT_EQ(look.glow, c.selected);
    }
    // Halfway through the hover the fill is half opaque. The tolerance allows for the rounding of
    // colour channels.
    EXPECT_NEAR(M8Segmented::segmentLook(false, 0.5, false, p, accent).fill.alphaF(), 0.5, 0.01);

    EXPECT_EQ(M8Segmented::helpText(QStringLiteral("Loop"), std::nullopt), QStringLiteral("Loop"));
    EXPECT_EQ(M8Segmented::helpText(QStringLiteral("Loop"), QStringLiteral("CC 74 · CH 1")),
              QStringLiteral("Loop · MIDI CC 74 · CH 1"));
}

class M8SegmentedTest : public test::ThemeFixture
{
protected:
    void SetUp() override
    {
        ThemeFixture::SetUp();
        // Indexes 1 and 3 share the value 2, index 2 is disabled, and index 3 also names a symbol.
        // The tests below depend on these positions and values.
        control.setOptions({{1, QStringLiteral("One"), {}, false},
                            {2, QStringLiteral("Two"), {}, false},
                            {3, QStringLiteral("Off"), {}, true},
                            {2, QStringLiteral("Deux"), QStringLiteral("star.fill"), false}});
        // Set before a test attaches its spies, so this first selection is not in their counts.
        control.setSelection(1);
        control.resize(control.sizeHint());
    }

    // Takes the position in the row, not the option's value: centreOf(1) lies on the option with
    // value 2. It is valid only after the resize in SetUp().
    QPoint centreOf(int index) { return control.optionRect(index).center().toPoint(); }

    M8Segmented control;
};

TEST_F(M8SegmentedTest, ClickSelectsEnabledSegmentsAndReportsEveryChoice)
{
    QSignalSpy activated(&control, &M8Segmented::activated);
    QSignalSpy changed(&control, &M8Segmented::selectionChanged);
    EXPECT_TRUE(control.isSelected(0));

    QTest::mouseClick(&control, Qt::LeftButton, {}, centreOf(1));
    EXPECT_EQ(control.selection(), QVariant(2));
    // Two options with the same value both show as selected.
    EXPECT_TRUE(control.isSelected(1));
    // Selection is stored as a value, so a click on index 1 also marks index 3.
    EXPECT_TRUE(control.isSelected(3));
    EXPECT_FALSE(control.isSelected(0));

    // Choosing the selected option again is reported again; the value did not change.
    QTest::mouseClick(&control, Qt::LeftButton, {}, centreOf(3));
    // Both clicks count as a choice, but only the first one changed the value, from 1 to 2.
    EXPECT_EQ(activated.count(), 2);
    EXPECT_EQ(changed.count(), 1);

    // A disabled option, the gap between segments and the overhang take no clicks.
    QTest::mouseClick(&control, Qt::LeftButton, {}, centreOf(2));
    // This is the rectangle of the first segment. The gap begins at its right edge and is 2 wide,
    // so 1 further right lands in its middle.
    const QRectF gap = control.optionRect(0);
    QTest::mouseClick(&control, Qt::LeftButton, {},
                      QPointF(gap.right() + 1, gap.center().y()).toPoint());
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(activated.count(), 2);

    // A press on one segment released over another chooses nothing.
    QTest::mousePress(&control, Qt::LeftButton, {}, centreOf(0));
    QTest::mouseRelease(&control, Qt::LeftButton, {}, centreOf(1));
    EXPECT_EQ(activated.count(), 2);

    // A selection that matches no option: nothing selected, and a click still selects.
    control.setSelection(QStringLiteral("none"));
    // No option equals the new value, and the control neither falls back to the first option nor
    // keeps the old marks.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(control.isSelected(i));
    QTest::mouseClick(&control, Qt::LeftButton, {}, centreOf(0));
    EXPECT_EQ(control.selection(), QVariant(1));
}

TEST_F(M8SegmentedTest, HoverFollowsThePointerOverEnabledSegmentsOnly)
{
    test::hoverMove(control, centreOf(0));
    EXPECT_TRUE(control.optionHover(0).isHovering());
    test::hoverMove(control, centreOf(1));
    // Each option has its own hover state, so entering one segment must also end the hover of the
    // one before.
    EXPECT_FALSE(control.optionHover(0).isHovering());
    EXPECT_TRUE(control.optionHover(1).isHovering());
    test::hoverMove(control, centreOf(2)); // disabled option
    EXPECT_FALSE(control.optionHover(1).isHovering());
    EXPECT_FALSE(control.optionHover(2).isHovering());

    test::hoverMove(control, centreOf(1));
    control.setEnabled(false);
    EXPECT_FALSE(control.optionHover(1).isHovering());
    control.setEnabled(true);
    // A move within the same segment is not a new entry, so enabling the control under the pointer
    // does not bring the hover back. It takes the leave and the entry below.
    test::hoverMove(control, centreOf(1) + QPoint(2, 0));
    EXPECT_FALSE(control.optionHover(1).isHovering());
    test::hoverLeave(control);
    test::hoverMove(control, centreOf(1));
    EXPECT_TRUE(control.optionHover(1).isHovering());
}

TEST_F(M8SegmentedTest, LearnModeSelectsTheControlInsteadOfTheValue)
{
    QStringList selected;
    M8MIDILearnContext context;
    context.learning = true;
    // The test plays the owner of the context: it records the id here, and further down it sets
    // the selected id and passes the context in again.
    context.select = [&](const QString &id) { selected << id; };
    context.bindings.insert(QStringLiteral("editor.mode"), QStringLiteral("CC 20 · CH 2"));
    QSignalSpy activated(&control, &M8Segmented::activated);

    // Without a control id it is inert and keeps choosing.
    control.setLearnContext(context);
    EXPECT_EQ(control.learnRole(), Role::inert);
    // Inert concerns only the mapping. The click still chooses option 1, which is the single
    // activation counted further down.
    QTest::mouseClick(&control, Qt::LeftButton, {}, centreOf(1));
    EXPECT_EQ(control.selection(), QVariant(2));
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_EQ(control.toolTipAt(centreOf(0)), QStringLiteral("One"));

    control.setMidiID(QStringLiteral("editor.mode"));
    EXPECT_EQ(control.learnRole(), Role::mappable);
    // The binding exists, but the dot stays hidden while learning.
    EXPECT_FALSE(control.showsMIDIDot());
    // The same kind of click now goes to the select callback with the control's id. The value
    // stays 2 and no activation is added.
    QTest::mouseClick(&control, Qt::LeftButton, {}, centreOf(0));
    EXPECT_EQ(selected, QStringList{QStringLiteral("editor.mode")});
    EXPECT_EQ(control.selection(), QVariant(2));
    EXPECT_EQ(activated.count(), 1);

    context.selected = QStringLiteral("editor.mode");
    // The change was made to the local context, so it has to be handed over again before the role
    // is checked.
    control.setLearnContext(context);
    EXPECT_EQ(control.learnRole(), Role::selected);
    EXPECT_TRUE(control.learnOutline().pulse().isActive());

    // Learning off: the dot and the binding in every tooltip, symbol segments too.
    context.learning = false;
    control.setLearnContext(context);
    EXPECT_EQ(control.learnRole(), Role::normal);
    EXPECT_TRUE(control.showsMIDIDot());
    EXPECT_EQ(control.toolTipAt(centreOf(3)), QStringLiteral("Deux · MIDI CC 20 · CH 2"));
    // This point lies on no segment, so there is no tooltip, not even the binding alone.
    EXPECT_EQ(control.toolTipAt(QPoint(1, 1)), QString());

    // Assistive technologies see the same: each segment a radio button named by its label.
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(&control);
    // ASSERT rather than EXPECT, because the lines below use the pointer and index the children.
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->childCount(), 4);
    QAccessibleInterface *deux = row->child(3);
    EXPECT_EQ(deux->role(), QAccessible::RadioButton);
    EXPECT_EQ(deux->text(QAccessible::Name), QStringLiteral("Deux"));
    EXPECT_EQ(deux->text(QAccessible::Description), QStringLiteral("Deux · MIDI CC 20 · CH 2"));
    // The value is still 2 from the first click, and index 3 shares it, so this radio button is
    // checked as well.
    EXPECT_TRUE(deux->state().checked);
    // The press action chooses an option as a click does. This works here because learning has
    // been switched off.
    row->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(control.selection(), QVariant(1));
    EXPECT_TRUE(row->child(0)->state().checked);
}

TEST_F(M8SegmentedTest, ArrowKeysChooseTheNeighbouringEnabledOption)
{
    QSignalSpy activated(&control, &M8Segmented::activated);
    ASSERT_TRUE(test::showFocused(control));
    QTest::keyClick(&control, Qt::Key_Right);
    EXPECT_EQ(control.selection(), QVariant(2));
    // The value is 2 before and after this step, so it is the activation count below that proves
    // the move from index 1 to index 3.
    QTest::keyClick(&control, Qt::Key_Right); // skips the disabled option
    EXPECT_TRUE(control.isSelected(3));
    QTest::keyClick(&control, Qt::Key_Right); // nothing further right
    EXPECT_EQ(activated.count(), 2);
    // From the segment chosen last, though an earlier one shows the same value.
    QTest::keyClick(&control, Qt::Key_Left);
    // The first Left goes from index 3 over the disabled option to index 1, and this one goes to
    // index 0. A start at the first segment showing value 2 would reach index 0 at once and leave
    // the count at 3.
    QTest::keyClick(&control, Qt::Key_Left);
    EXPECT_EQ(control.selection(), QVariant(1));
    EXPECT_EQ(activated.count(), 4);
}

TEST_F(M8SegmentedTest, RendersFrameSelectedFillDimmedOptionAndDot)
{
    const Theme &t = Theme::current();
    M8MIDILearnContext context;
    context.bindings.insert(QStringLiteral("editor.mode"), QStringLiteral("CC 20 · CH 2"));
    // The id and its binding are both needed for the dot, which is checked further down.
    control.setMidiID(QStringLiteral("editor.mode"));
    control.setLearnContext(context);

    const QImage image = test::rendered(control);
    // At a point of the widget.
    const auto colourAt = [&](QPointF point) {
        // The picture does not share the widget's origin, so each point is mapped by pictured()
        // first.
        return image.pixelColor(test::pictured(control, point).toPoint());
    };
    // Corners of segment fills, clear of the labels (and of the selected one's glow).
    EXPECT_EQ(colourAt(control.optionRect(0).topLeft() + QPointF(3, 3)).rgb(), t.m8Accent().rgb());
    // An unselected segment without hover has a transparent fill, so the frame's own colour shows.
    EXPECT_EQ(colourAt(control.optionRect(1).topRight() + QPointF(-3, 3)).rgb(),
              t.m8Palette().bg2.rgb());
    // The disabled option shows the frame through it; its label is dimmed but still drawn.
    EXPECT_EQ(colourAt(control.optionRect(2).topLeft() + QPointF(3, 3)).rgb(),
              t.m8Palette().bg2.rgb());
    const QRectF frame = control.bounds();
    EXPECT_EQ(colourAt(QPointF(frame.center().x(), frame.top())).rgb(),
              t.m8Palette().border0.rgb());
    // The dot sits on the top right corner, reaching beyond the frame.
    EXPECT_EQ(colourAt(frame.topRight() + QPointF(0.5, -1.5)).rgb(), t.m8Accent().rgb());

    // Focused by Tab: a ring just outside the frame.
    const QPointF leftEdge(frame.left() - 1.5, frame.center().y());
    EXPECT_LT(colourAt(leftEdge).alpha(), 128); // at most the selection's glow
    ASSERT_TRUE(test::showFocused(control));
    // Rendered anew, because the first image was taken before the control had the focus.
    EXPECT_EQ(test::rendered(control).pixelColor(test::pictured(control, leftEdge).toPoint()).rgb(),
              t.m8Accent().rgb());
}

} // namespace
} // namespace quillo
