#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/windows/MainWindowPresenter.h"
#include "remote/ui/M8Monitor.h"
#include "remote/ui/M8MonitorKey.h"
#include "remote/ui/M8MonitorKnob.h"
#include "remote/ui/M8MonitorPowerKey.h"
#include "remote/ui/M8ScreenLayerView.h"
#include "remote/ui/RemoteControls.h"
#include "remote/ui/RemoteGlass.h"
#include "remote/ui/RemoteView.h"
#include "support/ScreenOrder.h"
#include "support/UdevTestbed.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include "../remote/M8RemoteFixture.h"
#include "ShellServices.h"
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace quillo {
namespace {

using Kind = M8RemoteState::Kind;
using test::FakeM8;
using test::waitUntil;
using namespace std::chrono_literals;

const QByteArray kReleaseAll("C\x00K\xFF", 4);
const QByteArray kGoodbye("C\x00K\xFF"
                          "D",
                          5);

// X key codes.
constexpr quint32 kXEscape = 9;
constexpr quint32 kX1 = 10;
constexpr quint32 kXZ = 52;
constexpr quint32 kXUp = 111;

// The real main window on the REMOTE tab over a shell the subclass makes; the tab's view and
// model, and a tear-down that waits for every serial port's thread.
class RemoteWindowTest : public ::testing::Test
{
protected:
    void showWindow()
    {
        shell->settings.setMainTab(MainTab::remote);
        MainWindowPresenter::setMainWindow(nullptr);
        window = std::make_unique<MainWindow>(*shell->services);
        window->resize(1100, 760);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_NE(view(), nullptr);
    }

    void TearDown() override
    {
        window.reset();
        MainWindowPresenter::setMainWindow(nullptr);
        shell.reset();
        // A port's thread object goes on this loop once the thread has ended.
        EXPECT_TRUE(waitUntil([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return M8SerialPort::threadObjects() == 0;
        })) << "a serial port's thread outlived the test";
    }

    RemoteView *view() const
    {
        return qobject_cast<RemoteView *>(window->contentView()->currentScreen());
    }
    M8RemoteViewModel &remote() const { return *shell->remote; }

    std::unique_ptr<test::ShellServices> shell;
    std::unique_ptr<MainWindow> window;
};

// The real main window on its REMOTE tab over the shell's objects, with a remote model whose
// device watcher the test sets by hand and whose timers run on the shell's manual clock; the
// ports are real (fake M8s on pseudo-terminals).
class RemoteTabTest : public RemoteWindowTest
{
protected:
    void SetUp() override
    {
        shell = std::make_unique<test::ShellServices>(
            nullptr, FirmwareSideOptions{},
            [this](test::ShellServices &s) {
                M8RemoteViewModel::Options options = test::withManualDevices({}, s.clock, watcher);
                options.clock = &s.clock;
                return std::make_unique<M8RemoteViewModel>(*s.cards, s.settings,
                                                           std::move(options));
            },
            &cardClock);
        shell->settings.setIdentifyM8OnConnect(false);
        ASSERT_NO_FATAL_FAILURE(showWindow());
        view()->monitor().setClock(&shell->clock);
    }

    Kind kind() const { return remote().state().kind; }
    void advance(double seconds)
    {
        shell->clock.advance(
            std::chrono::round<Clock::Duration>(std::chrono::duration<double>(seconds)));
    }
    void activateMainWindow()
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void clickPowerKey()
    {
        M8MonitorPowerCap &cap = view()->controls().powerKey().cap();
        QTest::mouseClick(&cap, Qt::LeftButton, {}, cap.rect().center());
    }
    QString glassTitle() const { return view()->glass().overlay().title().text(); }
    QString glassDetail() const { return view()->glass().overlay().detail().text(); }

    // True when the fake has received exactly `bytes` after its first `before` bytes: once the
    // events posted so far have run, a marker goes out behind whatever they sent through the
    // same port, and what came before the marker is compared. Markers are left out.
    bool receivedSince(FakeM8 &fake, qsizetype before, const QByteArray &bytes)
    {
        QCoreApplication::processEvents();
        const std::shared_ptr<M8RemoteLink> &link = remote().link();
        if (!link)
            return false;
        link->port().send(kMarker);
        ++markers;
        if (!waitUntil([&] { return fake.received().count(kMarker) == markers; }))
            return false;
        return fake.received().mid(before).replace(kMarker, QByteArray()) == bytes;
    }

    // Bytes no command of the M8 begins with, none of its ends the start of another.
    inline static const QByteArray kMarker{"\xFE\xFD\xFC\xFB", 4};
    qsizetype markers = 0;

    test::ManualDeviceWatcher *watcher = nullptr;
    ManualClock cardClock; // the card registry's: its eject retries
};

// A key pressed and released in `window` as the window system delivers it: the shortcut check
// carrying the X key code to the focus widget; unless that took the key, the application's
// shortcuts; unless one of them ran, the press. Then the release.
void pressKey(QWidget &window, quint32 xkbCode, Qt::Key key,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QKeyEvent check(QEvent::ShortcutOverride, key, modifiers, xkbCode, 0, 0);
    QSpontaneKeyEvent::setSpontaneous(&check);
    check.ignore();
    QApplication::instance()->notify(target, &check);
    if (!check.isAccepted() && qt_sendShortcutOverrideEvent(target, 0, key, modifiers, {}))
        return;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, xkbCode, 0, 0);
    QSpontaneKeyEvent::setSpontaneous(&press);
    QApplication::instance()->notify(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, xkbCode, 0, 0);
    QSpontaneKeyEvent::setSpontaneous(&release);
    QApplication::instance()->notify(
        QApplication::focusWidget() ? QApplication::focusWidget() : &window, &release);
}

// Holds the M8's up key down in the focus widget, as pressKey delivers it, until the fake has it.
void holdUp(FakeM8 &fake)
{
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    const qsizetype before = fake.received().size();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, kXUp, 0, 0);
    QSpontaneKeyEvent::setSpontaneous(&press);
    QApplication::instance()->notify(target, &press);
    ASSERT_TRUE(waitUntil([&] { return fake.received().size() >= before + 2; }));
}

TEST_F(RemoteTabTest, ThePowerKeyConnectsAndTheKeysPlayTheM8OnlyWhileTheyMay)
{
    FakeM8 fake;
    // An app shortcut on plain keys the M8 uses too.
    QAction shortcut(window.get());
    shortcut.setShortcuts(
        {QKeySequence(Qt::Key_Up), QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Z)});
    window->addAction(&shortcut);
    int shortcuts = 0;
    QObject::connect(&shortcut, &QAction::triggered, [&shortcuts] { ++shortcuts; });
    pressKey(*window, kXUp, Qt::Key_Up);
    ASSERT_EQ(shortcuts, 1) << "no M8 yet: the key is the app's";

    watcher->change(test::serialMode(fake.path(), 0x100));
    M8MonitorPowerKey &power = view()->controls().powerKey();
    EXPECT_EQ(power.legend(), "CONNECT");
    EXPECT_EQ(glassTitle(), "M8 READY");
    EXPECT_TRUE(glassDetail().startsWith("PRESS CONNECT · ")) << glassDetail().toStdString();
    clickPowerKey();
    EXPECT_EQ(kind(), Kind::connecting);
    EXPECT_EQ(power.legend(), "CANCEL");
    EXPECT_EQ(glassTitle(), "CONNECTING…");
    ASSERT_TRUE(waitUntil([&] { return kind() == Kind::live; }));
    EXPECT_EQ(power.legend(), "DISCONNECT");
    EXPECT_EQ(power.cap().led(), M8MonitorLED::on);
    EXPECT_FALSE(view()->glass().overlay().isVisible());
    // The glass has the keyboard without a click.
    EXPECT_EQ(QApplication::focusWidget(), view());
    EXPECT_TRUE(view()->keysToM8());
    EXPECT_TRUE(view()->monitor().isFocused());
    EXPECT_EQ(view()->controls().statusBlock().suffix()->text, "KEYS → M8");

    // The M8's keys go to the M8 and not to the app's shortcuts: the up key, then a keyjazz
    // note (Escape turns keyjazz on, Z plays C of octave 2 at full velocity).
    qsizetype bytes = fake.received().size();
    pressKey(*window, kXUp, Qt::Key_Up);
    EXPECT_TRUE(receivedSince(fake, bytes,
                              QByteArray("C\x40"
                                         "C\x00",
                                         4)));
    bytes = fake.received().size();
    pressKey(*window, kXEscape, Qt::Key_Escape);
    EXPECT_TRUE(view()->controls().keyjazz().led() == M8MonitorLED::on);
    pressKey(*window, kXZ, Qt::Key_Z);
    EXPECT_TRUE(receivedSince(fake, bytes, QByteArray("K\x18\x7FK\xFF", 5)));
    EXPECT_EQ(shortcuts, 1);

    // A window-modal dialog over the main window releases the held keys once; closing it
    // presses nothing.
    holdUp(fake);
    bytes = fake.received().size();
    {
        QDialog dialog(window.get());
        dialog.setWindowModality(Qt::WindowModal);
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return !view()->keysToM8(); }));
        EXPECT_TRUE(receivedSince(fake, bytes, kReleaseAll));
    }
    activateMainWindow();
    ASSERT_TRUE(waitUntil([&] { return view()->keysToM8(); }));
    EXPECT_TRUE(receivedSince(fake, bytes, kReleaseAll));

    // Deactivation releases them once too.
    holdUp(fake);
    bytes = fake.received().size();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(view()->keysToM8());
    EXPECT_TRUE(receivedSince(fake, bytes, kReleaseAll));
    // A key of that other window is not the M8's.
    bytes = fake.received().size();
    pressKey(other, kXUp, Qt::Key_Up);
    other.hide();
    activateMainWindow();
    ASSERT_TRUE(waitUntil([&] { return view()->keysToM8(); }));
    EXPECT_TRUE(receivedSince(fake, bytes, {}));

    // Tab to the VOL knob: the knob has the keyboard, the keys are released once.
    holdUp(fake);
    bytes = fake.received().size();
    QWidget *before = QApplication::focusWidget();
    for (int step = 0; step < 12 && QApplication::focusWidget() != &view()->controls().volume();
         ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &view()->controls().volume()) << before;
    EXPECT_FALSE(view()->keysToM8());
    EXPECT_TRUE(receivedSince(fake, bytes, kReleaseAll));
    EXPECT_EQ(view()->controls().statusBlock().suffix()->text, "CLICK SCREEN FOR KEYS");
    // A click on the case or on the status lamps leaves the keyboard where it is.
    QTest::mouseClick(&view()->monitor(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(&view()->controls().statusBlock(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), &view()->controls().volume());
    EXPECT_FALSE(view()->keysToM8());
    // A click on the glass gives the keyboard back.
    QTest::mouseClick(&view()->glass(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(view()->keysToM8());

    // A Ctrl chord reaches the app: Ctrl+1 shows the BACKUP tab; coming back installs one
    // key filter.
    pressKey(*window, kX1, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(shell->settings.mainTab(), MainTab::backup);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(RemoteView::installedKeyMonitors(), 0);
    shell->settings.setMainTab(MainTab::remote);
    shell->settings.setMainTab(MainTab::backup);
    shell->settings.setMainTab(MainTab::remote);
    ASSERT_TRUE(waitUntil([&] { return view() && view()->isVisible(); }));
    // The views of the switches are gone once the events posted meanwhile have run.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(RemoteView::installedKeyMonitors(), 1);
    view()->monitor().setClock(&shell->clock);
    QTest::mouseClick(&view()->glass(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(view()->keysToM8());

    // The link dropping releases without sending; the key pulses while it reconnects.
    holdUp(fake);
    bytes = fake.received().size();
    fake.closeMaster();
    ASSERT_TRUE(waitUntil([&] { return kind() == Kind::portGone; }));
    EXPECT_FALSE(view()->keysToM8());
    EXPECT_EQ(fake.received().size(), bytes);
    M8MonitorPowerKey &again = view()->controls().powerKey();
    EXPECT_EQ(again.legend(), "DISCONNECT");
    EXPECT_EQ(again.cap().led(), M8MonitorLED::pulsing);
    EXPECT_EQ(view()->controls().statusBlock().stateWord(), "RECONNECTING");
    EXPECT_FALSE(view()->glass().overlay().isVisible());
    advance(3);
    ASSERT_EQ(kind(), Kind::lost);
    EXPECT_EQ(glassTitle(), "CONNECTION LOST");
    EXPECT_EQ(glassDetail(), "THE M8 WENT AWAY");
    EXPECT_EQ(again.legend(), "CONNECT");
}

// The tab's first stop, where a switch to it puts the focus, is the M8's screen: while the link
// is not live its name reads what the glass says, and the keys play the M8 once it is.
TEST_F(RemoteTabTest, TheFirstStopIsTheScreenNamedWithWhatTheGlassSays)
{
    const auto name = [&] {
        return QAccessible::queryAccessibleInterface(&view()->glass())->text(QAccessible::Name);
    };
    const QList<QWidget *> stops = KeyboardFocus::tabStops(*view());
    ASSERT_FALSE(stops.isEmpty());
    EXPECT_EQ(stops.first(), &view()->glass());
    ASSERT_EQ(kind(), Kind::noM8);
    EXPECT_EQ(name(), "M8 screen: NO M8 CONNECTED. CONNECT THE M8 BY USB.");
    view()->controls().volume().setFocus(Qt::TabFocusReason);

    FakeM8 fake;
    watcher->change(test::serialMode(fake.path(), 0x100));
    ASSERT_TRUE(waitUntil([&] { return kind() == Kind::ready; }));
    EXPECT_TRUE(name().startsWith("M8 screen: M8 READY. PRESS CONNECT")) << name().toStdString();
    EXPECT_FALSE(name().contains(QStringLiteral("·"))) << name().toStdString();
    clickPowerKey();
    ASSERT_TRUE(waitUntil([&] { return kind() == Kind::live; }));
    view()->controls().volume().setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return name() == "M8 screen"; }));

    // Lost while the screen has the focus: a reader asking hears what the glass says at once.
    view()->glass().setFocus(Qt::TabFocusReason);
    fake.closeMaster();
    ASSERT_TRUE(waitUntil([&] { return kind() == Kind::portGone; }));
    advance(3);
    ASSERT_EQ(kind(), Kind::lost);
    ASSERT_TRUE(view()->glass().hasFocus());
    EXPECT_EQ(name(), "M8 screen: CONNECTION LOST. THE M8 WENT AWAY.");
}

// Tab stops on the M8's screen, not on the tab around it; from there the keys play the live M8.
TEST_F(RemoteTabTest, TabStopsOnTheScreenAndTheKeysPlayTheM8FromThere)
{
    view()->controls().volume().setFocus(Qt::TabFocusReason);
    const QList<QWidget *> round = test::tabRound();
    EXPECT_TRUE(round.contains(&view()->glass()));
    EXPECT_FALSE(round.contains(view()));

    FakeM8 fake;
    watcher->change(test::serialMode(fake.path(), 0x100));
    clickPowerKey();
    ASSERT_TRUE(waitUntil([&] { return kind() == Kind::live; }));
    // The screen shows again once it has lit up.
    advance(0.6);
    ASSERT_TRUE(waitUntil([&] { return view()->glass().isVisible(); }));
    view()->controls().volume().setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(view()->keysToM8());
    for (int step = 0; step < 12 && !view()->glass().hasFocus(); ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(view()->glass().hasFocus());
    EXPECT_TRUE(view()->keysToM8());
    // Once what the steps before sent has come, the up key alone.
    receivedSince(fake, fake.received().size(), {});
    const qsizetype bytes = fake.received().size();
    pressKey(*window, kXUp, Qt::Key_Up);
    EXPECT_TRUE(receivedSince(fake, bytes,
                              QByteArray("C\x40"
                                         "C\x00",
                                         4)));
    // Tab on leaves the screen and lets the keys go.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(view()->keysToM8());
}

TEST_F(RemoteTabTest, SilenceIsLostAndABusyPortAsksForARetry)
{
    FakeM8 fake;
    fake.setSilent(true);
    watcher->change(test::serialMode(fake.path(), 0x100));
    clickPowerKey();
    ASSERT_EQ(kind(), Kind::connecting);
    for (int step = 0; step < 60 && kind() == Kind::connecting; ++step)
        advance(0.1);
    ASSERT_EQ(kind(), Kind::lost);
    EXPECT_EQ(glassTitle(), "CONNECTION LOST");
    EXPECT_EQ(glassDetail(), "THE M8 DID NOT ANSWER");
    M8MonitorPowerKey &power = view()->controls().powerKey();
    EXPECT_EQ(power.legend(), "CONNECT");
    EXPECT_EQ(power.cap().led(), M8MonitorLED::off);
    EXPECT_FALSE(view()->keysToM8());

    // Another program holds the port, once the lost link has let it go.
    const int holder = test::holdPort(fake.path());
    ASSERT_GE(holder, 0);
    clickPowerKey();
    EXPECT_EQ(kind(), Kind::portBusy);
    EXPECT_EQ(glassTitle(), "PORT IN USE BY ANOTHER APP");
    EXPECT_EQ(glassDetail(), "QUIT THE OTHER APP, THEN RETRY");
    EXPECT_EQ(power.legend(), "RETRY");
    ::close(holder);
    fake.setSilent(false);
    clickPowerKey();
    ASSERT_TRUE(waitUntil([&] { return kind() == Kind::live; }));
}

TEST_F(RemoteTabTest, AudioKeyAndVolumeKnobDriveTheSettingsThroughTheModel)
{
    RemoteControlsStrip &strip = view()->controls();
    M8MonitorKey &audio = strip.audioKey();
    const bool on = shell->settings.remoteAudioOn();
    EXPECT_EQ(audio.isDown(), on);
    QTest::mouseClick(&audio, Qt::LeftButton, {}, audio.rect().center());
    EXPECT_EQ(shell->settings.remoteAudioOn(), !on);
    EXPECT_EQ(audio.isDown(), !on);
    // The lamp shows what plays, not the setting: no M8, no sound.
    EXPECT_NE(audio.led(), M8MonitorLED::on);
    EXPECT_FALSE(audio.hasFocus()) << "the strip's keys take no focus";

    shell->settings.setRemoteVolume(0.5);
    M8MonitorKnob &volume = strip.volume();
    EXPECT_DOUBLE_EQ(volume.value(), 0.5);
    volume.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&volume, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(shell->settings.remoteVolume(), 0.45);
    EXPECT_DOUBLE_EQ(volume.value(), 0.45);
    QTest::keyClick(&volume, Qt::Key_Up);
    QTest::keyClick(&volume, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(shell->settings.remoteVolume(), 0.55);
}

// The M8 in USB drive mode with the card service of the app: the card mounts, the eject fails
// at the disk service (refused three times) and the notice tells it until OK.
TEST_F(RemoteTabTest, InDiskModeAFailedEjectIsToldUntilOK)
{
    const QString uuid = QStringLiteral("AB12-CD34");
    watcher->change(test::diskMode());
    ASSERT_EQ(kind(), Kind::diskMode);
    RemoteStatusOverlay &overlay = view()->glass().overlay();
    EXPECT_EQ(overlay.title().text(), "M8 IN USB DRIVE MODE");
    EXPECT_EQ(overlay.detail().text(), "CARD MOUNTING — DON'T UNPLUG");
    EXPECT_TRUE(overlay.ejectButton().isVisible());
    EXPECT_FALSE(overlay.ejectButton().isEnabled());
    EXPECT_FALSE(view()->controls().powerKey().cap().isEnabled());
    EXPECT_EQ(view()->controls().statusBlock().stateWord(), "USB DRIVE MODE");

    const SDCard card = shell->mountCard(QStringLiteral("M8"), uuid);
    shell->ejector.failure = QStringLiteral("The volume is busy.");
    watcher->change(test::diskMode(uuid, card.mountPath));
    ASSERT_EQ(remote().state(), M8RemoteState::disk(M8DiskMode::mounted(uuid)));
    EXPECT_EQ(overlay.detail().text(), "EJECT CARD TO RETURN TO REMOTE");
    ASSERT_TRUE(overlay.ejectButton().isEnabled());
    EXPECT_EQ(overlay.ejectButton().title(), "EJECT CARD");

    QTest::mouseClick(&overlay.ejectButton(), Qt::LeftButton, {},
                      overlay.ejectButton().rect().center());
    EXPECT_EQ(remote().state(), M8RemoteState::disk(M8DiskMode::ejecting(uuid)));
    EXPECT_EQ(overlay.detail().text(), "EJECTING CARD…");
    EXPECT_FALSE(overlay.ejectButton().isEnabled());
    // Each refusal is tried again on the registry's clock, after 0.5 s, then 1 s.
    for (const auto &[refusals, wait] : {std::pair{1, 500ms}, std::pair{2, 1000ms}}) {
        const int tried = refusals;
        ASSERT_TRUE(waitUntil(
            [&] { return shell->ejector.calls == tried && cardClock.pendingCount() == 1; }));
        cardClock.advance(wait);
    }
    ASSERT_TRUE(waitUntil([&] { return remote().notice().has_value(); }));
    EXPECT_EQ(shell->ejector.calls, 3);
    EXPECT_EQ(remote().state(), M8RemoteState::disk(M8DiskMode::mounted(uuid)));
    EXPECT_TRUE(overlay.noticeTitle().isVisible());
    EXPECT_EQ(overlay.noticeTitle().text(), "EJECT FAILED");
    EXPECT_EQ(overlay.noticeDetail().text(), "FAILED TO EJECT: THE VOLUME IS BUSY.");
    ASSERT_TRUE(overlay.noticeOK().isVisible());
    QTest::mouseClick(&overlay.noticeOK(), Qt::LeftButton, {}, overlay.noticeOK().rect().center());
    EXPECT_FALSE(remote().notice());
    EXPECT_FALSE(overlay.noticeTitle().isVisible());
    EXPECT_EQ(overlay.title().text(), "M8 IN USB DRIVE MODE");
}

// The REMOTE tab and its models as the app composes them (the device monitor on udev, the
// serial port, the settings' defaults but for remote audio) over umockdev's testbed: the M8 in
// serial mode, its ttyACM0 a pseudo-terminal of umockdev's with the fake M8 on its other end,
// the program under umockdev's preload as a real M8's user is under a real kernel. Runs only
// under umockdev-wrapper (the test entry RemoteTabOverUdevTestbed).
class RemoteTabTestbedTest : public RemoteWindowTest
{
protected:
    void SetUp() override
    {
        testbed = std::make_unique<test::UdevTestbed>();
        if (!test::UdevTestbed::active())
            GTEST_SKIP() << "needs umockdev's preload: runs as RemoteTabOverUdevTestbed";
        shell = std::make_unique<test::ShellServices>();
        shell->settings.setRemoteAudioOn(false); // no M8 sound card here
        ASSERT_NO_FATAL_FAILURE(showWindow());
    }

    QString glassTitle() const { return view()->glass().overlay().title().text(); }

    std::unique_ptr<test::UdevTestbed> testbed; // outlives everything that reads it
};

TEST_F(RemoteTabTestbedTest, TheSeenM8ConnectsAndItsScreenIsDrawn)
{
    testbed->plug("P: /devices/pci0000:00/usb1/1-1\n"
                  "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
                  "A: idVendor=16c0\nA: idProduct=048a\nA: product=M8\nA: serial=M8SER\n"
                  "A: busnum=1\nA: devnum=5\n\n"
                  "P: /devices/pci0000:00/usb1/1-1/1-1:1.0\n"
                  "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n"
                  "P: /devices/pci0000:00/usb1/1-1/1-1:1.0/tty/ttyACM0\n"
                  "N: ttyACM0\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyACM0\n"
                  "E: MAJOR=166\nE: MINOR=0\nA: dev=166:0\n");
    const int terminal = testbed->terminal("/dev/ttyACM0");
    ASSERT_GE(terminal, 0);
    FakeM8 fake(terminal, QStringLiteral("/dev/ttyACM0"));

    ASSERT_TRUE(waitUntil([&] { return glassTitle() == "M8 READY"; }))
        << glassTitle().toStdString();
    M8MonitorPowerCap &cap = view()->controls().powerKey().cap();
    QTest::mouseClick(&cap, Qt::LeftButton, {}, cap.rect().center());
    ASSERT_TRUE(waitUntil([&] {
        const Kind kind = remote().state().kind;
        return kind == Kind::live || kind == Kind::lost || kind == Kind::portGone;
    }));
    ASSERT_EQ(remote().state().kind, Kind::live) << glassTitle().toStdString();
    EXPECT_FALSE(view()->glass().overlay().isVisible());
    EXPECT_EQ(view()->controls().powerKey().legend(), "DISCONNECT");
    EXPECT_FALSE(fake.commands('E').isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !view()->screenLayer().frame().isNull(); }));
    const QImage &frame = view()->screenLayer().frame();
    EXPECT_EQ(frame.pixel(frame.width() / 2, frame.height() * 5 / 6),
              0xFF000000u | fake.options().background);

    // DISCONNECT: the goodbye reaches the M8 before the port closes.
    QTest::mouseClick(&cap, Qt::LeftButton, {}, cap.rect().center());
    EXPECT_EQ(remote().state().kind, Kind::ready);
    EXPECT_TRUE(waitUntil([&] { return fake.received().endsWith(kGoodbye); }))
        << fake.received().right(8).toHex().toStdString();
}

} // namespace
} // namespace quillo
