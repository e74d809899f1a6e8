/*
 * Tests the floating MIDI panel and the monitor view. MIDIWindow::show calls a factory with a
 * MIDIMonitor and puts the returned content in a panel. While the panel is open the monitor holds
 * one subscription on the hub, and closing must release panel, monitor and subscription together,
 * whichever way it happens. Keys pressed in the panel are offered to the editor through two
 * callbacks, and the panel's frame is kept in the settings between openings. A fake input and a
 * manual clock replace devices and timers, so the tests control when messages and updates occur.
 */
#include "midi/ui/MIDIWindow.h"

#include "design/M8MIDILearnControls.h"
#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"
#include "midi/MIDIEditorRouter.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIMappingStore.h"
#include "midi/MIDIMonitor.h"
#include "support/FakeMIDIInput.h"
#include "support/ManualMIDISchedule.h"
#include "support/TestTree.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

class MIDIWindowTest : public ::testing::Test
{
protected:
    // Member order is construction order: the hub needs the inputs, the store needs the settings,
    // and the router and window need both hub and store. Destruction runs backwards, so the window
    // goes before the hub and store it uses.
    test::TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat};
    test::FakeMIDIInputs inputs;
    MIDIHub hub{inputs.factory()};
    MIDIMappingStore store{defaults};
    MIDIEditorRouter router{store, hub};
    MIDIWindow window{hub, store, defaults};
    QWidget editor;
    // Set when the window calls the factory in open(). After a close it may point at a deleted
    // widget, so a test must open again before reading it.
    MIDIWindowContent *content = nullptr;

    void open()
    {
        window.show(&editor, [this](MIDIMonitor &monitor) {
            content = new MIDIWindowContent(store, hub, monitor, router, {});
            return content;
        });
    }
    // Lets the panels closed so far go.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Checks all that an opening acquires. With no subscriber left the hub must also stop
    // listening, so a closed window does not keep the MIDI inputs in use.
    void expectClosed()
    {
        EXPECT_FALSE(window.isOpen());
        EXPECT_EQ(window.panel(), nullptr);
        EXPECT_EQ(window.monitor(), nullptr);
        EXPECT_EQ(hub.subscriberCount(), 0);
        EXPECT_FALSE(hub.isListening());
    }
};

TEST_F(MIDIWindowTest, OpeningTwiceKeepsOnePanelAndOneSubscription)
{
    open();
    QWidget *panel = window.panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(window.isOpen());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("MIDI"));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(panel->minimumSize(), QSize(400, 360));
    EXPECT_EQ(panel->size(), QSize(460, 560));
    EXPECT_EQ(hub.subscriberCount(), 1);
    // A second open must reuse what is there: the same panel pointer, and still one subscriber
    // instead of two.
    open();
    EXPECT_EQ(window.panel(), panel);
    EXPECT_EQ(hub.subscriberCount(), 1);

    // The editor window goes away with the panel open.
    delete panel;
    // The panel was deleted directly and not through window.close(), so the window has to notice
    // it and read as closed instead of keeping a dangling pointer.
    expectClosed();
}

TEST_F(MIDIWindowTest, EveryCloseUnsubscribesAndTheNextOpeningSubscribesAfresh)
{
    // No onEditorKey is set in this test, so Escape and Ctrl+W have just the window's own handling
    // to go through.
    const std::function<void(MIDIWindow &)> closes[] = {
        [](MIDIWindow &w) { QTest::keyClick(w.panel(), Qt::Key_Escape); },
        [](MIDIWindow &w) { QTest::keyClick(w.panel(), Qt::Key_W, Qt::ControlModifier); },
        [](MIDIWindow &w) { w.panel()->close(); }, // the frame's close button
        [](MIDIWindow &w) { w.close(); },          // the host
    };
    int index = 0;
    for (const auto &close : closes) {
        SCOPED_TRACE(index++);
        open();
        const MIDIMonitor *monitor = window.monitor();
        ASSERT_TRUE(monitor);
        // Holding a token is how the monitor shows that it is subscribed; it is checked on each
        // pass because every opening must subscribe anew.
        EXPECT_TRUE(monitor->token());
        close(window);
        expectClosed();
        // Runs the pending deferred deletions now, so the next pass does not start with the old
        // panel still alive.
        settle();
    }
}

TEST_F(MIDIWindowTest, KeysGoToTheEditorUnlessAFieldIsTyping)
{
    QList<QKeyCombination> keys;
    QList<const QWidget *> receivers;
    // Returning true means that the editor took the key. X is the one key declined here, which the
    // button case below relies on.
    window.onEditorKey = [&](const QWidget &receiver, QKeyEvent &event) {
        keys.append(event.keyCombination());
        receivers.append(&receiver);
        return event.key() != Qt::Key_X;
    };
    open();
    QWidget *panel = window.panel();
    // Escape with Shift is an ordinary key for the editor: it is passed on and the window stays
    // open, unlike plain Escape.
    QTest::keyClick(panel, Qt::Key_Escape, Qt::ShiftModifier);
    QTest::keyClick(panel, Qt::Key_Space);
    EXPECT_EQ(keys, (QList<QKeyCombination>{QKeyCombination(Qt::ShiftModifier, Qt::Key_Escape),
                                            QKeyCombination(Qt::Key_Space)}));
    EXPECT_TRUE(window.isOpen());

    // In a field of the panel the keys stay the field's, Esc included.
    auto *field = new QLineEdit(panel);
    panel->activateWindow();
    field->setFocus();
    // Whether the field gets the focus depends on the platform activating the window, so these
    // checks are skipped where it does not.
    if (QApplication::focusWidget() == field) {
        QTest::keyClick(field, Qt::Key_A);
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(field->text(), QStringLiteral("a"));
        // Still the two keys from before the field was used, Shift+Escape and Space.
        EXPECT_EQ(keys.size(), 2);
        EXPECT_TRUE(window.isOpen());
    }

    // A key of another window is never touched.
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_EQ(keys.size(), 2);
    EXPECT_TRUE(window.isOpen());

    // A key a focused button passes on reaches the editor at the button, then at each widget
    // above it up to the panel; Esc there closes the panel.
    auto *button = new QPushButton(QStringLiteral("Button"), content);
    button->show();
    QApplication::setActiveWindow(panel);
    button->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), button);
    // Drops the receivers of the earlier keys, so first() and last() below describe the X alone.
    receivers.clear();
    QTest::keyClick(button, Qt::Key_X);
    // X is declined at each stop and so climbs the parents: the button, the content it sits in and
    // the panel make at least three receivers.
    ASSERT_GT(receivers.size(), 2);
    EXPECT_EQ(receivers.first(), button);
    EXPECT_EQ(receivers.last(), panel);
    // The callback would take plain Escape, as it returns true for everything but X, yet the panel
    // still closes.
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_FALSE(window.isOpen());
}

// A shortcut of the panel (the menu's, lent to it) with a key the editor takes: the editor gets
// the key and the shortcut stays quiet; a key the editor leaves runs the shortcut.
TEST_F(MIDIWindowTest, KeysTheEditorTakesWinOverThePanelsShortcuts)
{
    QList<QKeyCombination> keys;
    window.onEditorKey = [&](const QWidget &, QKeyEvent &event) {
        keys.append(event.keyCombination());
        return true;
    };
    // Claims Ctrl+Alt+0 by its key alone, whereas onEditorKey takes whatever reaches it. The two
    // shortcuts below thus differ in this answer and nothing else.
    window.editorWantsKey = [](const QKeyEvent &event) { return event.key() == Qt::Key_0; };
    open();
    QWidget *panel = window.panel();
    QApplication::setActiveWindow(panel);
    // The shortcuts belong to the panel, so it has to be the active window before their keys are
    // sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    int triggered = 0;
    for (const Qt::Key key : {Qt::Key_0, Qt::Key_9}) {
        auto *shortcut = new QAction(panel);
        shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | key));
        QObject::connect(shortcut, &QAction::triggered, [&triggered] { ++triggered; });
        panel->addAction(shortcut);
    }
    QTest::keyClick(panel, Qt::Key_0, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(triggered, 0);
    EXPECT_EQ(keys, (QList<QKeyCombination>{
                        QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_0)}));
    QTest::keyClick(panel, Qt::Key_9, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(triggered, 1);
    // The count stays at one: Ctrl+Alt+9 went to the shortcut and was not given to the editor as
    // well.
    EXPECT_EQ(keys.size(), 1);
}

TEST_F(MIDIWindowTest, HiddenWhileTheApplicationIsInactive)
{
    open();
    QWidget *panel = window.panel();
    // The state signal is emitted by hand, which lets the test switch the application away and
    // back without another program.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(panel->isVisible());
    // Hidden is not closed: the window still counts as open and keeps its subscription, so
    // messages are followed while the application is away.
    EXPECT_TRUE(window.isOpen());
    EXPECT_EQ(hub.subscriberCount(), 1);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(panel->isVisible());

    // Closed while away: it stays closed when the application returns.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    // Closing a hidden panel must also cancel its return, or the next activation would bring back
    // a window the user had closed.
    window.close();
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    expectClosed();
}

TEST_F(MIDIWindowTest, PlacedBesideTheEditorUnlessAFrameWasSaved)
{
    editor.setGeometry(100, 50, 1000, 800);
    open();
    // The panel sits inside the editor's right edge: 100 + 1000 - 460 (its width) - 24 = 616, and
    // 50 + 80 = 130 from the top.
    EXPECT_EQ(window.panel()->frameGeometry().topLeft(), QPoint(616, 130));
    window.panel()->setGeometry(300, 200, 500, 420);
    window.close();
    // Closing is what writes the frame; no other save is asked for here.
    EXPECT_TRUE(defaults.contains(MIDIWindow::kFrameKey));
    settle();

    open();
    // Both position and size come back from the settings, so the default place beside the editor
    // is not used again.
    EXPECT_EQ(window.panel()->geometry(), QRect(300, 200, 500, 420));
}

TEST_F(MIDIWindowTest, DeviceLineNamesTheSourcesAndCountsTheMappings)
{
    open();
    EXPECT_EQ(content->deviceText(), QStringLiteral("NO MIDI DEVICE CONNECTED"));
    EXPECT_TRUE(content->devicesDimmed());
    EXPECT_EQ(content->mappingsTitle(), QStringLiteral("Mappings · 0"));
    window.close();
    settle();

    // The names change while the window is closed and the hub is not listening, so the next
    // opening has to read the device list afresh.
    inputs.names = {QStringLiteral("Launch Control XL"), QStringLiteral("nanoKONTROL2")};
    // Learning adds one binding to the store, which takes the title from "Mappings · 0" to
    // "Mappings · 1".
    store.learn({0, MIDISource::Kind::cc, 20}, QStringLiteral("fx.1.in"),
                MIDIBinding::ToggleMode::absolute);
    open();
    // open() has replaced content, so these lines read the new panel; several sources are joined
    // with a comma.
    EXPECT_EQ(content->deviceText(), QStringLiteral("Launch Control XL, nanoKONTROL2"));
    EXPECT_FALSE(content->devicesDimmed());
    EXPECT_EQ(content->mappingsTitle(), QStringLiteral("Mappings · 1"));
}

// The monitor view: its header's light follows the monitor, the rows show the newest first
// with the catalogue's names, "Clear" empties them.
TEST(MIDIMonitorViewTest, TheLightAndTheRowsFollowTheMonitor)
{
    test::TestTree tree;
    QSettings defaults(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
    test::FakeMIDIInputs inputs;
    inputs.names = {QStringLiteral("Knobs")};
    MIDIHub hub(inputs.factory());
    MIDIMappingStore store(defaults);
    MIDIBinding ratio;
    ratio.source = {0, MIDISource::Kind::cc, 74};
    ratio.controlID = QStringLiteral("output.compRatio");
    store.setBindings({ratio});
    MIDIMonitor monitor(hub, store);
    test::ManualMIDISchedule clock;
    // The manual schedule is set before start(), so the monitor's delays pass when the test calls
    // advance and not with real time.
    monitor.setSchedule(clock.schedule());
    monitor.start();
    MIDIMonitorView view(monitor, QStringLiteral("Last message"), 3);
    view.show();
    // Taken while just the prompt shows, to compare with the size once messages fill the rows.
    const QSize size = view.sizeHint();
    // What a screen reader reads of the rows: the empty ones are no labels.
    const auto readRows = [&view] {
        QStringList read;
        for (LineText *line : view.findChildren<LineText *>()) {
            QAccessibleInterface *row = QAccessible::queryAccessibleInterface(line);
            // Rows reported as invisible are skipped, so the list holds what a screen reader would
            // announce and not every label in the view.
            if (!row->state().invisible)
                read << row->text(QAccessible::Name);
        }
        return read;
    };
    EXPECT_FALSE(view.activityLED()->isLit());
    EXPECT_EQ(view.rowText(0), QStringLiteral("MOVE A CONTROL ON A MIDI DEVICE"));
    EXPECT_EQ(readRows(), QStringList{QStringLiteral("MOVE A CONTROL ON A MIDI DEVICE")});
    EXPECT_FALSE(view.clearButton()->isEnabled());

    // CC 7 has no binding and CC 74 is bound to the compressor ratio, so the rows show one message
    // without a control name and one with it.
    monitor.receive({{0xB0, 7, 1}, 1});
    monitor.receive({{0xB0, 74, 3}, 1});
    // Messages reach the view after kFrameSeconds, so nothing is checked until the clock has moved
    // that far.
    clock.advance(MIDIMonitor::kFrameSeconds);
    EXPECT_TRUE(view.activityLED()->isLit());
    // The newer message, CC 74, is in row 0 and ends with the control's name. CC 7 has moved down
    // to row 1, which begins with the device.
    EXPECT_TRUE(view.rowText(0).endsWith(QStringLiteral("COMP RATIO")))
        << view.rowText(0).toStdString();
    EXPECT_TRUE(view.rowText(1).startsWith(QStringLiteral("Knobs")))
        << view.rowText(1).toStdString();
    // The unused third row holds a single space. It takes up room on screen but is left out of the
    // two rows read aloud.
    EXPECT_EQ(view.rowText(2), QStringLiteral(" "));
    EXPECT_EQ(readRows().size(), 2);
    EXPECT_EQ(view.sizeHint(), size) << "an empty row keeps its place";
    clock.advance(MIDIMonitor::kLightSeconds);
    // No message came in during kLightSeconds, so the light goes out while the rows stay until
    // they are cleared.
    EXPECT_FALSE(view.activityLED()->isLit());

    ASSERT_TRUE(view.clearButton()->isEnabled());
    // Emitting clicked runs the connected handler directly, without a mouse event. The prompt then
    // returns to row 0 as before the first message.
    Q_EMIT view.clearButton()->clicked();
    EXPECT_EQ(view.rowText(0), QStringLiteral("MOVE A CONTROL ON A MIDI DEVICE"));
    monitor.stop();
}

} // namespace
} // namespace quillo
