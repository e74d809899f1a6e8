/*
 * Checks what assistive technology reads from the design controls, and what it can do to them,
 * through Qt's accessibility interfaces and without a screen reader. A table of factories builds
 * one widget for each kind, and one test compares them all with their expected records. Other
 * tests follow changes: a watcher set with setChangeWatcher notes events as they are told, while
 * signal spies catch what a control proposes to its owner. A watcher stays until it is replaced,
 * so tests that set one also clear it. Tests that move the focus first wait for an active window.
 */
#include "design/Decoration.h"
#include "design/M8Accessible.h"
#include "design/components/BusyIndicator.h"
#include "design/components/LineText.h"
#include "design/components/M8AccentButton.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8Badge.h"
#include "design/components/M8CellBar.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8DisclosureRow.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8DropdownButton.h"
#include "design/components/M8DropdownList.h"
#include "design/components/M8Fader.h"
#include "design/components/M8FaderThumb.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8KeyButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8KnobDial.h"
#include "design/components/M8LEDButton.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8Label.h"
#include "design/components/M8LevelDot.h"
#include "design/components/M8LevelMeter.h"
#include "design/components/M8Mark.h"
#include "design/components/M8NumberStepper.h"
#include "design/components/M8Popover.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8ProgressBar.h"
#include "design/components/M8Prompt.h"
#include "design/components/M8QuestionBox.h"
#include "design/components/M8ScreenPlaceholder.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8SelectCard.h"
#include "design/components/M8SettingsNavItem.h"
#include "design/components/M8SettingsRow.h"
#include "design/components/M8Slider.h"
#include "design/components/M8SplitDropdownButton.h"
#include "design/components/M8StatRow.h"
#include "design/components/M8StatusBadge.h"
#include "design/components/M8SwatchPicker.h"
#include "design/components/M8TextField.h"
#include "design/components/M8Toggle.h"
#include "design/components/M8WizardStepper.h"
#include "design/components/SDCardIcon.h"
#include "design/components/ScrollArea.h"
#include "design/components/WrappedText.h"
#include "support/ToldFocus.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "ThemeFixture.h"
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace quillo::accessibility {
namespace {

// What assistive technology must read of one kind of control.
struct Expected {
    // Role, name, value and first action are compared in each case, so an empty text here means
    // that the element must have none.
    QAccessible::Role role;
    QString name;
    QString value = {};
    QString action = {}; // the first action offered; empty for none before SetFocus
    // Left empty, the element must read unchecked. With a value, even false, it must also be
    // checkable.
    std::optional<bool> checked = {};
    // Left empty, this state is not compared at all, and the same goes for the expanded state. An
    // empty pressed state, by contrast, means not pressed.
    std::optional<bool> selected = {};
    std::optional<bool> expanded = {};
    std::optional<bool> pressed = {};
    // Told only by a combo box while closed: a design control tells no collapsed state, which a
    // Linux reader would keep past an expansion.
    bool collapsed = false;
};

// One row of the table: a name for failure messages, a factory and what its widget must read as.
struct Case {
    const char *kind;
    // Lays the control out in `column` (or makes it elsewhere) and returns the widget to read.
    std::function<QWidget *(QVBoxLayout &column, QWidget &window)> make;
    // Describes the widget that the factory returns, which can be a part of the control, such as a
    // wizard's step button or a knob's dial.
    Expected expected;
};

// Adding the control to the layout makes it a child of the window, which then deletes it. The
// caller gets a plain pointer and owns nothing.
template <typename Control> QWidget *add(QVBoxLayout &column, Control *control)
{
    column.addWidget(control);
    return control;
}

// Font and colour are given as functions; fixed ones are enough here, since only the text is read.
LineText *lineText(const QString &text)
{
    return new LineText(text, {[] { return QFont(); }, [] { return QColor(Qt::black); }});
}

// `control` in a row after a line of text, as screens place a label beside a switch.
QWidget *besideLabel(QVBoxLayout &column, const QString &label, QWidget *control)
{
    // The row gets its own layout, so the text and the control are neighbours and the control can
    // be named by the text before it.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->addWidget(lineText(label));
    layout->addWidget(control);
    column.addWidget(row);
    return control;
}

// Makes a missing action visible in a failure message, where an empty text would be easy to
// overlook.
QString actionText(const QString &action)
{
    return action.isEmpty() ? QStringLiteral("(none)") : action;
}

// Every element below `node`, depth first.
void walk(QAccessibleInterface *node, QList<QAccessibleInterface *> &into)
{
    // The node itself goes in before its children, so the window is part of the list too.
    into << node;
    for (int i = 0; i < node->childCount(); ++i) {
        // A null child is skipped here.
        if (QAccessibleInterface *child = node->child(i))
            walk(child, into);
    }
}

// Searches by the object behind an element. Null means that the object cannot be reached from the
// root of the walk, which the caller compares with the element Qt gives for the widget.
QAccessibleInterface *find(const QList<QAccessibleInterface *> &tree, const QObject *object)
{
    for (QAccessibleInterface *element : tree) {
        if (element->object() == object)
            return element;
    }
    return nullptr;
}

const QList<Case> &cases()
{
    // Built once and kept, so the two loops of the test below walk the same rows. The rows hold
    // factories, not widgets, and no widget exists until a factory is called.
    static const QList<Case> all = {
        {"primary button",
         [](QVBoxLayout &c, QWidget &) {
             // The symbol passed beside the title must not turn up in the name.
             return add(c, new M8PrimaryButton(QStringLiteral("Start backup"),
                                               QStringLiteral("arrow.down")));
         },
         {QAccessible::Button, "Start backup", {}, QAccessibleActionInterface::pressAction()}},
        {"ghost button",
         [](QVBoxLayout &c, QWidget &) {
             return add(c, new M8GhostButton(QStringLiteral("Reset")));
         },
         {QAccessible::Button, "Reset", {}, QAccessibleActionInterface::pressAction()}},
        {"danger button",
         [](QVBoxLayout &c, QWidget &) {
             return add(c, new M8DangerButton(QStringLiteral("Delete")));
         },
         {QAccessible::Button, "Delete", {}, QAccessibleActionInterface::pressAction()}},
        {"accent button",
         [](QVBoxLayout &c, QWidget &) {
             return add(c, new M8AccentButton(QStringLiteral("Learn")));
         },
         {QAccessible::Button, "Learn", {}, QAccessibleActionInterface::pressAction()}},
        {"icon button",
         [](QVBoxLayout &c, QWidget &) {
             // The button shows only a symbol; its second argument is the name that is read.
             return add(c,
                        new M8IconButton(QStringLiteral("xmark"), QStringLiteral("Clear search")));
         },
         {QAccessible::Button, "Clear search", {}, QAccessibleActionInterface::pressAction()}},
        {"key button",
         [](QVBoxLayout &c, QWidget &) {
             // The key cap shows "F", but what is read is the purpose of the key.
             return add(c,
                        new M8KeyButton(QStringLiteral("F"), QStringLiteral("Search shortcuts")));
         },
         {QAccessible::Button, "Search shortcuts", {}, QAccessibleActionInterface::pressAction()}},
        {"current wizard step",
         [](QVBoxLayout &c, QWidget &) {
             auto *stepper = new M8WizardStepper;
             stepper->setSteps(
                 {{"source", "Source", "1"}, {"target", "Target", "2"}, {"copy", "Copy", "3"}});
             // Steps count from zero, so this is "Target", the second of three. It reads as
             // selected, with "Current step" as its value.
             stepper->setCurrent(1);
             stepper->setOnJump([](int) {});
             c.addWidget(stepper);
             return stepper->stepButton(1);
         },
         {QAccessible::Button,
          "Target",
          "Current step",
          QAccessibleActionInterface::pressAction(),
          {},
          true}},
        {"done step of a wizard without jumps",
         [](QVBoxLayout &c, QWidget &) {
             // No jump function is set, so a finished step leads nowhere: it reads as static text
             // and offers no action.
             auto *stepper = new M8WizardStepper;
             stepper->setSteps({{"source", "Source", "1"}, {"target", "Target", "2"}});
             stepper->setCurrent(1);
             c.addWidget(stepper);
             return stepper->stepButton(0);
         },
         {QAccessible::StaticText, "Source", "Done", {}, {}, false}},
        {"upcoming wizard step",
         [](QVBoxLayout &c, QWidget &) {
             auto *stepper = new M8WizardStepper;
             stepper->setSteps({{"source", "Source", "1"}, {"target", "Target", "2"}});
             stepper->setCurrent(0);
             // Even with a jump function, a step still to come offers no press, though it keeps
             // the role of a button.
             stepper->setOnJump([](int) {});
             c.addWidget(stepper);
             return stepper->stepButton(1);
         },
         {QAccessible::Button, "Target", "Not yet", {}, {}, false}},
        {"confirm dialog's confirm button",
         [](QVBoxLayout &, QWidget &window) {
             // The dialog is made as a child of the window and shown here, not laid out in the
             // column; its confirm button is the widget to read.
             auto *dialog =
                 new M8ConfirmDialog(QStringLiteral("Delete the backup?"), std::nullopt,
                                     QStringLiteral("Delete"), QStringLiteral("Cancel"), &window);
             dialog->show();
             return dialog->confirmButton();
         },
         {QAccessible::Button, "Delete", {}, QAccessibleActionInterface::pressAction()}},
        {"label",
         [](QVBoxLayout &c, QWidget &) { return add(c, new M8Label(QStringLiteral("Source"))); },
         {QAccessible::StaticText, "Source"}},
        {"badge",
         [](QVBoxLayout &c, QWidget &) {
             return add(c, new M8Badge(QStringLiteral("New"), M8Tone::accent));
         },
         {QAccessible::StaticText, "New"}},
        {"status badge",
         [](QVBoxLayout &c, QWidget &) { return add(c, new M8StatusBadge(M8DeviceStatus::idle)); },
         {QAccessible::StaticText, "CONNECTED \u2022 READY"}},
        {"stat row",
         [](QVBoxLayout &c, QWidget &) {
             return add(c, new M8StatRow(QStringLiteral("Songs"), QStringLiteral("4/4")));
         },
         {QAccessible::StaticText, "Songs", "4/4"}},
        {"wrapped text",
         [](QVBoxLayout &c, QWidget &) {
             WrappedText::Style style;
             style.font = [] { return QFont(); };
             style.colour = [] { return QColor(Qt::white); };
             return add(c, new WrappedText(QStringLiteral("Nothing changed."), style));
         },
         {QAccessible::StaticText, "Nothing changed."}},
        {"prompt",
         [](QVBoxLayout &c, QWidget &) {
             return add(c, new M8Prompt(QStringLiteral("Insert the card to begin.")));
         },
         {QAccessible::StaticText, "Insert the card to begin."}},
        {"busy indicator",
         [](QVBoxLayout &c, QWidget &) { return add(c, new BusyIndicator); },
         {QAccessible::ProgressBar, "Busy"}},
        {"level dot",
         [](QVBoxLayout &c, QWidget &) {
             // The value read is a word for the level, not its number.
             auto *dot = new M8LevelDot(M8LevelDot::Side::input(-12));
             dot->setPeakDB(-20.0f);
             return add(c, dot);
         },
         {QAccessible::ProgressBar, "Input level", "Good"}},
        {"level meter",
         [](QVBoxLayout &c, QWidget &) {
             auto *meter = new M8LevelMeter(M8LevelMeter::Axis::horizontal);
             // The louder channel is read, rounded to whole decibels: of -18.2 and -30 it is -18.
             // The sign in the text is the real minus character, not a hyphen.
             meter->setChannels({{-18.2, -24}, {-30, -36}});
             return add(c, meter);
         },
         {QAccessible::ProgressBar, "Level", "\u221218 dB"}},
        {"progress bar",
         [](QVBoxLayout &c, QWidget &) { return add(c, new M8ProgressBar(0.424)); },
         {QAccessible::ProgressBar, "Progress", "42%"}},
        {"cell bar",
         [](QVBoxLayout &c, QWidget &) {
             // A fill past the whole is read as full: 1.5 gives 100%.
             auto *bar = new M8CellBar(1.5);
             bar->setAccessibleName(QStringLiteral("Card space"));
             return add(c, bar);
         },
         {QAccessible::ProgressBar, "Card space", "100%"}},
        {"toggle in a settings row",
         [](QVBoxLayout &c, QWidget &) {
             auto *toggle = new M8Toggle;
             toggle->setOn(true);
             // The toggle has no name of its own. It takes the title of its row, with the markup
             // removed.
             c.addWidget(
                 new M8SettingsRow(QStringLiteral("<b>Verify</b> copies"), std::nullopt, toggle));
             return toggle;
         },
         {QAccessible::CheckBox,
          "Verify copies",
          {},
          QAccessibleActionInterface::toggleAction(),
          true}},
        {"LED toggle",
         [](QVBoxLayout &c, QWidget &) {
             // The capitals shown become "Midi Learn" when read. Unlike the plain toggle, this one
             // also has a value, "On", beside its checked state.
             auto *toggle = new M8LEDToggle(QStringLiteral("MIDI LEARN"));
             toggle->setOn(true);
             return add(c, toggle);
         },
         {QAccessible::CheckBox, "Midi Learn", "On", QAccessibleActionInterface::toggleAction(),
          true}},
        {"lit LED button",
         [](QVBoxLayout &c, QWidget &) {
             auto *button = new M8LEDButton(QStringLiteral("loop"));
             // Being lit is read twice, as the pressed state and as the value "On".
             button->setLit(true);
             return add(c, button);
         },
         {QAccessible::Button,
          "Loop",
          "On",
          QAccessibleActionInterface::pressAction(),
          {},
          {},
          {},
          true}},
        {"expanded disclosure row",
         [](QVBoxLayout &c, QWidget &) {
             auto *row = new M8DisclosureRow(QStringLiteral("Transport"));
             // The value says "expanded" in words, and the expanded state says the same to readers
             // that go by states.
             row->setExpanded(true);
             return add(c, row);
         },
         {QAccessible::Button,
          "Transport",
          "expanded",
          QAccessibleActionInterface::pressAction(),
          {},
          {},
          true}},
        {"collapsed disclosure row",
         [](QVBoxLayout &c, QWidget &) {
             // Left as constructed, the row is collapsed. Only its value says so in words; the
             // collapsed state stays unset.
             return add(c, new M8DisclosureRow(QStringLiteral("Mixer")));
         },
         {QAccessible::Button,
          "Mixer",
          "collapsed",
          QAccessibleActionInterface::pressAction(),
          {},
          {},
          false}},
        {"number stepper",
         [](QVBoxLayout &c, QWidget &) {
             auto *stepper = new M8NumberStepper;
             stepper->setRange(1, 16);
             stepper->setValue(4);
             // The value read is the text of the label function, so the number 4 is heard as
             // "4/4".
             stepper->setLabel([](qint64 n) { return QStringLiteral("%1/4").arg(n); });
             stepper->setAccessibleName(QStringLiteral("Beats"));
             return add(c, stepper);
         },
         {QAccessible::SpinBox, "Beats", "4/4", QAccessibleActionInterface::increaseAction()}},
        {"swatch picker",
         [](QVBoxLayout &c, QWidget &) {
             // The group's name carries the current choice after a comma, while the swatches are
             // elements of their own inside it.
             auto *picker = new M8SwatchPicker(M8Theme::Accent::cyan);
             picker->setAccessibleName(QStringLiteral("Accent"));
             return add(c, picker);
         },
         {QAccessible::Grouping, "Accent, Cyan"}},
        {"selected settings navigation item",
         [](QVBoxLayout &c, QWidget &) {
             // The last two arguments are the item's own tag and the current selection; they are
             // equal, so the item reads selected.
             return add(c, new M8SettingsNavItem(QStringLiteral("Appearance"), std::nullopt,
                                                 QStringLiteral("look"), QStringLiteral("look")));
         },
         {QAccessible::PageTab,
          "Appearance",
          {},
          QAccessibleActionInterface::pressAction(),
          {},
          true}},
        {"slider",
         [](QVBoxLayout &c, QWidget &) {
             auto *slider = new M8Slider;
             slider->setAccessibilityLabel(QStringLiteral("Gain"));
             slider->setValue(0.5);
             // The format works on the raw value: 0.5 becomes "50 %", and that text is read
             // instead of 0.5.
             slider->setFormat([](double v) { return QStringLiteral("%1 %").arg(v * 100); });
             return add(c, slider);
         },
         {QAccessible::SpinBox, "Gain", "50 %", QAccessibleActionInterface::increaseAction()}},
        {"split dropdown button",
         [](QVBoxLayout &c, QWidget &) {
             return add(c, new M8SplitDropdownButton(QStringLiteral("EQ")));
         },
         {QAccessible::Grouping, "EQ"}},
        {"split dropdown button's chevron",
         [](QVBoxLayout &c, QWidget &) {
             auto *button = new M8SplitDropdownButton(QStringLiteral("EQ"));
             c.addWidget(button);
             // The chevron is an element of its own inside the group and has its own name, so that
             // it can be told from the main part.
             return button->chevronPart();
         },
         {QAccessible::Button, "Choose", {}, QAccessibleActionInterface::pressAction()}},
        {"selected select card",
         [](QVBoxLayout &c, QWidget &) {
             auto *card = new M8SelectCard(new M8Label(QStringLiteral("Full backup")));
             // This card has a name set by hand. A later case leaves it out and is named by the
             // texts inside the card.
             card->setAccessibleName(QStringLiteral("Full backup"));
             card->setSelected(true);
             return add(c, card);
         },
         {QAccessible::Button,
          "Full backup",
          {},
          QAccessibleActionInterface::pressAction(),
          {},
          true}},
        {"SD card icon",
         [](QVBoxLayout &c, QWidget &) { return add(c, new SDCardIcon(true, 0.5)); },
         {QAccessible::Graphic, "SD card"}},
        {"dropdown",
         [](QVBoxLayout &c, QWidget &) {
             // The second argument is the id of the chosen option, not its position; id 2 reads
             // "4/4". This is the one case that expects a collapsed state.
             return add(c, new M8Dropdown({{1, QStringLiteral("3/4")}, {2, QStringLiteral("4/4")}},
                                          2, QStringLiteral("Time signature")));
         },
         {QAccessible::ComboBox,
          "Time signature",
          "4/4",
          QAccessibleActionInterface::pressAction(),
          {},
          {},
          false,
          {},
          true}},
        {"knob's dial",
         [](QVBoxLayout &c, QWidget &) {
             auto *knob = new M8Knob;
             knob->setLabel(QStringLiteral("cutoff"));
             c.addWidget(knob);
             // The dial inside the knob is the element to read, not the knob around it. It takes
             // the knob's label with a capital first letter.
             return knob->findChild<M8KnobDial *>();
         },
         {QAccessible::SpinBox, "Cutoff", "0", QAccessibleActionInterface::increaseAction()}},
        {"line of text",
         [](QVBoxLayout &c, QWidget &) { return add(c, lineText(QStringLiteral("GROOVEBOX"))); },
         {QAccessible::StaticText, "GROOVEBOX"}},
        {"switch with its label beside it",
         [](QVBoxLayout &c, QWidget &) {
             // The switch itself has no name; it borrows the line of text that stands before it in
             // the row.
             return besideLabel(c, QStringLiteral("Verify with checksums"), new M8Toggle);
         },
         {QAccessible::CheckBox,
          "Verify with checksums",
          {},
          QAccessibleActionInterface::toggleAction(),
          false}},
        {"stepper with its label beside it",
         [](QVBoxLayout &c, QWidget &) {
             auto *stepper = new M8NumberStepper;
             stepper->setRange(1, 30);
             stepper->setValue(5);
             // The borrowed text is read as it is shown, so the capitals stay.
             return besideLabel(c, QStringLiteral("SNAPSHOTS"), stepper);
         },
         {QAccessible::SpinBox, "SNAPSHOTS", "5", QAccessibleActionInterface::increaseAction()}},
        {"select card named by its content",
         [](QVBoxLayout &c, QWidget &) {
             auto *content = new QWidget;
             auto *lines = new QVBoxLayout(content);
             // The texts inside the card are joined by a comma in layout order, giving "GROOVEBOX,
             // /media/card".
             lines->addWidget(lineText(QStringLiteral("GROOVEBOX")));
             lines->addWidget(lineText(QStringLiteral("/media/card")));
             return add(c, new M8SelectCard(content));
         },
         {QAccessible::Button,
          "GROOVEBOX, /media/card",
          {},
          QAccessibleActionInterface::pressAction(),
          {},
          false}},
        {"screen placeholder",
         [](QVBoxLayout &c, QWidget &) {
             auto *screen = new M8ScreenPlaceholder(QStringLiteral("REMOTE"));
             // The title is the name and the detail is the value, so both are read from one
             // element.
             screen->setDetail(QStringLiteral("No M8 connected"));
             return add(c, screen);
         },
         {QAccessible::StaticText, "REMOTE", "No M8 connected"}},
        {"window of a plain widget",
         [](QVBoxLayout &, QWidget &window) {
             // A window of its own, so the check that the element can be reached from the test
             // window is left out for it.
             auto *other = new QWidget(&window, Qt::Window);
             other->setWindowTitle(QStringLiteral("Quillo Settings"));
             return other;
         },
         {QAccessible::Window, "Quillo Settings"}},
        {"mark (decoration)",
         [](QVBoxLayout &c, QWidget &) { return add(c, new M8Mark); },
         {QAccessible::Graphic, {}}},
        {"announcement",
         [](QVBoxLayout &c, QWidget &) {
             return add(c, new M8Announcement(QStringLiteral("RESTORE COMPLETE")));
         },
         {QAccessible::Notification, "RESTORE COMPLETE"}},
        {"announcement told before",
         [](QVBoxLayout &c, QWidget &) {
             auto *told = new M8Announcement(QStringLiteral("RESTORE COMPLETE"));
             // With this off, the same text reads as a plain group, so a reader is not given the
             // announcement a second time.
             told->setAnnounced(false);
             return add(c, told);
         },
         {QAccessible::Grouping, "RESTORE COMPLETE"}},
        {"question",
         [](QVBoxLayout &c, QWidget &) {
             return add(c, new M8QuestionBox(QStringLiteral("Backup to /backups/M8?")));
         },
         {QAccessible::AlertMessage, "Backup to /backups/M8?"}},
    };
    return all;
}

// Adds nothing to the theme fixture; it gives the tests below a suite name of their own.
class AccessibilityTest : public test::ThemeFixture
{
};

TEST_F(AccessibilityTest, EveryKindOfControlReadsItsRoleNameValueStateAndAction)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    QList<QWidget *> controls;
    // All the controls stand in one window, and controls[i] belongs to cases()[i]; the loop below
    // relies on that shared order.
    for (const Case &c : cases())
        controls << c.make(*column, window);
    window.show();

    QList<QAccessibleInterface *> tree;
    walk(QAccessible::queryAccessibleInterface(&window), tree);

    for (qsizetype i = 0; i < cases().size(); ++i) {
        const Case &c = cases()[i];
        SCOPED_TRACE(c.kind);
        ASSERT_NE(controls[i], nullptr);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(controls[i]);
        ASSERT_NE(element, nullptr);
        // Reachable from its window, unless it lives in a window of its own.
        if (controls[i]->window() == &window) {
            // The element found by walking down from the window must be the very one that Qt gives
            // for the widget. A control left out of its parent's children would be null here.
            EXPECT_EQ(find(tree, controls[i]), element);
        }
        const Expected &e = c.expected;
        EXPECT_EQ(element->role(), e.role);
        EXPECT_EQ(element->text(QAccessible::Name), e.name);
        EXPECT_EQ(element->text(QAccessible::Value), e.value);
        const QAccessible::State state = element->state();
        if (e.checked) {
            // Tells an unchecked switch from a control that has no checked state at all.
            EXPECT_TRUE(state.checkable);
            EXPECT_EQ(bool(state.checked), *e.checked);
        } else {
            // A control that expects no checked state must not read as checked by mistake.
            EXPECT_FALSE(state.checked);
        }
        if (e.selected) {
            EXPECT_EQ(bool(state.selected), *e.selected);
        }
        if (e.expanded) {
            EXPECT_EQ(bool(state.expanded), *e.expanded);
            // Collapsed, or expandable and not expanded (a design control tells no collapsed
            // state, which a Linux reader would keep past an expansion).
            EXPECT_TRUE(state.expandable);
            EXPECT_EQ(bool(state.collapsed) || !state.expanded, !*e.expanded);
        }
        EXPECT_EQ(bool(state.collapsed), e.collapsed);
        EXPECT_EQ(bool(state.pressed), e.pressed.value_or(false));
        QAccessibleActionInterface *actions = element->actionInterface();
        const QStringList names = actions ? actions->actionNames() : QStringList();
        // The action that sets the focus is no action of the control itself, so finding it first
        // counts as having none.
        const QString first = names.value(0) == QAccessibleActionInterface::setFocusAction()
                                  ? QString()
                                  : names.value(0);
        // Compared as standard strings, so that a failure prints readable text.
        EXPECT_EQ(actionText(first).toStdString(), actionText(e.action).toStdString());
        // A value also reaches assistive technology as the element's text.
        if (!e.value.isEmpty() && element->textInterface()) {
            QAccessibleTextInterface *text = element->textInterface();
            EXPECT_EQ(text->text(0, text->characterCount()), e.value);
        }
    }

    // No design control is read as a window frame any more.
    for (QAccessibleInterface *element : tree) {
        // Names the class in a failure, as an element of the tree has no case to name it by. An
        // element without an object shows a question mark.
        SCOPED_TRACE(element->object() ? element->object()->metaObject()->className() : "?");
        EXPECT_NE(element->role(), QAccessible::Border);
    }
}

TEST_F(AccessibilityTest, DecorationIsNeverShownToAssistiveTechnology)
{
    // A painted widget of its own kind, as screens make their borders and check marks.
    class Picture : public QWidget
    {
    };
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    QWidget *mark = new M8Mark;
    QWidget *picture = new Picture;
    QWidget *plainPicture = new Picture;
    // The second picture is left unmarked. It shows that hiding comes from this call and not from
    // the class, while M8Mark is hidden without the call.
    markAsDecoration(*picture);
    for (QWidget *widget : {mark, picture, plainPicture})
        column->addWidget(widget);
    window.show();

    for (QWidget *decoration : {mark, picture}) {
        SCOPED_TRACE(decoration->metaObject()->className());
        const QAccessible::State state = QAccessible::queryAccessibleInterface(decoration)->state();
        EXPECT_TRUE(state.invisible);
        // Hidden elements must not offer themselves as a stop for the focus either.
        EXPECT_FALSE(state.focusable);
    }
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(plainPicture)->state().invisible);
}

// A stack of pages is a plain group, not a layered pane a reader names on each way into it, and
// each page stands at its index.
TEST_F(AccessibilityTest, AStackOfPagesIsAGroupAReaderPassesOver)
{
    // Comes before the first query, because Qt keeps the interface it once made for an object.
    M8Accessible::install();
    QStackedWidget pages;
    auto *first = new QPushButton(QStringLiteral("Target"));
    auto *second = new QPushButton(QStringLiteral("Set"));
    pages.addWidget(first);
    pages.addWidget(second);
    // Leaves the first page hidden. Both pages must still be children with an index.
    pages.setCurrentWidget(second);
    pages.show();
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&pages);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Client);
    for (QWidget *page : {static_cast<QWidget *>(first), static_cast<QWidget *>(second)}) {
        QAccessibleInterface *child = QAccessible::queryAccessibleInterface(page);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->parent(), element);
        // The index itself is not fixed, only that indexOfChild and child are each other's
        // inverse.
        const int index = element->indexOfChild(child);
        ASSERT_GE(index, 0);
        EXPECT_EQ(element->child(index), child);
    }
}

TEST_F(AccessibilityTest, AScrollAreaReadsOnlyTheScrollBarsShownAndNothingPastThem)
{
    ScrollArea area;
    // The content is empty, so only this policy brings the scroll bar up.
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.setWidget(new QWidget);
    area.resize(200, 200);
    area.show();
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&area);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Client);
    EXPECT_FALSE(element->state().focusable) << "a stop that Tab never lands on";
    ASSERT_EQ(element->childCount(), 2);
    QAccessibleInterface *bars = element->child(1);
    ASSERT_NE(bars, nullptr);
    // The second child is the container that holds the scroll bar, not the bar itself; the first
    // is the viewport.
    EXPECT_EQ(bars->object(), area.verticalScrollBar()->parentWidget());
    EXPECT_EQ(element->indexOfChild(bars), 1);
    EXPECT_EQ(element->child(0)->object(), area.viewport());

    // A reader that counted two elements asks for the second after its scroll bar went away.
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(element->childCount(), 1);
    // An index that was valid a moment ago must give null, not an element for a bar that is no
    // longer shown. A negative index gives null too.
    EXPECT_EQ(element->child(1), nullptr);
    EXPECT_EQ(element->child(-1), nullptr);
}

// A field wrapped in other widgets that hand it their focus (a labelled text field, a text box's
// viewport) reads focused alone: a reader hears one element with the focus, not a nameless
// group beside it.
TEST_F(AccessibilityTest, OnlyTheFieldWithTheFocusReadsFocusedNotWhatWrapsIt)
{
    const struct {
        const char *kind;
        std::function<QWidget *(QVBoxLayout &)> make; // adds the field; the widget to focus
        // The name of the one element that may read focused, whatever else wraps it.
        QString focused;
    } cases[] = {
        {"text field",
         [](QVBoxLayout &column) {
             auto *field = new M8TextField(std::nullopt, QStringLiteral("Card name"), 16);
             column.addWidget(field);
             // The focus goes to the inner input, while the widget laid out in the column is the
             // field around it.
             return static_cast<QWidget *>(field->field()->input());
         },
         QStringLiteral("Card name")},
        {"text field with a label",
         [](QVBoxLayout &column) {
             auto *field = new M8TextField(QStringLiteral("New filename"));
             column.addWidget(field);
             return static_cast<QWidget *>(field->field()->input());
         },
         QStringLiteral("New filename")},
        {"text box",
         [](QVBoxLayout &column) {
             auto *box = new QPlainTextEdit;
             box->setAccessibleName(QStringLiteral("Backup note"));
             column.addWidget(box);
             return static_cast<QWidget *>(box);
         },
         QStringLiteral("Backup note")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        // Another widget that can take the focus, so the window holds more than the field under
        // test.
        column->addWidget(new QPushButton(QStringLiteral("Before")));
        QWidget *target = c.make(*column);
        window.show();
        window.activateWindow();
        // Without an active window hasFocus() is false, and the test would fail for a reason that
        // has nothing to do with accessibility.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        target->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(target->hasFocus());
        // Compares the whole list of focused elements, so a wrapper that also reads focused fails
        // the test just as a missing field does.
        EXPECT_EQ(test::focusedElements(QAccessible::queryAccessibleInterface(&window)),
                  QStringList{c.focused});
    }
}

TEST_F(AccessibilityTest, ValuesReachTheValueAndTextInterfaces)
{
    M8LevelMeter meter(M8LevelMeter::Axis::vertical);
    M8ProgressBar bar(0.25);
    M8NumberStepper stepper;
    stepper.setRange(1, 16);
    stepper.setValue(3);
    M8StatRow row(QStringLiteral("Songs"), QStringLiteral("4/4"));
    M8Label label(QStringLiteral("Source"));

    // One element is kept for all the steps. Its value interface is asked for anew each time,
    // because it is null at first and appears once there are channels.
    QAccessibleInterface *meterElement = QAccessible::queryAccessibleInterface(&meter);
    // Without channels the meter has no value.
    EXPECT_EQ(meterElement->valueInterface(), nullptr);
    EXPECT_EQ(meterElement->text(QAccessible::Value), "");
    meter.setChannels({{-60, -60}, {-70, -70}});
    ASSERT_NE(meterElement->valueInterface(), nullptr);
    // The scale ends at -48 dB, so a level of -60 reads as -48. At the other end 3 reads as 0.
    EXPECT_EQ(meterElement->valueInterface()->currentValue().toDouble(), -48.0);
    EXPECT_EQ(meterElement->valueInterface()->minimumValue().toDouble(), -48.0);
    EXPECT_EQ(meterElement->valueInterface()->maximumValue().toDouble(), 0.0);
    EXPECT_EQ(meterElement->text(QAccessible::Value), "\u221248 dB");
    meter.setChannels({{3, 0}, {-1, -1}});
    EXPECT_EQ(meterElement->text(QAccessible::Value), "0 dB");

    QAccessibleValueInterface *barValue =
        QAccessible::queryAccessibleInterface(&bar)->valueInterface();
    ASSERT_NE(barValue, nullptr);
    // The bar is made from a fraction but read in percent: 0.25 is 25 out of 100.
    EXPECT_EQ(barValue->currentValue().toDouble(), 25.0);
    EXPECT_EQ(barValue->maximumValue().toDouble(), 100.0);

    QAccessibleValueInterface *stepperValue =
        QAccessible::queryAccessibleInterface(&stepper)->valueInterface();
    ASSERT_NE(stepperValue, nullptr);
    EXPECT_EQ(stepperValue->currentValue().toDouble(), 3.0);
    EXPECT_EQ(stepperValue->minimumValue().toDouble(), 1.0);
    EXPECT_EQ(stepperValue->maximumValue().toDouble(), 16.0);
    // Nothing is set for the step; the stepper moves by whole numbers, so its smallest step is 1.
    EXPECT_EQ(stepperValue->minimumStepSize().toDouble(), 1.0);

    // Static text reads its value, or its name when it has none.
    QAccessibleTextInterface *rowText =
        QAccessible::queryAccessibleInterface(&row)->textInterface();
    ASSERT_NE(rowText, nullptr);
    EXPECT_EQ(rowText->text(0, rowText->characterCount()), "4/4");
    // The offsets are a start and an end that is not included: characters 1 and 2 of "4/4" are
    // "/4".
    EXPECT_EQ(rowText->text(1, 3), "/4");
    QAccessibleTextInterface *labelText =
        QAccessible::queryAccessibleInterface(&label)->textInterface();
    ASSERT_NE(labelText, nullptr);
    EXPECT_EQ(labelText->text(0, labelText->characterCount()), "Source");
    // A button without a value has no text of its own.
    M8PrimaryButton button(QStringLiteral("Start"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&button)->textInterface(), nullptr);
}

TEST_F(AccessibilityTest, ActionsDoWhatTheControlsDo)
{
    // Buttons of every kind: press clicks; a disabled one offers nothing and ignores it.
    M8PrimaryButton primary(QStringLiteral("Start backup"));
    QSignalSpy clicked(&primary, &M8PressableButton::clicked);
    // This interface is kept across the change to disabled. A reader may hold it as long, so both
    // the list of actions and the action itself must follow the new state.
    QAccessibleActionInterface *press =
        QAccessible::queryAccessibleInterface(&primary)->actionInterface();
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked.count(), 1);
    primary.setEnabled(false);
    EXPECT_FALSE(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The count below stays at 1: a press the list no longer offers is ignored, not carried out.
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked.count(), 1);

    // The plain toggle flips and tells its owner.
    M8Toggle toggle;
    QSignalSpy toggled(&toggle, &M8Toggle::toggled);
    QAccessibleInterface *toggleElement = QAccessible::queryAccessibleInterface(&toggle);
    toggleElement->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_EQ(toggled.count(), 1);
    // The signal carries the new state, which the element already shows as well.
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_TRUE(toggleElement->state().checked);

    // A navigation item selects itself.
    M8SettingsNavItem item(QStringLiteral("MIDI"), std::nullopt, QStringLiteral("midi"),
                           QStringLiteral("look"));
    QSignalSpy picked(&item, &M8SettingsNavItem::selectionPicked);
    QAccessibleInterface *itemElement = QAccessible::queryAccessibleInterface(&item);
    // The item's tag is "midi" while the selection is "look", so it starts unselected. The press
    // moves the selection to its own tag, and that tag is what the signal carries.
    EXPECT_FALSE(itemElement->state().selected);
    itemElement->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), "midi");
    EXPECT_TRUE(itemElement->state().selected);

    // The stepper proposes one more or one less, never past its range.
    M8NumberStepper stepper;
    stepper.setRange(1, 4);
    stepper.setValue(4);
    QSignalSpy proposed(&stepper, &M8NumberStepper::valueProposed);
    QAccessibleActionInterface *steps =
        QAccessible::queryAccessibleInterface(&stepper)->actionInterface();
    // The value is 4 in a range from 1 to 4, so one more is not proposed at all, not even as 4
    // again.
    steps->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(proposed.count(), 0);
    steps->doAction(QAccessibleActionInterface::decreaseAction());
    ASSERT_EQ(proposed.count(), 1);
    // The stepper only proposes 3. Whether the value changes is left to its owner.
    EXPECT_EQ(proposed.at(0).at(0).toLongLong(), 3);

    // Each swatch is a radio button; pressing one picks it.
    M8SwatchPicker picker(M8Theme::Accent::amber);
    QSignalSpy accent(&picker, &M8SwatchPicker::selectionPicked);
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(&picker);
    ASSERT_EQ(row->childCount(), 5);
    // The swatches stand in the order of the accents: child 2 is amber, the one chosen above, and
    // child 3 is cyan.
    QAccessibleInterface *cyan = row->child(3);
    EXPECT_EQ(cyan->role(), QAccessible::RadioButton);
    EXPECT_EQ(cyan->text(QAccessible::Name), "Cyan");
    EXPECT_TRUE(row->child(2)->state().checked);
    EXPECT_FALSE(cyan->state().checked);
    cyan->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(accent.count(), 1);
    EXPECT_EQ(accent.at(0).at(0).value<M8Theme::Accent>(), M8Theme::Accent::cyan);
    // Unlike the stepper, the picker takes on the new choice by itself.
    EXPECT_TRUE(cyan->state().checked);
    // The rectangle read for a swatch is 28 by 28.
    EXPECT_EQ(cyan->rect().size(), QSize(28, 28));
}

TEST_F(AccessibilityTest, SliderStepsByItsStepOrATenthOfTheRangeWithoutOne)
{
    struct Step {
        const char *name;
        double step;
        double up;
        double down;
    };
    // With a step of 5, the value 40 goes to 45 or 35. With no step, a tenth of the range from 0
    // to 200 is used: 20, so 60 or 20.
    const Step steps[] = {
        {"with a step", 5, 45, 35},
        {"without a step", 0, 60, 20},
    };
    for (const Step &c : steps) {
        SCOPED_TRACE(c.name);
        M8Slider slider;
        slider.setRange(0, 200);
        slider.setValue(40);
        slider.setStep(c.step);
        QSignalSpy proposed(&slider, &M8Slider::valueProposed);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&slider);
        element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
        // Counted from 40 again and not from the first proposal, since the slider does not move
        // until its owner sets a value. That is why the second result is 35 and not 40.
        element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
        ASSERT_EQ(proposed.count(), 2);
        EXPECT_EQ(proposed.at(0).at(0).toDouble(), c.up);
        EXPECT_EQ(proposed.at(1).at(0).toDouble(), c.down);
        EXPECT_EQ(element->valueInterface()->currentValue().toDouble(), 40.0);
        EXPECT_EQ(element->valueInterface()->maximumValue().toDouble(), 200.0);
    }
}

// Each control with a value, on 0…10 by 0.5 at 2, read as "<value> dB": the element assistive
// technology reads and steps, how its owner sets a value, and what it proposes.
struct ValueControl {
    const char *kind;
    // Makes the control as a child of the window, already holding the range, step and value that
    // the test expects.
    std::function<QWidget *(QWidget &window)> make;
    // The element read is not always the control: for the knob it is the dial, and for the fader
    // thumb its grab zone.
    std::function<QWidget *(QWidget &control)> element;
    // Sets the value as the owner does, which must not produce a proposal.
    std::function<void(QWidget &control, double value)> set;
    // Returned through a pointer because a signal spy cannot be copied, and made by each row
    // because the controls share no signal.
    std::function<std::unique_ptr<QSignalSpy>(QWidget &control)> proposals;
};

QString decibels(double value)
{
    // QString::number leaves out needless zeros: 2 gives "2 dB" and 3.5 gives "3.5 dB".
    return QString::number(value) + QStringLiteral(" dB");
}

const QList<ValueControl> &valueControls()
{
    static const QList<ValueControl> all = {
        {"knob",
         [](QWidget &window) {
             auto *knob = new M8Knob(&window);
             knob->setRange(0, 10);
             knob->setStep(0.5);
             knob->setFormat(decibels);
             knob->setValue(2);
             return knob;
         },
         [](QWidget &c) { return &static_cast<M8Knob &>(c).dial(); },
         [](QWidget &c, double v) { static_cast<M8Knob &>(c).setValue(v); },
         [](QWidget &c) {
             return std::make_unique<QSignalSpy>(&static_cast<M8Knob &>(c), &M8Knob::valueProposed);
         }},
        {"slider",
         [](QWidget &window) {
             auto *slider = new M8Slider(&window);
             slider->setRange(0, 10);
             slider->setStep(0.5);
             slider->setFormat(decibels);
             slider->setValue(2);
             return slider;
         },
         [](QWidget &c) { return &c; },
         [](QWidget &c, double v) { static_cast<M8Slider &>(c).setValue(v); },
         [](QWidget &c) {
             return std::make_unique<QSignalSpy>(&static_cast<M8Slider &>(c),
                                                 &M8Slider::valueProposed);
         }},
        {"fader",
         [](QWidget &window) {
             auto *fader = new M8Fader(&window);
             fader->setRange(0, 10);
             fader->setStep(0.5);
             fader->setFormat(decibels);
             fader->setValue(2);
             return fader;
         },
         [](QWidget &c) { return &c; },
         [](QWidget &c, double v) { static_cast<M8Fader &>(c).setValue(v); },
         [](QWidget &c) {
             return std::make_unique<QSignalSpy>(&static_cast<M8Fader &>(c),
                                                 &M8Fader::valueProposed);
         }},
        {"fader thumb",
         [](QWidget &window) {
             auto *thumb = new M8FaderThumb(&window);
             thumb->setRange(0, 10);
             thumb->setStep(0.5);
             thumb->setValue(2);
             // The thumb has no format function here; its text is given by hand and must be set
             // again with each new value.
             thumb->setAccessibilityValue(decibels(2));
             return thumb;
         },
         [](QWidget &c) { return static_cast<M8FaderThumb &>(c).grabZone(); },
         [](QWidget &c, double v) {
             // As its owners set it: the value, then its text.
             auto &thumb = static_cast<M8FaderThumb &>(c);
             thumb.setValue(v);
             thumb.setAccessibilityValue(decibels(v));
         },
         [](QWidget &c) {
             return std::make_unique<QSignalSpy>(&static_cast<M8FaderThumb &>(c),
                                                 &M8FaderThumb::valueProposed);
         }},
    };
    return all;
}

// A new value is told with its text from an element with a value interface (Qt's AT-SPI bridge
// drops a value change without one), and a value set by assistive technology is proposed
// clamped and on the step grid.
TEST_F(AccessibilityTest, ValueControlsTellEachNewValueAndTakeASetValue)
{
    for (const ValueControl &c : valueControls()) {
        SCOPED_TRACE(c.kind);
        QWidget window;
        QWidget *control = c.make(window);
        QWidget *widget = c.element(*control);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(element, nullptr);
        QAccessibleValueInterface *value = element->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue().toDouble(), 2.0);
        EXPECT_EQ(value->minimumValue().toDouble(), 0.0);
        EXPECT_EQ(value->maximumValue().toDouble(), 10.0);
        EXPECT_EQ(value->minimumStepSize().toDouble(), 0.5);

        QStringList told;
        // The text is read while the event is being told, not afterwards. A control that told the
        // change before storing the new value would be caught with its old text.
        M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
            if (type == QAccessible::ValueChanged && object == widget)
                told << element->text(QAccessible::Value);
        });
        c.set(*control, 3.5);
        // The same value again, so the last text told must still be the new one.
        c.set(*control, 3.5);
        M8Accessible::setChangeWatcher({});
        // The number of events is left open, because the thumb gets its value and its text in two
        // calls; what counts is that the last one reads right.
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.last(), "3.5 dB");
        EXPECT_EQ(value->currentValue().toDouble(), 3.5);
        const qsizetype once = told.size();

        const std::unique_ptr<QSignalSpy> proposed = c.proposals(*control);
        // With a range from 0 to 10 and steps of 0.5, 7.3 goes to 7.5, 42 to 10 and -5 to 0. The
        // last one, 3.5, is already shown.
        for (const double asked : {7.3, 42.0, -5.0, 3.5})
            value->setCurrentValue(asked);
        ASSERT_EQ(proposed->count(), 3) << "the value already shown is not proposed again";
        EXPECT_EQ(proposed->at(0).at(0).toDouble(), 7.5);
        EXPECT_EQ(proposed->at(1).at(0).toDouble(), 10.0);
        EXPECT_EQ(proposed->at(2).at(0).toDouble(), 0.0);
        EXPECT_EQ(told.size(), once) << "a proposal alone changes nothing";

        // A value shown past the range reads as its end.
        c.set(*control, 12);
        // The owner may set 12 on a range that ends at 10. The value read must stay between the
        // minimum and maximum that the same interface tells.
        EXPECT_EQ(value->currentValue().toDouble(), 10.0);
    }
}

// A control whose value has no number reads its value text first in its description and tells a
// new one as the description's change: Linux assistive technology takes a value change only from
// an element with a value interface. One with a number still tells a value change.
// A value is told, and set, as the number its text shows: rounded to the decimals of the step it
// is shown in, not the float a sum of steps or a conversion left behind.
TEST(AccessibleValueTest, ToldAndSetValuesKeepTheDecimalsTheyAreShownIn)
{
    struct ToldCase {
        const char *name;
        // The fields are positional: value, lower and upper bound and step, then optionally the
        // step it is shown in and a factor for the unit shown.
        M8AccessibleRange range;
        double told;
    };
    // The step shown decides the decimals where it is given, otherwise the step does: 0.1234467
    // shown by 0.001 is 0.123, and 2.25 with a step of 0.25 keeps both decimals. With neither, the
    // number is left as it is. A factor of 100 turns 0.4 into 40.
    const ToldCase told[] = {
        {"a sum of steps", {-0.1 - 0.1 - 0.1, -12, 0, 0.1}, -0.3},
        {"a converted level", {-0.29955856015981425, -12, 0, 0.1}, -0.3},
        {"finer than the step", {0.1234467, 0, 1, 0.01, 0.001}, 0.123},
        {"a quarter step", {2.2500000000000004, 0, 10, 0.25}, 2.25},
        {"whole steps", {7.4, 0, 10, 1}, 7},
        {"past the range", {12, 0, 10, 0.5}, 10},
        {"no step", {0.1 + 0.2, 0, 1, 0}, 0.1 + 0.2},
        {"a fraction shown in percent", {0.4000000000000001, 0, 1, 0.05, 0, 100}, 40},
        {"shown finer than stepped", {2.3631, 0, 5, 0.01, 0.001}, 2.363},
    };
    for (const ToldCase &c : told) {
        SCOPED_TRACE(c.name);
        // Compared exactly, with no tolerance: the sum of three steps is -0.30000000000000004,
        // which would fail against -0.3.
        EXPECT_EQ(M8Accessible::toldValue(c.range), c.told);
    }
    // The smallest step read is the one shown, in the unit shown: a reader speaks as many
    // decimals as the screen.
    EXPECT_EQ(M8Accessible::toldStep({2.3631, 0, 5, 0.01, 0.001}), 0.001);
    // The step is told in the unit shown, as the value is: 0.05 times 100 is 5.
    EXPECT_EQ(M8Accessible::toldStep({0.4, 0, 1, 0.05, 0, 100}), 5);
    // Zero stands for a value without steps and is passed on unchanged.
    EXPECT_EQ(M8Accessible::toldStep({0.4, 0, 1, 0}), 0);
    // The bounds are read rounded as the value is: a value at its maximum never reads past it.
    const M8AccessibleRange atEnd{1.03975, 0, 1.03975, 0.001, 0.01};
    // Rounded to the 0.01 it is shown in, 1.03975 becomes 1.04. A bound left unrounded would then
    // lie below the value that has reached it.
    EXPECT_EQ(M8Accessible::toldValue(atEnd), 1.04);
    EXPECT_EQ(M8Accessible::toldBound(atEnd, atEnd.upper), 1.04);
    // There is no step here, but there is one for showing, and that is enough to round the bound.
    EXPECT_EQ(M8Accessible::toldBound({0.5, 0.063095734448019331, 15.848931924611133, 0, 0.01},
                                      0.063095734448019331),
              0.06);
    // Set on the grid counted from the lower bound, as written.
    EXPECT_EQ(M8Accessible::settableValue(-0.31, {0, -12, 0, 0.1}), -0.3);
    // Counted from 0.05 in steps of 0.1, the grid has 0.25 and 0.35, and 0.32 is nearer to the
    // latter. A grid counted from zero would give 0.3.
    EXPECT_EQ(M8Accessible::settableValue(0.32, {0, 0.05, 1, 0.1}), 0.35);
}

TEST_F(AccessibilityTest, AValueWithoutANumberIsToldAsTheDescription)
{
    struct Wordy {
        const char *kind;
        std::function<QWidget *(QWidget &window)> make;
        std::function<void(QWidget &control)> change;
        // The whole description before and after the change: the value first, then the tool tip.
        QString before, after;
    };
    const Wordy controls[] = {
        {"LED button",
         [](QWidget &window) {
             auto *led = new M8LEDButton(QStringLiteral("Clip"), &window);
             // The tool tip shows that the value text is put before an existing description and
             // does not replace it.
             led->setToolTip(QStringLiteral("Shows clipping"));
             return led;
         },
         [](QWidget &c) { static_cast<M8LEDButton &>(c).setLit(true); },
         QStringLiteral("Off, Shows clipping"), QStringLiteral("On, Shows clipping")},
    };
    for (const Wordy &c : controls) {
        SCOPED_TRACE(c.kind);
        QWidget window;
        QWidget *control = c.make(window);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(control);
        // This is what sets such a control apart: without a number there is no value interface, so
        // a value change would not be heard.
        ASSERT_EQ(element->valueInterface(), nullptr);
        EXPECT_EQ(element->text(QAccessible::Description), c.before);

        QList<QAccessible::Event> heard;
        M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
            if (object == control)
                heard << type;
        });
        c.change(*control);
        M8Accessible::setChangeWatcher({});
        // Exactly one description change and no value change; telling both would make a reader
        // speak the new value twice.
        EXPECT_EQ(heard.count(QAccessible::DescriptionChanged), 1);
        EXPECT_EQ(heard.count(QAccessible::ValueChanged), 0);
        EXPECT_EQ(element->text(QAccessible::Description), c.after);
    }

    // The counterpart: a control with a number tells one value change and leaves its description
    // empty.
    M8Slider slider;
    slider.setRange(0, 10);
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&slider);
    int values = 0;
    M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
        values += type == QAccessible::ValueChanged && object == &slider;
    });
    slider.setValue(4);
    M8Accessible::setChangeWatcher({});
    EXPECT_EQ(values, 1);
    EXPECT_EQ(element->text(QAccessible::Description), "") << "a number is not a description";
}

// Assistive technology reads a knob's value past its range as the range's end, and steps it
// from there.
TEST_F(AccessibilityTest, AStateIsToldOnlyWhenItChangesAndIsNoDescription)
{
    struct Change {
        const char *kind;
        std::function<QWidget *(QWidget &window)> make;
        // Switches the control's own state, whichever it is: expanded, checked or selected.
        std::function<void(QWidget &control, bool on)> set;
    };
    const Change changes[] = {
        {"disclosure row",
         [](QWidget &window) { return new M8DisclosureRow(QStringLiteral("Sets"), 2, &window); },
         [](QWidget &c, bool on) { static_cast<M8DisclosureRow &>(c).setExpanded(on); }},
        {"LED toggle",
         [](QWidget &window) { return new M8LEDToggle(QStringLiteral("Grid"), &window); },
         [](QWidget &c, bool on) { static_cast<M8LEDToggle &>(c).setOn(on); }},
        {"settings section",
         [](QWidget &window) {
             // The item's tag is 1 and the selection 0, so it starts unselected. Setting the
             // selection to 1 selects it.
             return new M8SettingsNavItem(QStringLiteral("Audio"), std::nullopt, 1, 0, &window);
         },
         [](QWidget &c, bool on) { static_cast<M8SettingsNavItem &>(c).setSelection(on ? 1 : 0); }},
    };
    // The watcher is not tied to this test, so it is taken off on every way out.
    const auto unwatch = qScopeGuard([] { M8Accessible::setChangeWatcher({}); });
    for (const Change &c : changes) {
        SCOPED_TRACE(c.kind);
        QWidget window;
        QWidget *control = c.make(window);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(control);
        const QAccessible::State first = element->state();
        // Each kind uses one of these three states, so one expression serves them all. All three
        // must be off at the start, or the first change would be none.
        EXPECT_FALSE(first.expanded || first.checked || first.selected);
        // Kept to show that the description is the same after the state has gone on and off again.
        const QString description = element->text(QAccessible::Description);

        QList<QAccessible::Event> heard;
        M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
            if (object == control)
                heard << type;
        });
        c.set(*control, true);
        EXPECT_EQ(heard.count(QAccessible::StateChanged), 1);
        const QAccessible::State on = element->state();
        EXPECT_TRUE(on.expanded || on.checked || on.selected);
        c.set(*control, true);
        EXPECT_EQ(heard.count(QAccessible::StateChanged), 1) << "the same state is no change";
        c.set(*control, false);
        EXPECT_EQ(heard.count(QAccessible::StateChanged), 2);
        EXPECT_EQ(heard.count(QAccessible::DescriptionChanged), 0) << "the state tells it";
        EXPECT_EQ(element->text(QAccessible::Description), description);
        // The words for the state must not be in the description either, or a reader would say
        // them beside the state itself.
        EXPECT_FALSE(description.contains(QStringLiteral("expanded")) ||
                     description.contains(QStringLiteral("collapsed")) ||
                     description.startsWith(QStringLiteral("Off")));
        // Nor its text, which a reader speaks beside the state.
        c.set(*control, true);
        // An element may have no text interface; if it has one, its text must be empty while the
        // state is on.
        if (QAccessibleTextInterface *text = element->textInterface()) {
            EXPECT_EQ(text->text(0, text->characterCount()), QString()) << "the state tells it";
        }
        c.set(*control, false);

        // A first change is told though nothing read the state before it.
        QWidget *unread = c.make(window);
        int told = 0;
        M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
            told += type == QAccessible::StateChanged && object == unread;
        });
        c.set(*unread, true);
        EXPECT_EQ(told, 1);
    }
}

TEST(AccessibleTextTest, NamesDropDecorativeGlyphsAndUnitsAreSpokenAsWords)
{
    const std::pair<QString, QString> names[] = {
        {"\u2500\u2500 VERIFY", "VERIFY"},
        {"\u25B6 Play", "Play"},
        {"\u25A0 Stop", "Stop"},
        {"Next \u2192", "Next"},
        {"\u00B7 Latest: 3 Mar", "Latest: 3 Mar"},
        {"+0.1 dB", "+0.1 dB"},
        {"\u2212"
         "18 dB",
         "\u2212"
         "18 dB"},
        {"A \u2192 B", "A \u2192 B"},
        {"READING CARD\u2026", "READING CARD\u2026"},
    };
    for (const auto &[shown, spoken] : names)
        EXPECT_EQ(accessibleSpokenText(shown), spoken) << shown.toStdString();

    // Three kinds of answer: a spoken unit for a number with one, an empty text for a bare number,
    // and nothing at all when the text is not one number with an optional unit, such as a word or
    // "4/4".
    const std::pair<QString, std::optional<QString>> units[] = {
        {"+0.1 dB", QStringLiteral("dB")},
        {"\u2212"
         "18 dB",
         QStringLiteral("dB")},
        {"2.363s", QStringLiteral("seconds")},
        {"120 ms", QStringLiteral("milliseconds")},
        {"40%", QStringLiteral("percent")},
        {"1.0\u00D7", QStringLiteral("times")},
        {"7", QString()},
        {"LIN", std::nullopt},
        {"EXP +0.1", std::nullopt},
        {"AUTO", std::nullopt},
        {"4/4", std::nullopt},
        {"1/16 s", std::nullopt},
    };
    for (const auto &[text, unit] : units)
        EXPECT_EQ(accessibleUnitOf(text), unit) << text.toStdString();
}

TEST_F(AccessibilityTest, AKnobIsOneElementWithItsUnitAndReadsWordsAsText)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *gain = new M8Knob;
    gain->setLabel(QStringLiteral("gain"));
    gain->setRange(-12, 12);
    // Always shows the sign, so the knob's starting value of zero reads "+0.0 dB".
    gain->setFormat([](double v) { return QString::asprintf("%+.1f dB", v); });
    auto *curve = new M8Knob;
    curve->setLabel(QStringLiteral("curve"));
    curve->setRange(-1, 1);
    curve->setFormat([](double v) {
        // Zero is shown as a word without a number. With the knob at zero there is no unit to add
        // to its name.
        return v == 0 ? QStringLiteral("LIN")
                      : QString::asprintf(v < 0 ? "LOG %.1f" : "EXP %+.1f", v);
    });
    column->addWidget(gain);
    column->addWidget(curve);
    window.show();

    QAccessibleInterface *group = QAccessible::queryAccessibleInterface(gain);
    ASSERT_EQ(group->childCount(), 1) << "the dial alone: its hidden entry field is no element";
    QAccessibleInterface *dial = group->child(0);
    EXPECT_EQ(dial->object(), &gain->dial());
    EXPECT_EQ(group->indexOfChild(dial), 0);
    EXPECT_EQ(dial->role(), QAccessible::SpinBox) << "a reader speaks a spin box's text";
    // The unit joins the name here, while the text below still holds it as shown.
    EXPECT_EQ(dial->text(QAccessible::Name), QStringLiteral("Gain, dB"));
    ASSERT_NE(dial->textInterface(), nullptr);
    EXPECT_EQ(dial->textInterface()->text(0, dial->textInterface()->characterCount()),
              QStringLiteral("+0.0 dB"));
    ASSERT_NE(dial->valueInterface(), nullptr) << "and it moves by its number";
    // The knob around the dial answers with the same name, unit included.
    EXPECT_EQ(group->text(QAccessible::Name), dial->text(QAccessible::Name));

    QAccessibleInterface *worded = QAccessible::queryAccessibleInterface(&curve->dial());
    EXPECT_EQ(worded->role(), QAccessible::SpinBox) << "a reader speaks a spin box's text";
    // The text shown is "LIN", which has no unit, so the name is the label alone.
    EXPECT_EQ(worded->text(QAccessible::Name), QStringLiteral("Curve"));
    ASSERT_NE(worded->textInterface(), nullptr);
    EXPECT_EQ(worded->textInterface()->text(0, worded->textInterface()->characterCount()),
              QStringLiteral("LIN"));
}

TEST_F(AccessibilityTest, APlayButtonIsAToggleUnderOneNameWhateverItsTitleShows)
{
    QWidget window;
    auto *play = new M8PrimaryButton(QStringLiteral("\u25B6 Play"), {}, M8ButtonSize::md, &window);
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(play);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Play")) << "no glyph";
    // The tool tip only repeats the name, so it is left out of the description.
    play->setToolTip(QStringLiteral("Play"));
    EXPECT_EQ(element->text(QAccessible::Description), QString()) << "the name once";
    // A plain button until it is told to be a toggle.
    EXPECT_FALSE(element->state().checkable);

    int heard = 0;
    M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
        heard += type == QAccessible::StateChanged && object == play;
    });
    const auto unwatch = qScopeGuard([] { M8Accessible::setChangeWatcher({}); });
    // Becoming a toggle that is off is not told as a change; the count at the end covers only the
    // step to on.
    play->setAccessibleToggle(QStringLiteral("Play"), false);
    // The title now says "Stop". A name that followed it would sound like a different button,
    // while the fixed name with a checked state reads as the same one, switched on.
    play->setTitle(QStringLiteral("\u25A0 Stop"));
    play->setAccessibleToggle(QStringLiteral("Play"), true);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Play"));
    EXPECT_EQ(element->role(), QAccessible::CheckBox);
    EXPECT_TRUE(element->state().checkable);
    EXPECT_TRUE(element->state().checked);
    EXPECT_EQ(heard, 1) << "the one change";
    // The first action changes along with the role, from press to toggle.
    EXPECT_EQ(element->actionInterface()->actionNames().value(0),
              QAccessibleActionInterface::toggleAction());
}

TEST_F(AccessibilityTest, AKnobPastItsRangeStepsFromItsEnd)
{
    M8Knob knob;
    knob.setRange(20, 400);
    knob.setStep(0.5);
    knob.setValue(480);
    QSignalSpy proposed(&knob, &M8Knob::valueProposed);
    QAccessibleInterface *dial = QAccessible::queryAccessibleInterface(&knob.dial());
    // The owner's 480 lies past the end, so 400 is read.
    EXPECT_EQ(dial->valueInterface()->currentValue().toDouble(), 400.0);
    dial->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    ASSERT_EQ(proposed.count(), 1);
    // One step of 0.5 down from 400, the value read. Counted from the stored 480 it would be
    // 479.5, which is still outside the range.
    EXPECT_EQ(proposed.at(0).at(0).toDouble(), 399.5);
}

TEST_F(AccessibilityTest, AKnobThatReportsStepsTakesASetValueAsSteps)
{
    M8Knob knob;
    knob.setRange(0, 10);
    knob.setStep(0.5);
    knob.setValue(2);
    // In this mode the knob reports a number of steps instead of a new value, so a value set from
    // outside has to be turned into steps.
    knob.setReportsSteps(true);
    QSignalSpy stepped(&knob, &M8Knob::stepped);
    QSignalSpy proposed(&knob, &M8Knob::valueProposed);
    QAccessibleValueInterface *value =
        QAccessible::queryAccessibleInterface(&knob.dial())->valueInterface();
    ASSERT_NE(value, nullptr);
    value->setCurrentValue(3.1);
    value->setCurrentValue(0.0);
    ASSERT_EQ(stepped.count(), 2);
    // From 2 to 3.1 is 1.1, or 2.2 steps of 0.5, rounded to 2. From 2 to 0 is four steps down.
    // Both count from 2, since nobody answers the first report and the knob has not moved.
    EXPECT_EQ(stepped.at(0).at(0).toInt(), 2);
    EXPECT_EQ(stepped.at(1).at(0).toInt(), -4);
    // The two signals exclude each other; an owner listening to both would otherwise apply the
    // change twice.
    EXPECT_EQ(proposed.count(), 0);
}

// A number assistive technology sets on a stepper reaches its owner as an arrow key's change
// does: whole, within the range, not again when shown; the owner's answer is told.
TEST_F(AccessibilityTest, AStepperProposesASetNumberAsAKeyDoes)
{
    // The widest range a stepper can have. A double such as 1e300 fits into no 64-bit number, so
    // it has to be clamped before it is converted.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const struct {
        const char *name;
        qint64 lower, upper, value;
        double asked;
        // Empty when nothing may be proposed: 5.2 rounds to 5, the number already shown.
        std::optional<qint64> proposed;
    } cases[] = {
        {"rounded to a whole number", 1, 30, 5, 12.4, 12},
        {"above the range", 1, 30, 5, 99, 30},
        {"below the range", 1, 30, 5, -3, 1},
        {"the number shown", 1, 30, 5, 5.2, std::nullopt},
        {"past the largest number", kMin, kMax, 0, 1e300, kMax},
        {"past the smallest number", kMin, kMax, 0, -1e300, kMin},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto *stepper = new M8NumberStepper(&window);
        stepper->setRange(c.lower, c.upper);
        stepper->setValue(c.value);
        QSignalSpy proposed(stepper, &M8NumberStepper::valueProposed);
        // Plays the part of the owner, who takes each proposal by setting it. Without this the
        // stepper would keep its old number and tell nothing.
        QObject::connect(stepper, &M8NumberStepper::valueProposed, stepper,
                         [stepper](qint64 value) { stepper->setValue(value); });
        int told = 0;
        M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
            told += type == QAccessible::ValueChanged && object == stepper;
        });
        // Taken after the watcher is set, so that the set value and the owner's answer are both
        // watched.
        QAccessibleValueInterface *value =
            QAccessible::queryAccessibleInterface(stepper)->valueInterface();
        ASSERT_NE(value, nullptr);
        value->setCurrentValue(c.asked);
        M8Accessible::setChangeWatcher({});
        if (!c.proposed) {
            EXPECT_EQ(proposed.count(), 0);
            EXPECT_EQ(told, 0);
            continue;
        }
        ASSERT_EQ(proposed.count(), 1);
        EXPECT_EQ(proposed.at(0).at(0).toLongLong(), *c.proposed);
        EXPECT_EQ(stepper->value(), *c.proposed);
        // One event for the whole round trip from the set number to the owner's answer.
        EXPECT_EQ(told, 1);
    }
}

// A new choice in a row of radio buttons is told as Qt's radio groups tell theirs: the checked
// state of the option left and of the option chosen, each read as it now is; by the keys, then
// the focus on the chosen one. A choice made by the owner takes no focus. Every option reads
// focusable, and the chosen one focused while the row has the focus.
TEST_F(AccessibilityTest, ARowOfRadioButtonsTellsANewChoice)
{
    struct Row {
        const char *kind;
        // Makes the row without a parent; the test lays it out in its own window.
        std::function<QWidget *()> make;
        // The test presses the right arrow once, so another option must follow this one: 2 of 5
        // swatches, 1 of 3 segments.
        int selected;                                  // the option checked once made
        std::function<void(QWidget &row)> selectFirst; // as the owner shows a stored choice
    };
    const Row rows[] = {
        {"accent swatches", [] { return new M8SwatchPicker(M8Theme::Accent::amber); }, 2,
         [](QWidget &row) {
             static_cast<M8SwatchPicker &>(row).setSelection(M8Theme::kAccents.front());
         }},
        {"segmented control",
         [] {
             auto *segmented = new M8Segmented;
             segmented->setOptions({{QStringLiteral("system"), QStringLiteral("System"), {}, false},
                                    {QStringLiteral("light"), QStringLiteral("Light"), {}, false},
                                    {QStringLiteral("dark"), QStringLiteral("Dark"), {}, false}});
             segmented->setSelection(QStringLiteral("light"));
             return segmented;
         },
         1,
         [](QWidget &row) {
             static_cast<M8Segmented &>(row).setSelection(QStringLiteral("system"));
         }},
    };
    for (const Row &c : rows) {
        SCOPED_TRACE(c.kind);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        QWidget *row = c.make();
        column->addWidget(row);
        window.show();
        // The focus states need an active window; the wait below makes sure that it is one before
        // the focus is set.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kEventWaitMs));
        row->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(row->hasFocus());
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(row);
        // Reads the states anew at each call. The watcher uses it too, to record what a reader
        // would find at the moment of each event.
        const auto checked = [element] {
            QList<int> options;
            for (int i = 0; i < element->childCount(); ++i) {
                if (element->child(i)->state().checked)
                    options << i;
            }
            return options;
        };
        ASSERT_EQ(checked(), QList<int>{c.selected});
        // The option a reader finds focused: the chosen one, while the row has the focus.
        const auto focused = [element] {
            QList<int> options;
            for (int i = 0; i < element->childCount(); ++i) {
                // Checked for every option at each call, so being focusable does not depend on
                // which one is chosen or on the row having the focus.
                EXPECT_TRUE(element->child(i)->state().focusable) << "option " << i;
                if (element->child(i)->state().focused)
                    options << i;
            }
            return options;
        };
        EXPECT_EQ(focused(), QList<int>{c.selected});
        EXPECT_FALSE(element->state().focused) << "the row reads focused beside its option";
        // Each option says its name once: a help that only repeats it is no description.
        for (int i = 0; i < element->childCount(); ++i)
            EXPECT_EQ(element->child(i)->text(QAccessible::Description), QString()) << i;

        QList<std::pair<QAccessible::Event, QList<int>>> told;
        M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
            if (object == row)
                told.append({type, checked()});
        });
        QTest::keyClick(row, Qt::Key_Right);
        const QList<int> chosen{c.selected + 1};
        // At both state events the new option alone is checked: the choice is stored before
        // anything is told, and the option left already reads unchecked. The focus comes last.
        EXPECT_EQ(told, (QList<std::pair<QAccessible::Event, QList<int>>>{
                            {QAccessible::StateChanged, chosen},
                            {QAccessible::StateChanged, chosen},
                            {QAccessible::Focus, chosen}}));
        EXPECT_EQ(focused(), chosen);

        told.clear();
        c.selectFirst(*row);
        M8Accessible::setChangeWatcher({});
        // The two state events come as before but no focus event, although the row still has the
        // keyboard focus.
        EXPECT_EQ(told, (QList<std::pair<QAccessible::Event, QList<int>>>{
                            {QAccessible::StateChanged, {0}}, {QAccessible::StateChanged, {0}}}));
        // Without the focus on the row, no option may read focused, though one is still checked.
        row->clearFocus();
        EXPECT_EQ(focused(), QList<int>());
    }
}

TEST_F(AccessibilityTest, AnOpenDropdownListIsItsChildWithItsEntries)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    // The 2 after the options is the id of "4/4", the second entry, which is why index 1 is the
    // selected one below.
    auto *dropdown = new M8Dropdown(
        {{1, QStringLiteral("3/4")}, {2, QStringLiteral("4/4")}, {3, QStringLiteral("6/8")}}, 2,
        QStringLiteral("Time signature"));
    column->addWidget(dropdown);
    window.show();
    QSignalSpy picked(dropdown, &M8Dropdown::selectionPicked);

    QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(dropdown);
    // The button inside, which takes the focus, is in its place: a reader passes by no element
    // whose index in its parent is unknown.
    ASSERT_EQ(combo->childCount(), 1);
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(dropdown->field());
    // The three links are checked together: down by index, up by parent, and back to the index.
    EXPECT_EQ(combo->child(0), field);
    EXPECT_EQ(field->parent(), combo);
    EXPECT_EQ(combo->indexOfChild(field), 0);
    EXPECT_TRUE(field->state().focusable);
    EXPECT_FALSE(combo->state().focusable) << "one element takes the focus";
    EXPECT_TRUE(combo->state().collapsed);
    combo->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(dropdown->isOpen());
    // The popover may show a little after the dropdown counts as open; the list is read once it is
    // visible.
    ASSERT_TRUE(test::waitUntil([&] { return dropdown->popover()->isVisible(); }));
    EXPECT_TRUE(combo->state().expanded);

    // While open, the list stands as a second child after the button, so the button keeps its
    // index.
    ASSERT_EQ(combo->childCount(), 2);
    QAccessibleInterface *list = combo->child(1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->object(), dropdown->list());
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->parent(), combo);
    EXPECT_EQ(combo->indexOfChild(list), 1);
    ASSERT_EQ(list->childCount(), 3);
    QStringList entries;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface *entry = list->child(i);
        EXPECT_EQ(entry->role(), QAccessible::ListItem);
        EXPECT_EQ(entry->parent(), list);
        EXPECT_EQ(bool(entry->state().selected), i == 1);
        // An entry lies within the rectangle of its list, so a reader that looks up an element by
        // its place on the screen can go from one to the other.
        EXPECT_TRUE(list->rect().contains(entry->rect()));
        entries << entry->text(QAccessible::Name);
    }
    EXPECT_EQ(entries, QStringList({"3/4", "4/4", "6/8"}));

    list->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(picked.count(), 1);
    // The signal carries the id of the third option, not its index.
    EXPECT_EQ(picked.at(0).at(0).toInt(), 3);
    EXPECT_FALSE(dropdown->isOpen());
    // The list leaves the children as soon as it closes, and the value is already the new choice.
    EXPECT_EQ(combo->childCount(), 1);
    EXPECT_EQ(combo->text(QAccessible::Value), "6/8");
}

// Every list of options the app draws: on opening and on each arrow, the highlighted row is the
// focused child, told as the focus moving to it, named by its label; the list is named; a closed
// dropdown's button reads its label, then its value.
TEST_F(AccessibilityTest, AnOpenListsArrowsMoveTheFocusedRowAndTellIt)
{
    struct List {
        const char *kind;
        // Opens the list in `window`; returns it once shown.
        std::function<M8DropdownList *(QWidget &window)> open;
        QString name;
        // Follows from the chosen id: id 1 is row 0 and id 2 is row 1.
        int first; // the row focused once open
    };
    const M8MenuOptions options{
        {1, QStringLiteral("3/4")}, {2, QStringLiteral("4/4")}, {3, QStringLiteral("6/8")}};
    const List lists[] = {
        {"a dropdown's list",
         [&options](QWidget &window) {
             auto *dropdown = new M8Dropdown(options, 1, QStringLiteral("Time signature"));
             window.layout()->addWidget(dropdown);
             // The button's name joins the label and the value. It is read again after the label
             // changes, so it must not be fixed when the dropdown is made.
             EXPECT_EQ(
                 QAccessible::queryAccessibleInterface(dropdown->field())->text(QAccessible::Name),
                 "Time signature, 3/4");
             dropdown->setAccessibilityLabel(QStringLiteral("Signature"));
             EXPECT_EQ(
                 QAccessible::queryAccessibleInterface(dropdown->field())->text(QAccessible::Name),
                 "Signature, 3/4");
             dropdown->toggleOpen();
             return dropdown->list();
         },
         "Signature", 0},
        {"a list in a titled popover",
         [&options](QWidget &window) {
             auto *list = new M8DropdownList(options, 2, 120);
             // This list has no dropdown around it to give it a name, so one is set by hand; the
             // popover's title is not used for it.
             list->setAccessibleName(QStringLiteral("Sets"));
             auto *popover = new M8Popover(list, &window, QStringLiteral("ADD TO SET"));
             popover->showBelow(&window);
             return list;
         },
         "Sets", 1},
    };
    for (const List &c : lists) {
        SCOPED_TRACE(c.kind);
        QWidget window;
        // Owned by the window and reached through layout(), as the dropdown's row does.
        new QVBoxLayout(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kEventWaitMs));

        // Null until the list is open; the lambda below then finds no rows instead of reading
        // through a null pointer.
        QAccessibleInterface *element = nullptr;
        QList<QList<int>> told; // the focused rows at each focus told on the list
        // Follows the list's life, so the watcher does not compare with a widget that is gone.
        QPointer<M8DropdownList> list;
        const auto focused = [&element] {
            QList<int> rows;
            for (int i = 0; element && i < element->childCount(); ++i) {
                if (element->child(i)->state().focused)
                    rows << i;
            }
            return rows;
        };
        M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
            if (type == QAccessible::Focus && list && object == list)
                told.append(focused());
        });
        // Declared after the variables that the watcher captures, so it runs before they are
        // destroyed, also when an assertion leaves the loop early.
        const auto cleanup = qScopeGuard([] { M8Accessible::setChangeWatcher({}); });
        list = c.open(window);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return list->hasFocus(); }));
        element = QAccessible::queryAccessibleInterface(list);
        EXPECT_EQ(element->role(), QAccessible::List);
        EXPECT_EQ(element->text(QAccessible::Name), c.name);
        ASSERT_TRUE(test::waitUntil([&] { return !told.isEmpty(); }))
            << "the row focused on opening is told";
        // Exactly one event, and by then the right row already reads focused.
        EXPECT_EQ(told, QList<QList<int>>{{c.first}});
        // Both ways of finding the focused row must agree: the states of the rows and the list's
        // own answer.
        EXPECT_EQ(element->focusChild(), element->child(c.first));

        told.clear();
        QTest::keyClick(list, Qt::Key_Down);
        // One key, one event, and the new row is read as focused while the event is told.
        EXPECT_EQ(told, QList<QList<int>>{{c.first + 1}});
        EXPECT_EQ(focused(), QList<int>{c.first + 1});
        EXPECT_EQ(element->focusChild(), element->child(c.first + 1));
        EXPECT_EQ(element->child(c.first + 1)->text(QAccessible::Name),
                  options.at(c.first + 1).label);
        EXPECT_TRUE(element->child(c.first + 1)->state().focusable);

        told.clear();
        QTest::keyClick(list, Qt::Key_Up);
        EXPECT_EQ(told, QList<QList<int>>{{c.first}});
        // At the end a further arrow moves nothing and tells nothing.
        told.clear();
        for (int i = 0; i <= c.first; ++i)
            QTest::keyClick(list, Qt::Key_Up);
        // One press more than there are rows above. Starting at row 1, two presses give one event;
        // starting at row 0, a single press gives none.
        EXPECT_EQ(told.size(), c.first);
        EXPECT_EQ(focused(), QList<int>{0});
    }
}

TEST_F(AccessibilityTest, ANewStatusIsToldOnceAndTheClockNever)
{
    QList<std::pair<QAccessible::Event, QObject *>> changes;
    M8Accessible::setChangeWatcher([&changes](QAccessible::Event type, QObject *object) {
        changes.append({type, object});
    });
    // Counts name changes of one object only, since the watcher hears the events of the whole
    // window.
    const auto told = [&changes](QObject *object) {
        return changes.count({QAccessible::NameChanged, object});
    };

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    LineText *status = lineText(QStringLiteral("READING CARD"));
    LineText *elapsed = lineText(QStringLiteral("0:00"));
    // Marks the line as one that changes by itself. It stands beside a plain line, so the two can
    // be compared under the same watcher.
    elapsed->setTicks(true);
    column->addWidget(status);
    column->addWidget(elapsed);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kEventWaitMs));

    status->setText(QStringLiteral("BACKING UP"));
    // The same text once more, which must not be told again.
    status->setText(QStringLiteral("BACKING UP"));
    for (const char *tick : {"0:01", "0:02", "0:03"})
        elapsed->setText(QString::fromLatin1(tick));
    // Both counts are taken after the watcher is off, so nothing else can add to them.
    M8Accessible::setChangeWatcher({});
    EXPECT_EQ(told(status), 1);
    EXPECT_EQ(told(elapsed), 0);
    // A reader asking for the clock still hears the time shown.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(elapsed)->text(QAccessible::Name), "0:03");
}

// A heading's name that says more than it shows: a new one is not told while the heading has
// the focus (a reader fails on a change of the element it speaks), though a reader asking hears
// it, and it is told once the focus has gone; a new text under the name tells nothing.
TEST_F(AccessibilityTest, AFocusedHeadingsNewNameIsToldOnceTheFocusHasGone)
{
    QList<std::pair<QAccessible::Event, QObject *>> changes;
    M8Accessible::setChangeWatcher([&changes](QAccessible::Event type, QObject *object) {
        changes.append({type, object});
    });
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    LineText *heading = lineText(QStringLiteral("M8"));
    // Makes the line of text reachable by the Tab key; the test needs it to take the focus.
    heading->setTabStop(true);
    auto *other = new QPushButton(QStringLiteral("Other"));
    column->addWidget(heading);
    column->addWidget(other);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kEventWaitMs));
    // The name a reader gets when it asks. It is kept apart from accessibleName(), the widget's
    // own property, because the two differ while a new name waits.
    const auto name = [heading] {
        return QAccessible::queryAccessibleInterface(heading)->text(QAccessible::Name);
    };

    other->setFocus(Qt::TabFocusReason);
    // The focus is elsewhere, so the name takes effect at once.
    setAccessibleNameOutsideFocus(*heading, QStringLiteral("M8, CHECKING."));
    EXPECT_EQ(heading->accessibleName(), "M8, CHECKING.");
    heading->setFocus(Qt::TabFocusReason);
    // A name made at run time: only the waiting one holds it.
    setAccessibleNameOutsideFocus(*heading, QStringLiteral("M8, ") + QString::number(1) +
                                                QStringLiteral(" CHANGE."));
    // Changes the text shown while a name of its own is set, so the name stays the same for a
    // reader.
    heading->setText(QStringLiteral("Live"));
    EXPECT_EQ(name(), "M8, 1 CHANGE.");
    // The widget's own name, which Qt tells as it changes, stays.
    EXPECT_EQ(heading->accessibleName(), "M8, CHECKING.");
    M8Accessible::setChangeWatcher({});
    // Covers the time since the heading took the focus, and the first name too: that one was set
    // away from the focus, yet no name change was told through the watcher.
    EXPECT_EQ(changes.count({QAccessible::NameChanged, heading}), 0);

    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(heading->accessibleName(), "M8, CHECKING.")
        << "not before the reader heard where the focus went";
    // The waiting name is applied from the event loop after the focus has left, so the test has to
    // let events run.
    ASSERT_TRUE(test::waitUntil([&] { return heading->accessibleName() == "M8, 1 CHANGE."; }));
    // Back on it and away again, nothing waits: the name stays.
    heading->setFocus(Qt::TabFocusReason);
    other->setFocus(Qt::TabFocusReason);
    // Gives a name that might still be waiting the chance to be applied, so the checks below would
    // notice it.
    QCoreApplication::processEvents();
    EXPECT_EQ(name(), "M8, 1 CHANGE.");
    EXPECT_EQ(heading->accessibleName(), "M8, 1 CHANGE.");
}
} // namespace
} // namespace quillo::accessibility
