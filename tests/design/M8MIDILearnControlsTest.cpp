/*
 * Checks how a MIDI learn context reaches controls through the widget tree, and the button, strip
 * and activity lamp that go with it. A key object placed on a widget holds a context; each control
 * below takes it from the nearest key among its ancestors and derives its role by comparing ids.
 * The tests add, change and delete keys and move controls between hosts, reading the roles after
 * each step. The remaining tests check captions, help, accessibility texts and painted colours.
 */
#include "design/M8MIDILearnControls.h"

#include "design/M8MIDILearnKey.h"
#include "design/Theme.h"
#include "design/ThemeFixture.h"
#include "design/components/M8Fader.h"
#include "design/components/M8Knob.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Segmented.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ControlTesting.h"
#include <gtest/gtest.h>

#include <memory>

namespace quillo {
namespace {

using Role = M8MIDILearnContext::Role;

class M8MIDILearnControlsTest : public test::ThemeFixture
{
};

M8MIDILearnContext learningWith(std::optional<QString> selected)
{
    M8MIDILearnContext context;
    context.learning = true;
    context.selected = std::move(selected);
    return context;
}

// The four controls that carry a MIDI id, each with one, inside `parent`.
struct Controls {
    // Qt's parent owns the controls; these pointers are valid only as long as that parent lives.
    M8Knob *knob;
    M8Fader *fader;
    M8LEDToggle *toggle;
    M8Segmented *segmented;

    explicit Controls(QWidget *parent)
        : knob(new M8Knob(parent)), fader(new M8Fader(parent)),
          toggle(new M8LEDToggle(QStringLiteral("SNAP"), parent)),
          segmented(new M8Segmented(parent))
    {
        knob->setMidiID(QStringLiteral("fx.gain"));
        fader->setMidiID(QStringLiteral("output.volume"));
        toggle->setMidiID(QStringLiteral("slice.snap"));
        segmented->setMidiID(QStringLiteral("output.compRatio"));
    }
    // The order is knob, fader, toggle, segmented, and the expected lists below rely on it.
    std::vector<Role> roles() const
    {
        return {knob->role(), fader->role(), toggle->role(), segmented->learnRole()};
    }
};

std::vector<Role> all(Role role)
{
    return {role, role, role, role};
}

TEST_F(M8MIDILearnControlsTest, DefaultValueIsOneQuietContext)
{
    const M8MIDILearnContext &context = M8MIDILearnKey::defaultValue();
    // Comparing addresses shows that one shared object is returned, not a fresh copy per call.
    EXPECT_EQ(&context, &M8MIDILearnKey::defaultValue());
    EXPECT_FALSE(context.learning);
    EXPECT_FALSE(context.selected);
    EXPECT_TRUE(context.bindings.isEmpty());
    EXPECT_TRUE(context.ghosts.isEmpty());
    EXPECT_FALSE(context.learnKey);
    // Even the default context has a callback, so a caller can select without testing for one; the
    // call below just has to return.
    ASSERT_TRUE(context.select);
    context.select(QStringLiteral("fx.gain"));
}

TEST_F(M8MIDILearnControlsTest, ControlsFollowTheNearestKeyUpTheirParents)
{
    QWidget host;
    auto *panel = new QWidget(&host);
    // The controls sit two levels below the panel and three below the host, so a lookup of the
    // direct parent alone would not find either key.
    Controls controls(new QWidget(panel));
    EXPECT_EQ(controls.roles(), all(Role::normal));

    // Installed after the controls were made: they follow it from then on.
    auto *key = new M8MIDILearnKey(&host);
    key->setContext(learningWith(QStringLiteral("output.compRatio")));
    // Only the segmented control's id equals the selected one; the other three have ids and are
    // therefore mappable.
    EXPECT_EQ(controls.roles(),
              (std::vector{Role::mappable, Role::mappable, Role::mappable, Role::selected}));

    // A nearer key wins; its new context reaches every control and the far one no longer does.
    auto *nearer = new M8MIDILearnKey(panel);
    // The new key hides the far one even before it is given a context, so its quiet default
    // already applies.
    EXPECT_EQ(controls.roles(), all(Role::normal));
    nearer->setContext(learningWith(std::nullopt));
    EXPECT_EQ(controls.roles(), all(Role::mappable));
    // This resets the far key while it is hidden. The roles must not move now, and it is also why
    // they become normal once the nearer key is deleted.
    key->setContext(M8MIDILearnKey::defaultValue());
    EXPECT_EQ(controls.roles(), all(Role::mappable));

    // It goes: the next one up takes over.
    delete nearer;
    EXPECT_EQ(controls.roles(), all(Role::normal));
    // Shows that the controls are following the far key again and have not just fallen back to the
    // default.
    key->setContext(learningWith(QStringLiteral("fx.gain")));
    EXPECT_EQ(controls.roles(),
              (std::vector{Role::selected, Role::mappable, Role::mappable, Role::mappable}));

    // Without any key left, the default.
    delete key;
    EXPECT_EQ(controls.roles(), all(Role::normal));
}

TEST_F(M8MIDILearnControlsTest, AControlMovedToAnotherHostFollowsItsKey)
{
    QWidget first;
    QWidget second;
    // Owned by its parent and left with the default context, so the knob starts out normal
    // although it has an id.
    new M8MIDILearnKey(&first);
    auto *key = new M8MIDILearnKey(&second);
    key->setContext(learningWith(QStringLiteral("fx.gain")));
    auto *knob = new M8Knob(&first);
    knob->setMidiID(QStringLiteral("fx.gain"));
    auto *plain = new M8Knob(&first);
    auto *toggle = new M8LEDToggle(QStringLiteral("SNAP"), &first);
    toggle->setMidiID(QStringLiteral("slice.snap"));
    EXPECT_EQ(knob->role(), Role::normal);

    knob->setParent(&second);
    plain->setParent(&second);
    toggle->setParent(&second);
    // Moving alone changes the roles; the second host's context was set before the controls
    // arrived. The plain knob has no id and so becomes inert.
    EXPECT_EQ(knob->role(), Role::selected);
    EXPECT_EQ(plain->role(), Role::inert);

    // Clicks of a learning control select through the key's context.
    QStringList chosen;
    M8MIDILearnContext context = learningWith(std::nullopt);
    context.select = [&chosen](const QString &id) { chosen.append(id); };
    key->setContext(context);
    // Calls the callback through the toggle's own copy or view of the context, which shows that a
    // context set after the move arrives as well.
    toggle->midiLearn().select(QStringLiteral("slice.snap"));
    EXPECT_EQ(chosen, QStringList{QStringLiteral("slice.snap")});
}

TEST_F(M8MIDILearnControlsTest, WithoutAKeyADirectlyGivenContextStays)
{
    QWidget host;
    auto *knob = new M8Knob(&host);
    knob->setMidiID(QStringLiteral("fx.gain"));
    knob->setMIDILearn(learningWith(std::nullopt));
    // Showing the host must not replace the given context with the default just because no key is
    // found.
    host.show();
    EXPECT_EQ(knob->role(), Role::mappable);
}

TEST_F(M8MIDILearnControlsTest, LearnButtonKeepsItsWidthAndFlipsOnClick)
{
    QWidget host;
    auto *button = new M8MIDILearnButton(&host);
    // Measured with the shorter caption. The hint must stay equal with the longer one, so the
    // layout around the button does not shift when learning starts.
    const QSize off = button->sizeHint();
    EXPECT_EQ(button->caption(), QStringLiteral("MIDI LEARN"));
    EXPECT_GE(off.height(), 32);
    button->setOn(true);
    EXPECT_EQ(button->caption(), QStringLiteral("MIDI LEARN ON"));
    EXPECT_EQ(button->sizeHint(), off);
    button->setOn(false);

    // Attached after the setOn calls above, so the count covers the click alone.
    QSignalSpy toggled(button, &M8MIDILearnButton::toggled);
    button->resize(off);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_TRUE(button->isOn());
    // Accepts a finished animation as well as a running one, since the change may take effect at
    // once.
    EXPECT_TRUE(button->onAnimation().isRunning() || button->onAnimation().value() == 1.0);

    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(a11y);
    // The accessible name stays the same in both states; the state is told by the value and the
    // checked flag.
    EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("MIDI learn"));
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("On"));
    EXPECT_TRUE(a11y->state().checked);
}

TEST_F(M8MIDILearnControlsTest, LearnButtonHelpNamesTheKeyOfItsContext)
{
    struct Case {
        bool on;
        std::optional<QString> key;
        QString help;
    };
    // With a key, the off text gains it in brackets and the on text gains "or Ctrl+L" after
    // Escape. Without one, both sentences must still read whole.
    const Case cases[] = {
        {false, QStringLiteral("Ctrl+L"),
         QStringLiteral("MIDI learn (Ctrl+L): assign knobs and switches to a MIDI controller")},
        {false, std::nullopt,
         QStringLiteral("MIDI learn: assign knobs and switches to a MIDI controller")},
        {true, QStringLiteral("Ctrl+L"),
         QStringLiteral("MIDI learn is on: click a knob or switch, then move a control on your "
                        "MIDI device. Delete forgets, Escape or Ctrl+L ends")},
        {true, std::nullopt,
         QStringLiteral("MIDI learn is on: click a knob or switch, then move a control on your "
                        "MIDI device. Delete forgets, Escape ends")},
    };
    for (const Case &each : cases) {
        QWidget host;
        auto *key = new M8MIDILearnKey(&host);
        auto *button = new M8MIDILearnButton(&host);
        button->setOn(each.on);
        M8MIDILearnContext context;
        context.learnKey = each.key;
        // The context arrives after the button was switched, so the tooltip must be rebuilt on a
        // context change too. It has to agree with the static helper.
        key->setContext(context);
        EXPECT_EQ(button->toolTip(), each.help);
        EXPECT_EQ(M8MIDILearnButton::helpText(each.on, each.key), each.help);
    }
}

TEST_F(M8MIDILearnControlsTest, StripShowsItsTextUpperCasedOnOneLineCutAtTheEnd)
{
    M8MIDILearnStrip strip(QStringLiteral("Move a knob on your device"));
    strip.resize(strip.sizeHint());
    EXPECT_EQ(strip.shownText(), QStringLiteral("MOVE A KNOB ON YOUR DEVICE"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&strip)->text(QAccessible::Name),
              QStringLiteral("MOVE A KNOB ON YOUR DEVICE"));
    // Half the width forces a cut: the start of the text remains and an ellipsis, U+2026, closes
    // it.
    strip.resize(strip.sizeHint().width() / 2, strip.sizeHint().height());
    EXPECT_TRUE(strip.shownText().startsWith(QStringLiteral("MOVE A")));
    EXPECT_TRUE(strip.shownText().endsWith(QChar(0x2026)));
    // Less than two text lines plus 8 means that the strip asks for a single line.
    EXPECT_LT(strip.sizeHint().height(), 2 * QFontMetricsF(strip.font()).height() + 8);
}

TEST_F(M8MIDILearnControlsTest, ActivityLEDTellsWhetherMIDIArrives)
{
    M8MIDIActivityLED led;
    led.resize(led.sizeHint());
    EXPECT_EQ(led.sizeHint(), QSize(8, 8));
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(&led);
    ASSERT_TRUE(a11y);
    EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("MIDI activity"));
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("Quiet"));
    led.setLit(true);
    // The value text follows setLit directly, before the fade has been finished.
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("Receiving"));
    led.litAnimation().finish();
    const QImage lit = test::rendered(led);
    const QPoint centre = test::pictured(led).center().toPoint();
    EXPECT_TRUE(test::near(lit.pixelColor(centre), Theme::current().m8Accent(), 8));
    led.setLit(false);
    // Both colour checks need the fade ended, or the lamp would show a mixture of accent and bg3.
    led.litAnimation().finish();
    EXPECT_TRUE(
        test::near(test::rendered(led).pixelColor(centre), Theme::current().m8Palette().bg3, 8));
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("Quiet"));
}

} // namespace
} // namespace quillo
