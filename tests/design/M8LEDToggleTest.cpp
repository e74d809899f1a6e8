/*
 * Exercises a labelled lamp switch and its sibling button from several sides: pure geometry and
 * text helpers first, then live widgets driven by synthetic clicks, MIDI learn contexts, rendering
 * to an image and the accessibility interface. The helpers are given fixed text sizes, so their
 * expected numbers do not depend on a font. Live widgets that are clicked or rendered first take
 * their sizeHint, because the plate, lamp and dot are placed from the size. Pixel checks shift
 * layout coordinates by the control's place in the picture before reading a colour.
 */
#include "design/components/M8LEDToggle.h"

#include "design/Theme.h"
#include "design/ThemeFixture.h"
#include "design/components/M8LEDButton.h"
#include "support/QtWarnings.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillo {
namespace {

using Role = M8MIDILearnContext::Role;

class M8LEDToggleTest : public test::ThemeFixture
{
};

// The callback keeps the raw list pointer, so the list must outlive every widget holding this
// context. The test using it declares the list before the toggle, which is therefore destroyed
// first.
M8MIDILearnContext learning(std::optional<QString> selected, QStringList *chosen)
{
    M8MIDILearnContext context;
    context.learning = true;
    context.selected = std::move(selected);
    context.select = [chosen](const QString &id) { chosen->append(id); };
    return context;
}

// Takes widget coordinates and rounds them to the nearest whole pixel, so fractional centres from
// bounds() can be passed directly.
void click(QWidget &widget, QPointF at)
{
    QTest::mouseClick(&widget, Qt::LeftButton, {}, at.toPoint());
}

TEST_F(M8LEDToggleTest, HitMarginHelpAndCapitalisation)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // On a plate the margin tops the height up to 32, half on each side: (32 − 22) / 2 = 5, while
    // 40 gives 0 and not −4. A NaN height must also end as a plain 0. A bare switch gets 9
    // whatever its height.
    const std::tuple<bool, double, double> margins[] = {{false, 32, 0}, {false, 40, 0},
                                                        {false, 22, 5}, {false, nan, 0},
                                                        {true, 22, 9},  {true, 32, 9}};
    for (const auto &[bare, height, margin] : margins)
        EXPECT_EQ(M8LEDToggle::hitMargin(bare, height), margin) << bare << " " << height;

    // Letters after the first are lowered too, so "TO" becomes "To".
    EXPECT_EQ(M8LEDToggle::capitalized("snap TO zero"), QStringLiteral("Snap To Zero"));
    EXPECT_EQ(M8LEDToggle::helpText("snap to zero", std::nullopt, std::nullopt),
              QStringLiteral("Snap To Zero"));
    // A description takes the place of the name, and the binding is appended after the separator.
    EXPECT_EQ(M8LEDToggle::helpText("snap", QStringLiteral("Snaps edits"), QStringLiteral("CC 7")),
              QStringLiteral("Snaps edits · MIDI CC 7"));
}

TEST_F(M8LEDToggleTest, LayoutOfThePlateTheCompactPlateAndTheBareSwitch)
{
    const QSizeF name(50, 12);
    const M8LEDToggle::Layout plate =
        M8LEDToggle::layout({32, false, false}, name, std::nullopt, true);
    // Padding 8, lamp 8, gap 6, name 50 and padding 8 make a width of 80.
    EXPECT_EQ(plate.size, QSizeF(8 + 8 + 6 + 50 + 8, 32));
    EXPECT_EQ(plate.plate, QRectF(0, 0, 80, 32));
    // Lamp and name are each centred in the height: (32 − 8) / 2 = 12 and (32 − 12) / 2 = 10.
    EXPECT_EQ(plate.lamp, QRectF(8, 12, 8, 8));
    EXPECT_EQ(plate.name, QRectF(22, 10, 50, 12));
    ASSERT_TRUE(plate.dot.has_value());
    EXPECT_EQ(*plate.dot, QPointF(80 - 4 - 2.5, 4 + 2.5)); // 4 in from the top trailing corner

    // Compact, learnable: the source line goes under the name; the plate grows to hold both.
    const M8LEDToggle::Layout compact =
        M8LEDToggle::layout({22, true, false}, name, QSizeF(60, 12), false);
    // The wider of the two lines sets the width, here the source at 60 against the name at 50. Two
    // lines of 12 need 24, which beats the requested 22.
    EXPECT_EQ(compact.size, QSizeF(4 + 6 + 3 + 60 + 4, 24));
    EXPECT_EQ(compact.lamp, QRectF(4, 9, 6, 6));
    EXPECT_EQ(compact.name.topLeft(), QPointF(13, 0));
    EXPECT_EQ(compact.source, QRectF(13, 12, 60, 12));

    // Bare: no plate, 3 apart, the dot after the name; the height is ignored.
    const M8LEDToggle::Layout bare =
        M8LEDToggle::layout({100, false, true}, name, std::nullopt, true);
    // The requested height of 100 has no effect; the name's 12 becomes the height.
    EXPECT_TRUE(bare.plate.isEmpty());
    EXPECT_EQ(bare.lamp, QRectF(0, 3, 6, 6));
    EXPECT_EQ(bare.name, QRectF(9, 0, 50, 12));
    // The name ends at 9 + 50 = 59, then come the gap of 3 and half of the 5 wide dot, giving a
    // centre at 64.5.
    EXPECT_EQ(*bare.dot, QPointF(59 + 3 + 2.5, 6));
    EXPECT_EQ(bare.size, QSizeF(59 + 3 + 5, 12));
}

TEST_F(M8LEDToggleTest, ClicksReachFromTheHitBandAndFlipTheValue)
{
    M8LEDToggle toggle("Snap to zero");
    // A plate lower than 32 is needed here, since only then is there a hit band outside it to
    // click.
    toggle.setPlateHeight(22);
    toggle.resize(toggle.sizeHint());
    QSignalSpy toggled(&toggle, &M8LEDToggle::toggled);
    const QRectF b = toggle.bounds();
    EXPECT_EQ(b.height(), 22);
    // The band adds height only; the sides stay at the plate's edges.
    EXPECT_EQ(toggle.hitRect(), b.adjusted(0, -5, 0, 5));

    click(toggle, QPointF(b.center().x(), b.top() - 4)); // in the band above the plate
    EXPECT_TRUE(toggle.isOn());
    EXPECT_TRUE(toggle.onAnimation().isRunning());
    click(toggle, QPointF(b.center().x(), b.bottom() + 4)); // below
    EXPECT_FALSE(toggle.isOn());
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    // The point 6 above the plate can only be clicked if the widget itself reaches that far, so
    // the check depends on the overhang.
    if (toggle.overhang().top() > 6) {
        click(toggle, QPointF(b.center().x(), b.top() - 6)); // beyond the band
        EXPECT_EQ(toggled.count(), 2);
    }

    toggle.setEnabled(false);
    {
        // Scoped to the single click on the disabled toggle, so the expected warning covers
        // nothing else.
        const test::ExpectedQtWarnings ignored(test::ExpectedQtWarnings::ignoredClick());
        click(toggle, b.center());
    }
    EXPECT_EQ(toggled.count(), 2);
}

TEST_F(M8LEDToggleTest, MIDILearnChoosesTheTargetDimsTheUnlearnableAndNamesTheBinding)
{
    QStringList chosen;
    M8LEDToggle toggle("Snap to zero");
    toggle.resize(toggle.sizeHint());
    QSignalSpy toggled(&toggle, &M8LEDToggle::toggled);

    // No id while learning: inert, dimmed over 0.25 s, no clicks.
    toggle.setMIDILearn(learning(std::nullopt, &chosen));
    EXPECT_EQ(toggle.role(), Role::inert);
    // The target is checked and not the current value, because the fade has only just begun.
    EXPECT_EQ(toggle.inertAnimation().target(), 0.4);
    EXPECT_EQ(toggle.inertAnimation().animation().duration(), 250);
    click(toggle, toggle.bounds().center());
    EXPECT_FALSE(toggle.isOn());

    // With an id: a click chooses it and leaves the value; selected when it is the target.
    toggle.setMidiID(QStringLiteral("snapToZero"));
    // The role follows the new id at once, without the context being set again.
    EXPECT_EQ(toggle.role(), Role::mappable);
    EXPECT_EQ(toggle.inertAnimation().target(), 1.0);
    // Resized again so that bounds() matches the sizeHint the toggle has with an id.
    toggle.resize(toggle.sizeHint());
    click(toggle, toggle.bounds().center());
    EXPECT_EQ(chosen, QStringList{"snapToZero"});
    EXPECT_FALSE(toggle.isOn());
    // Covers both clicks so far, the inert one and the choosing one.
    EXPECT_EQ(toggled.count(), 0);
    // The role comes from comparing the context's selected id with the toggle's own: equal gives
    // selected, a different one leaves it mappable.
    toggle.setMIDILearn(learning(QStringLiteral("snapToZero"), &chosen));
    EXPECT_EQ(toggle.role(), Role::selected);
    toggle.setMIDILearn(learning(QStringLiteral("other"), &chosen));
    EXPECT_EQ(toggle.role(), Role::mappable);

    // A binding: named in the tooltip whether learning or not; the dot only while not learning.
    M8MIDILearnContext bound = learning(std::nullopt, &chosen);
    bound.bindings.insert(QStringLiteral("snapToZero"), QStringLiteral("CC 20"));
    toggle.setMIDILearn(bound);
    EXPECT_FALSE(toggle.showsMIDIDot());
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("Snap To Zero · MIDI CC 20"));
    // Leaving learning brings back the normal role, so the click below flips the value where the
    // earlier one chose a target.
    bound.learning = false;
    toggle.setMIDILearn(bound);
    EXPECT_EQ(toggle.role(), Role::normal);
    EXPECT_TRUE(toggle.showsMIDIDot());
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("Snap To Zero · MIDI CC 20"));
    toggle.resize(toggle.sizeHint());
    click(toggle, toggle.bounds().center());
    EXPECT_TRUE(toggle.isOn());
}

TEST_F(M8LEDToggleTest, RendersTheLampLitInTheAccentOnItsPlate)
{
    M8LEDToggle toggle("Loop");
    toggle.resize(toggle.sizeHint());
    const Theme &t = Theme::current();
    // The picture's origin is not assumed to be the control's, so every sampled point is offset by
    // this.
    const QPointF origin = test::pictured(toggle).topLeft();
    // The lamp's rectangle is (8, 12, 8, 8), so its centre is (8 + 4, 12 + 4) = (12, 16). The
    // plate is sampled at (3, 3), clear of lamp and name.
    const QPoint lampCentre = (origin + QPointF(12, 16)).toPoint();
    const QPoint plate = (origin + QPointF(3, 3)).toPoint();

    QImage image = test::rendered(toggle);
    EXPECT_TRUE(test::isColour(image.pixelColor(lampCentre), t.m8Palette().bg3));
    EXPECT_TRUE(test::isColour(image.pixelColor(plate), t.m8Palette().bg2));

    toggle.setOn(true);
    test::hoverMove(toggle, origin + QPointF(3, 3));
    // Jumps to the end of the fade, otherwise the plate would be caught between bg2 and bg3.
    toggle.hoverAnimation().finish();
    image = test::rendered(toggle);
    EXPECT_TRUE(test::isColour(image.pixelColor(lampCentre), t.m8Accent()));
    EXPECT_TRUE(test::isColour(image.pixelColor(plate), t.m8Palette().bg3));
    // Glyph edges are blended with the plate, so one pixel of full ink anywhere in the name's area
    // is enough.
    EXPECT_TRUE(test::anyPixel(image, toggle.currentLayout().name.translated(origin).toRect(),
                               t.m8Palette().ink0));
}

TEST_F(M8LEDToggleTest, ABoundSwitchPaintsItsMIDIDotWhetherBareOrOnAPlate)
{
    M8MIDILearnContext bound;
    // Learning is left at its default, since the dot is shown only while not learning.
    bound.bindings.insert(QStringLiteral("loop"), QStringLiteral("CC 20"));
    const struct {
        const char *name;
        bool bare;
        bool compact;
    } cases[] = {{"plate", false, false}, {"compact plate", false, true}, {"bare", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        M8LEDToggle toggle("Loop");
        toggle.setBare(c.bare);
        toggle.setCompact(c.compact);
        toggle.setMidiID(QStringLiteral("loop"));
        toggle.setMIDILearn(bound);
        toggle.resize(toggle.sizeHint());
        const QRectF bounds = toggle.bounds();
        // Where the dot goes: the plate's top trailing corner, or after the bare name.
        const QPointF dot =
            c.bare
                ? QPointF(bounds.right() - M8MIDIDot::kSize / 2, bounds.center().y())
                : bounds.topRight() + QPointF(-4 - M8MIDIDot::kSize / 2, 4 + M8MIDIDot::kSize / 2);
        const QColor accent = Theme::current().m8Accent();
        const QPointF pictured = test::pictured(toggle, dot);
        EXPECT_TRUE(test::isColour(test::rendered(toggle).pixelColor(pictured.toPoint()), accent));

        // An empty context removes the binding. Searching the same spot again proves that the
        // accent came from the dot, as the lamp is off throughout.
        toggle.setMIDILearn({});
        EXPECT_FALSE(test::anyPixel(test::rendered(toggle),
                                    M8MIDIDot::rect(pictured).toAlignedRect(), accent));
    }
}

TEST_F(M8LEDToggleTest, AssistiveTechnologySeesACheckBoxAndTheButtonABlinkingLamp)
{
    M8LEDToggle toggle("snap to zero");
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Snap To Zero"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Off"));
    // The accessibility action must change the real value, and both the checked state and the
    // value text must follow it.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(toggle.isOn());
    EXPECT_TRUE(accessible->state().checked);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("On"));

    M8LEDButton button("limit");
    QSignalSpy clicked(&button, &M8LEDButton::clicked);
    QAccessibleInterface *buttonAccessible = QAccessible::queryAccessibleInterface(&button);
    EXPECT_EQ(buttonAccessible->role(), QAccessible::Button);
    EXPECT_EQ(buttonAccessible->text(QAccessible::Name), QStringLiteral("Limit"));
    // The button's reported value follows its lamp, which is set separately from clicking; the
    // press action below only has to emit clicked.
    button.setLit(true);
    EXPECT_EQ(buttonAccessible->text(QAccessible::Value), QStringLiteral("On"));
    buttonAccessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(M8LEDToggleTest, ButtonHighlightsItsPlateWhileOpenAndLightsItsLamp)
{
    const M8LEDButton::Layout layout = M8LEDButton::layout(QSizeF(40, 12));
    // The same measures as the toggle's plate: 8 + 8 + 6 + 40 + 8 = 70.
    EXPECT_EQ(layout.size, QSizeF(8 + 8 + 6 + 40 + 8, 32));
    EXPECT_EQ(layout.lamp, QRectF(8, 12, 8, 8));

    M8LEDButton button("Limit");
    button.resize(button.sizeHint());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Limit"));
    QSignalSpy clicked(&button, &M8LEDButton::clicked);
    click(button, button.bounds().center());
    click(button, button.bounds().center());
    EXPECT_EQ(clicked.count(), 2);

    const Theme &t = Theme::current();
    const QPointF origin = test::pictured(button).topLeft();
    const QPoint plate = (origin + QPointF(3, 3)).toPoint();
    const QPoint lamp = (origin + QPointF(12, 16)).toPoint();
    // The layout above assumed a name 40 wide. Its left edge at 22 holds for any name, so adding
    // 30 on the right covers the real text even if it is wider.
    const QRect name = layout.name.translated(origin).toRect().adjusted(0, 0, 30, 0);

    QImage image = test::rendered(button);
    EXPECT_TRUE(test::isColour(image.pixelColor(plate), t.m8Palette().bg2));
    EXPECT_TRUE(test::anyPixel(image, name, t.m8Palette().ink2));
    // The strong ink must be absent here, or finding it once the button is open would prove
    // nothing.
    EXPECT_FALSE(test::anyPixel(image, name, t.m8Palette().ink0));

    // Open but not lit: highlighted plate and strong name beside a dark lamp.
    button.setOpen(true);
    image = test::rendered(button);
    EXPECT_TRUE(test::isColour(image.pixelColor(plate), t.m8Palette().bg3));
    // An unlit lamp has the same colour as the highlighted plate, so both samples read bg3 in this
    // state.
    EXPECT_TRUE(test::isColour(image.pixelColor(lamp), t.m8Palette().bg3));
    EXPECT_TRUE(test::anyPixel(image, name, t.m8Palette().ink0));

    // Lit but closed: lit lamp on the plain plate.
    button.setOpen(false);
    button.setLit(true);
    image = test::rendered(button);
    EXPECT_TRUE(test::isColour(image.pixelColor(plate), t.m8Palette().bg2));
    EXPECT_TRUE(test::isColour(image.pixelColor(lamp), t.m8Accent()));
}

} // namespace
} // namespace quillo
