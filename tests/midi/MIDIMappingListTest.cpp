/*
 * Drives MIDIMappingList over a MIDIMappingStore kept in a temporary settings file. The tests put
 * bindings in the store, build the list, often with a row already open, and read the rows back
 * through their widgets or accessibility interfaces. Edits run the other way: a knob, segmented
 * control or key press changes the store, and the tests wait for that because it may happen after
 * the call returns. Where saving matters, a second store over the same settings reads the value
 * back. The static parsePercent and summary are tested from tables without a list.
 */
#include "design/ControlTesting.h"
#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8KnobDial.h"
#include "design/components/M8Label.h"
#include "design/components/M8Segmented.h"
#include "design/components/WrappedText.h"
#include "midi/MIDIMappingStore.h"
#include "midi/ui/MIDIViews.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QLayout>
#include <QLineEdit>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace quillo {
namespace {

using Encoding = MIDIBinding::Encoding;
using Scale = MIDIBinding::Scale;
using Takeover = MIDIBinding::Takeover;
using ToggleMode = MIDIBinding::ToggleMode;

// Whether the option line captioned `caption` shows in the open row.
bool lineShown(const QWidget &list, const QString &caption)
{
    // Finds the line through its caption label, whose parent widget is the line. isVisibleTo asks
    // whether the line would show if the list did, so the list itself need not be on screen.
    for (const M8Label *label : list.findChildren<M8Label *>()) {
        if (label->caption() == caption)
            return label->parentWidget()->isVisibleTo(&list);
    }
    // A caption that was not built counts as not shown, so callers cannot tell it from a hidden
    // line.
    return false;
}

// Opens one row per case and checks which option lines the control, encoding and scale together
// bring up.
TEST(MIDIMappingListTest, RowsNameTheirControlAndOfferScaleForEdgesAndTimes)
{
    test::TestTree tree;
    QSettings defaults(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
    MIDIMappingStore store(defaults);
    const QString note = QStringLiteral("Moves with the knob; at the knob's end, turn back or "
                                        "zoom out.");
    struct Case {
        const char *id;
        Encoding encoding;
        Scale scale;
        const char *name;
        bool scaleShown, noteShown, takeoverShown, rangeShown;
    };
    // Scale is offered for the trim edge and the fade time whatever the encoding, and not for
    // "custom.time", whose ID merely ends like a time. The note needs such a control with an
    // absolute encoder and zoom scale. Takeover needs an absolute encoder and goes away where the
    // note shows. Range is missing for the zoomed edge but stays for the zoomed fade, and comes
    // back for the edge once its scale is fixed.
    const Case cases[] = {
        {"trim.start", Encoding::absolute, Scale::zoom, "Trim start", true, true, false, false},
        {"trim.start", Encoding::absolute, Scale::fixed, "Trim start", true, false, true, true},
        {"trim.start", Encoding::twosComplement, Scale::zoom, "Trim start", true, false, false,
         false},
        {"trim.fadeIn.time", Encoding::absolute, Scale::zoom, "Fade in", true, true, false, true},
        {"fx.1.in", Encoding::absolute, Scale::zoom, "FX 1 in", false, false, true, true},
        {"fx.1.in", Encoding::binaryOffset, Scale::zoom, "FX 1 in", false, false, false, true},
        {"custom.time", Encoding::absolute, Scale::zoom, "custom.time", false, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + rawValue(c.encoding).toStdString() + " " +
                     rawValue(c.scale).toStdString());
        MIDIBinding b;
        b.source = {0, MIDISource::Kind::cc, 20};
        b.controlID = QString::fromLatin1(c.id);
        b.encoding = c.encoding;
        b.scale = c.scale;
        store.setBindings({b});
        // The third argument names the controls whose rows start open; without it there would be
        // no option lines to look for.
        MIDIMappingList list(store, {}, {b.controlID});
        QStringList names;
        for (const LineText *line : list.findChildren<LineText *>())
            names.append(line->text());
        EXPECT_TRUE(names.contains(QString::fromLatin1(c.name))) << names.join(" | ").toStdString();
        EXPECT_EQ(lineShown(list, QStringLiteral("Scale")), c.scaleShown);
        EXPECT_EQ(lineShown(list, QStringLiteral("Takeover")), c.takeoverShown);
        EXPECT_EQ(lineShown(list, QStringLiteral("Range")), c.rangeShown);
        bool noteShown = false;
        // The text must match and be visible, because a note that exists but is hidden counts as
        // not shown.
        for (const WrappedText *text : list.findChildren<WrappedText *>())
            noteShown = noteShown || (text->text() == note && text->isVisibleTo(&list));
        EXPECT_EQ(noteShown, c.noteShown);
    }
}

// Rows are counted per control and not per binding, both when the list is built and when the store
// changes under it.
TEST(MIDIMappingListTest, TwoBindingsOfOneControlShowOneRow)
{
    test::TestTree tree;
    QSettings defaults(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
    MIDIMappingStore store(defaults);
    const auto bind = [](const char *id, int number) {
        MIDIBinding binding;
        binding.source = {0, MIDISource::Kind::cc, static_cast<quint8>(number)};
        binding.controlID = QString::fromLatin1(id);
        return binding;
    };
    // Three bindings on two controls: "slice.gain" sits on CC 1 and CC 3, so the layout holds two
    // rows and the empty line, 3 items.
    store.setBindings({bind("slice.gain", 1), bind("output.gain", 2), bind("slice.gain", 3)});
    // Held by pointer so that the test can destroy the list itself while the store is still alive.
    auto list = std::make_unique<MIDIMappingList>(store, MIDIMappingActions{});
    // The empty line and one row for each control.
    EXPECT_EQ(list->layout()->count(), 3);
    // Both bindings now belong to "output.gain", which leaves one row and the empty line, 2 items.
    // The count is read without waiting, so the list must follow the store's change at once.
    store.setBindings({bind("output.gain", 2), bind("output.gain", 4)});
    EXPECT_EQ(list->layout()->count(), 2);
    list.reset(); // each row is deleted once
}

// ---- the rows as the user meets them ---------------------------------------------------------

class MIDIMappingRowsTest : public ::testing::Test
{
protected:
    // The channel counts from 0 here while the rows print it from 1: channel 9 appears as "CH 10".
    static MIDIBinding bind(const char *id, MIDISource::Kind kind = MIDISource::Kind::cc,
                            int number = 20, int channel = 0)
    {
        MIDIBinding b;
        b.source = {quint8(channel), kind, quint8(number)};
        b.controlID = QString::fromLatin1(id);
        return b;
    }
    // The element assistive technology reads under `root` with this name; none: nullptr.
    static QAccessibleInterface *element(const QWidget &root, const QString &name)
    {
        // Goes by the accessible name instead of the widget's type, so a test finds a row header
        // the way a screen reader would announce it. The first match wins.
        for (QWidget *widget : root.findChildren<QWidget *>()) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
            if (face && face->text(QAccessible::Name) == name)
                return face;
        }
        return nullptr;
    }
    // Returns the first knob with this label, or nullptr, which callers must check before use.
    static M8Knob *knob(const QWidget &root, const char *label)
    {
        for (M8Knob *k : root.findChildren<M8Knob *>())
            if (k->label() == QLatin1String(label))
                return k;
        return nullptr;
    }
    // The segmented control of the option line captioned `caption`.
    static M8Segmented *segments(const QWidget &root, const QString &caption)
    {
        // The label and its control share a parent, the option line, so the search stays inside
        // that line and cannot pick up another line's choices. The result is also nullptr when the
        // line has no segmented control.
        for (const M8Label *label : root.findChildren<M8Label *>())
            if (label->caption() == caption)
                return label->parentWidget()->findChild<M8Segmented *>();
        return nullptr;
    }
    QStringList texts(const QWidget &root) const
    {
        QStringList lines;
        for (const LineText *line : root.findChildren<LineText *>())
            lines.append(line->text());
        return lines;
    }

    // The order of these members matters: defaults needs the path from tree, and store needs
    // defaults. Destruction runs in reverse, so the store goes before the settings it refers to.
    test::TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat};
    MIDIMappingStore store{defaults};
};

// parsePercent returns a fraction, not a percentage: "12,5" gives 0.125. The sign may be a hyphen
// or U+2212, a space may stand before "%", and text without a number gives no value instead of 0.
TEST_F(MIDIMappingRowsTest, TypedPercentagesReadDecimalCommasAndEitherMinus)
{
    const std::pair<QString, std::optional<double>> cases[] = {
        {QStringLiteral("25"), 0.25},
        {QStringLiteral("25%"), 0.25},
        {QStringLiteral("12,5"), 0.125},
        {QStringLiteral("-20"), -0.2},
        {QString(QChar(0x2212)) + QStringLiteral("20 %"), -0.2},
        {QStringLiteral("%"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[text, value] : cases) {
        SCOPED_TRACE(text.toStdString());
        const std::optional<double> read = MIDIMappingList::parsePercent(text);
        // Stops the test on a mismatch, because the comparison below replaces a missing value with
        // 0 and would take "no value" for a correct 0.
        ASSERT_EQ(read.has_value(), value.has_value());
        EXPECT_DOUBLE_EQ(read.value_or(0), value.value_or(0));
    }
}

// A summary starts with the page if the control has one, then the source and channel, then the
// flags that have an effect on this control. Flags that are set but have no effect must not be
// printed.
TEST_F(MIDIMappingRowsTest, TheSummaryNamesThePageAndTheFlagsThatApplyToTheControl)
{
    using Kind = MIDISource::Kind;
    struct Case {
        MIDIBinding binding;
        const char *summary;
    };
    // Takes the binding by value and returns the changed copy, so a table row can state its
    // binding and its changes in one expression.
    const auto with = [](MIDIBinding b, const std::function<void(MIDIBinding &)> &change) {
        change(b);
        return b;
    };
    const Case cases[] = {
        {with(bind("trim.fadeIn.time"),
              [](MIDIBinding &b) {
                  // The fade time uses all three: ZOOM comes from the scale the binding has by
                  // default, and 0.1 and 0.9 print as "10%–90%".
                  b.invert = true;
                  b.rangeLow = 0.1;
                  b.rangeHigh = 0.9;
              }),
         "TRIM · CC 20 · CH 1 · ZOOM · INVERT · 10%–90%"},
        // An absolute zoomed edge moves by steps: no JUMP; with FIXED it has one.
        {with(bind("trim.start"), [](MIDIBinding &b) { b.takeover = Takeover::jump; }),
         "TRIM · CC 20 · CH 1 · ZOOM"},
        {with(bind("trim.start"),
              [](MIDIBinding &b) {
                  b.takeover = Takeover::jump;
                  b.scale = Scale::fixed;
              }),
         "TRIM · CC 20 · CH 1 · FIXED · JUMP"},
        {with(bind("fx.1.in"),
              [](MIDIBinding &b) {
                  // Jump and fixed are set here but missing from the summary: a relative encoder
                  // has no takeover, and an FX knob has no scale. INVERT still applies.
                  b.encoding = Encoding::twosComplement;
                  b.takeover = Takeover::jump;
                  b.scale = Scale::fixed;
                  b.invert = true;
              }),
         "FX · CC 20 · CH 1 · RELATIVE · INVERT"},
        {with(bind("custom.time"),
              [](MIDIBinding &b) {
                  // Outside the catalogue there is no page and no scale to print. The low end
                  // keeps its default of 0, so a high end of 0.5 gives "0%–50%".
                  b.takeover = Takeover::jump;
                  b.rangeHigh = 0.5;
              }),
         "CC 20 · CH 1 · 0%–50% · JUMP"},
        {with(bind("action.editor.playStop", Kind::note, 36, 9),
              [](MIDIBinding &b) { b.invert = true; }),
         "ACTION · NOTE 36 · CH 10"},
        {with(bind("fx.tail", Kind::note, 36, 9), [](MIDIBinding &b) { b.invert = true; }),
         "FX · NOTE 36 · CH 10"},
        {with(bind("fx.tail"), [](MIDIBinding &b) { b.invert = true; }),
         "FX · CC 20 · CH 1 · INVERT"},
        {with(bind("fx.tail"),
              [](MIDIBinding &b) {
                  // Invert is set in both "fx.tail" CC cases but printed in the toggling one
                  // alone; MOMENTARY replaces it. On a note it is not printed either.
                  b.invert = true;
                  b.toggleMode = ToggleMode::momentary;
              }),
         "FX · CC 20 · CH 1 · MOMENTARY"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.summary);
        // The expected text contains "·" and "–", which are outside ASCII, so it has to be read as
        // UTF-8.
        EXPECT_EQ(MIDIMappingList::summary(c.binding), QString::fromUtf8(c.summary));
    }
}

// Knobs, edges, controls outside the catalogue and toggles on a controller open to their
// options; actions and toggles on a note never do. Every press reveals the control.
TEST_F(MIDIMappingRowsTest, OnlyRowsWithOptionsOpenAndSayWhetherTheyAreShown)
{
    using Kind = MIDISource::Kind;
    struct Case {
        MIDIBinding binding;
        const char *name;
        const char *firstLine; // of the open editor; none: the row never opens
    };
    const Case cases[] = {
        {bind("action.editor.playStop", Kind::note, 36, 9), "Play / stop, NOTE 36 · CH 10",
         nullptr},
        {bind("fx.tail", Kind::note, 36, 9), "FX tail, NOTE 36 · CH 10", nullptr},
        {bind("fx.tail"), "FX tail, CC 20 · CH 1", "Mode"},
        {bind("fx.1.in", Kind::note, 36, 9), "FX 1 in, NOTE 36 · CH 10", "Encoder"},
        {bind("custom.thing"), "custom.thing, CC 20 · CH 1", "Encoder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool opens = c.firstLine != nullptr;
        store.setBindings({c.binding});
        QStringList revealed;
        MIDIMappingActions actions;
        // Collects the IDs in order, so the test can tell one reveal per press from none or
        // several.
        actions.reveal = [&](const QString &id) { revealed << id; };
        MIDIMappingList list(store, actions);
        QAccessibleInterface *header = element(list, QString::fromUtf8(c.name));
        ASSERT_NE(header, nullptr);
        // The value tells assistive technology whether the options are open. A row without options
        // has an empty value, so it does not promise something that cannot open.
        EXPECT_EQ(header->text(QAccessible::Value), opens ? "options hidden" : "");
        ASSERT_NE(header->actionInterface(), nullptr);
        header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(revealed, QStringList{c.binding.controlID});
        // For a row that opens, this waits until expanded() has an entry. For one that does not,
        // the condition reduces to expanded() being empty, which holds at once.
        ASSERT_TRUE(test::waitUntil([&] { return list.expanded().isEmpty() != opens; }));
        EXPECT_EQ(header->text(QAccessible::Value), opens ? "options shown" : "");
        if (opens) {
            EXPECT_TRUE(lineShown(list, QString::fromUtf8(c.firstLine)));
        } else {
            // The captions are M8Labels, so finding none shows that no editor was built, not just
            // that it is hidden.
            EXPECT_TRUE(list.findChildren<M8Label *>().isEmpty());
        }

        // Space on the focused header does what a press does.
        auto *widget = qobject_cast<QWidget *>(header->object());
        // Without tab focus the header could not be reached from the keyboard, and the key press
        // below would prove little.
        EXPECT_TRUE(widget->focusPolicy() & Qt::TabFocus);
        QTest::keyClick(widget, Qt::Key_Space);
        // The second press reveals the control again, although it closes an open row. Rows without
        // options simply stay closed.
        EXPECT_EQ(revealed.size(), 2);
        ASSERT_TRUE(test::waitUntil([&] { return list.expanded().isEmpty(); }));
    }
}

// Walks the toggle's mode to momentary and back with the row open, and checks the store, the saved
// settings and the visible lines along the way.
TEST_F(MIDIMappingRowsTest, TheToggleEditorOffersModeAndInvertOnlyForToggling)
{
    store.setBindings({bind("fx.tail")});
    MIDIMappingList list(store, {}, {QStringLiteral("fx.tail")});
    EXPECT_TRUE(lineShown(list, QStringLiteral("Mode")));
    EXPECT_TRUE(lineShown(list, QStringLiteral("Invert")));
    EXPECT_FALSE(lineShown(list, QStringLiteral("Encoder")));
    M8Segmented *mode = segments(list, QStringLiteral("Mode"));
    ASSERT_NE(mode, nullptr);
    // The accessible name joins the line's caption and the choice in force, since the options
    // alone would not say what they set.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(mode)->text(QAccessible::Name), "Mode, TOGGLE");

    mode->clickOption(1);
    ASSERT_TRUE(test::waitUntil(
        [&] { return store.bindings().first().toggleMode == ToggleMode::momentary; }));
    // A second store reads the same settings, which shows that the change was saved and not just
    // held in memory.
    EXPECT_EQ(MIDIMappingStore(defaults).bindings().first().toggleMode, ToggleMode::momentary);
    EXPECT_FALSE(lineShown(list, QStringLiteral("Invert")));
    EXPECT_TRUE(texts(list).contains("FX · CC 20 · CH 1 · MOMENTARY"))
        << texts(list).join(" | ").toStdString();

    // The same pointer is clicked again after the store has changed, so the open editor must be
    // updated in place; rebuilding it would leave this pointer dangling.
    mode->clickOption(0);
    ASSERT_TRUE(test::waitUntil(
        [&] { return store.bindings().first().toggleMode == ToggleMode::absolute; }));
    EXPECT_TRUE(lineShown(list, QStringLiteral("Invert")));
}

// A drag shows its value and saves once, at the release; typing, Alt-click and the keys save
// at once.
TEST_F(MIDIMappingRowsTest, RangeKnobsSaveADragOnceAndEveryOtherChangeAtOnce)
{
    // The range knobs start at their defaults, 0 and 1. The steps below build on each other, so
    // the stored values carry over from one to the next.
    store.setBindings({bind("fx.1.in")});
    MIDIMappingList list(store, {}, {QStringLiteral("fx.1.in")});
    list.show();
    M8Knob *low = knob(list, "Low");
    M8Knob *high = knob(list, "High");
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(low->helpText(), "Where the controller's bottom lands; Alt-click resets it");
    EXPECT_EQ(high->helpText(), "Where the controller's top lands; Alt-click resets it");
    EXPECT_EQ(low->formatted(low->value()), "0%");
    EXPECT_EQ(high->upper(), 1.0);
    // The segmented choices are read by their line's label and the choice in force.
    M8Segmented *takeover = segments(list, QStringLiteral("Takeover"));
    ASSERT_NE(takeover, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(takeover)->text(QAccessible::Name),
              "Takeover, PICKUP");
    int published = 0;
    // Counts the store's change signals, which is how the test tells one save per drag from one
    // per mouse move.
    QObject::connect(&store, &MIDIMappingStore::bindingsChanged, [&] { ++published; });
    // Builds a new store on each call, so it returns what the settings hold at that moment and not
    // what the list's own store remembers.
    const auto stored = [&] { return MIDIMappingStore(defaults).binding("fx.1.in").value(); };

    // Half the dial's drag travel is half the range.
    M8KnobDial &dial = low->dial();
    const QPointF at = dial.bounds().center();
    // Dragging up by half of kDragTravel moves a 0 to 1 knob from 0 to 0.5.
    const double half = M8Knob::kDragTravel / 2;
    test::mouse(dial, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // Two moves, to a quarter and then to half of the travel from the press point. A save on every
    // move would publish during them, before the release.
    test::mouse(dial, QEvent::MouseMove, at - QPointF(0, half / 2), Qt::NoButton, Qt::LeftButton);
    test::mouse(dial, QEvent::MouseMove, at - QPointF(0, half), Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(low->value(), 0.5);
    EXPECT_EQ(low->formatted(low->value()), "50%");
    // The knob already reads 0.5 here, while the store still has the old 0 and has sent no signal.
    EXPECT_EQ(store.bindings().first().rangeLow, 0.0);
    EXPECT_EQ(published, 0);
    test::mouse(dial, QEvent::MouseButtonRelease, at - QPointF(0, half), Qt::LeftButton,
                Qt::NoButton);
    ASSERT_TRUE(test::waitUntil([&] { return published > 0; }));
    // Gives a second, late signal the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(published, 1);
    EXPECT_DOUBLE_EQ(stored().rangeLow, 0.5);
    // The high knob's lower limit follows the low value and stays one 1 % step above it, so the
    // two ends of the range cannot meet or cross.
    EXPECT_DOUBLE_EQ(high->lower(), 0.51);

    // Types as a user does: opens the knob's field, replaces its text and commits with Return.
    const auto type = [](M8Knob *k, const QString &text) {
        k->beginTyping();
        k->field().setText(text);
        QTest::keyClick(&k->field(), Qt::Key_Return);
    };
    // Values on the percent grid need not be exact in binary, so they are compared within a small
    // tolerance.
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    type(high, QStringLiteral("70 %"));
    ASSERT_TRUE(test::waitUntil([&] { return near(stored().rangeHigh, 0.7); }));
    // Onto the knob's 1 % grid.
    type(low, QStringLiteral("12,5"));
    // "12,5" parses to 0.125 and the grid rounds it to 0.13.
    ASSERT_TRUE(test::waitUntil([&] { return near(stored().rangeLow, 0.13); }));
    type(low, QStringLiteral("not a number"));
    type(low, QString(QChar(0x2212)) + QStringLiteral("20"));
    // Minus 20 parses to -0.2, below the knob's range, and ends at 0. The stored value was 0.13
    // before, so this wait cannot pass on the old state.
    ASSERT_TRUE(test::waitUntil([&] { return stored().rangeLow == 0.0; }));
    // The range prints because the high end is still 0.7, and the takeover is missing because
    // pickup, the one in force, is not named.
    EXPECT_EQ(MIDIMappingList::summary(store.bindings().first()), "FX · CC 20 · CH 1 · 0%–70%");

    QTest::mouseClick(&high->dial(), Qt::LeftButton, Qt::AltModifier, high->dial().rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return stored().rangeHigh == 1.0; }));
    // The low end is already 0, so it is first raised to 0.4; otherwise the wait after the
    // Alt-click would pass without a reset.
    type(low, QStringLiteral("40"));
    ASSERT_TRUE(test::waitUntil([&] { return near(stored().rangeLow, 0.4); }));
    QTest::mouseClick(&low->dial(), Qt::LeftButton, Qt::AltModifier, low->dial().rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return stored().rangeLow == 0.0; }));
    EXPECT_EQ(low->value(), 0.0);
}

// One row has a reason in learnBlocked and the other has none. The reason replaces the button's
// title and disables it, while the tooltip explains the state in both cases.
TEST_F(MIDIMappingRowsTest, LearnAgainSaysWhatItDoesOrWhyItCannot)
{
    store.setBindings(
        {bind("fx.1.in", MIDISource::Kind::cc, 20), bind("fx.1.out", MIDISource::Kind::cc, 21)});
    QStringList learning;
    MIDIMappingActions actions;
    actions.learnAgain = [&](const QString &id) { learning << id; };
    actions.learnBlocked.insert(QStringLiteral("fx.1.in"), QStringLiteral("Not on this sample"));
    MIDIMappingList list(store, actions);
    M8GhostButton *blocked = nullptr;
    M8GhostButton *learn = nullptr;
    // The buttons are told apart by title alone, so a row that showed the wrong title leaves a
    // pointer null and the asserts below stop the test.
    for (M8GhostButton *button : list.findChildren<M8GhostButton *>()) {
        if (button->title() == "Not on this sample")
            blocked = button;
        if (button->title() == "Learn again")
            learn = button;
    }
    ASSERT_NE(blocked, nullptr);
    ASSERT_NE(learn, nullptr);
    EXPECT_FALSE(blocked->isEnabled());
    EXPECT_EQ(blocked->toolTip(), "This control is not in the editor right now");
    EXPECT_TRUE(learn->isEnabled());
    EXPECT_EQ(learn->toolTip(),
              "Turn MIDI LEARN on with this control selected, then move a control");
    learn->accessiblePress();
    // The action gets the ID of the row whose button was pressed; the blocked row adds nothing.
    EXPECT_EQ(learning, QStringList{"fx.1.out"});
}

} // namespace
} // namespace quillo
