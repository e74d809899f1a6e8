#include "design/components/M8PrimaryButton.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"
#include "remote/ui/M8Monitor.h"
#include "remote/ui/M8MonitorKey.h"
#include "remote/ui/M8MonitorKnob.h"
#include "remote/ui/M8MonitorPowerKey.h"
#include "remote/ui/M8ScreenLayerView.h"
#include "remote/ui/RemoteControls.h"
#include "remote/ui/RemoteGlass.h"
#include "remote/ui/RemoteView.h"

#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QTest>

#include "M8RemoteFixture.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::FakeM8;
using test::waitUntil;

// The REMOTE tab over a real remote model fed by a fake M8.
class RemoteViewLiveTest : public ::testing::Test, public test::M8RemoteFixture
{
};

TEST_F(RemoteViewLiveTest, TheRemoteTabShowsTheLiveScreenAndPlaysItsKeys)
{
    FakeM8 fake;
    M8RemoteViewModel &model = watchingRemote();
    KeyMapStore keys(defaults);
    RemoteView view(model, settings, keys, KeyboardLayoutLabels::shared());
    view.monitor().setClock(&clock);
    view.resize(640, 480);
    view.show();
    EXPECT_FALSE(view.screenLayer().isVisible());
    goLive(fake);
    ASSERT_TRUE(view.screenLayer().isVisible());
    EXPECT_EQ(view.screenLayer().framebuffer(), model.framebuffer());
    ASSERT_TRUE(waitUntil([&] { return !view.screenLayer().frame().isNull(); }));
    const QImage &frame = view.screenLayer().frame();
    EXPECT_EQ(frame.pixel(frame.width() / 2, frame.height() * 5 / 6),
              0xFF000000u | fake.options().background);

    // X key codes: Up 111, Q 24.
    struct Key {
        QEvent::Type type;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        bool accepted;
        QByteArray sent;
    };
    const QList<Key> presses = {
        {QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, 111, true, QByteArray("C\x40", 2)},
        {QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, 111, true, QByteArray("C\x00", 2)},
        {QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, 24, false, {}},
    };
    for (const Key &press : presses) {
        const int before = int(fake.commands().size());
        QKeyEvent event(press.type, press.key, press.modifiers, press.scanCode, 0, 0);
        event.ignore();
        QCoreApplication::sendEvent(&view, &event);
        EXPECT_EQ(event.isAccepted(), press.accepted) << press.scanCode;
        if (!press.sent.isEmpty()) {
            ASSERT_TRUE(received(fake, before + 1));
            EXPECT_EQ(fake.commands().back(), press.sent);
        }
    }

    model.stop();
    // The screen powers off, then hides.
    advance(2);
    EXPECT_FALSE(view.screenLayer().isVisible());
}

// A key of the M8 as the window system hands it to the focus widget: the shortcut check first,
// then the press unless that check took it. True when the app's shortcuts were kept off.
struct SentKey {
    bool overridden;
    bool accepted;
};
SentKey sendKey(QWidget &target, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers,
                quint32 scanCode)
{
    SentKey sent{false, false};
    if (type == QEvent::KeyPress) {
        QKeyEvent check(QEvent::ShortcutOverride, key, modifiers, scanCode, 0, 0);
        check.ignore();
        QCoreApplication::sendEvent(&target, &check);
        sent.overridden = check.isAccepted();
    }
    QKeyEvent event(type, key, modifiers, scanCode, 0, 0);
    event.ignore();
    QCoreApplication::sendEvent(&target, &event);
    sent.accepted = event.isAccepted();
    return sent;
}

const QByteArray kReleaseAll("C\x00K\xFF", 4);

// Waits until the fake has received exactly `bytes` after the first `before` bytes.
bool receivedSince(FakeM8 &fake, qsizetype before, const QByteArray &bytes)
{
    waitUntil([&] { return fake.received().size() >= before + bytes.size(); });
    return fake.received().mid(before) == bytes;
}

TEST_F(RemoteViewLiveTest, ThePowerKeyConnectsAndKeysGoToTheM8OnlyWhileTheyMay)
{
    FakeM8 fake;
    M8RemoteViewModel &model = watchingRemote();
    KeyMapStore keys(defaults);
    RemoteView view(model, settings, keys, KeyboardLayoutLabels::shared());
    view.monitor().setClock(&clock);
    view.resize(900, 640);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    EXPECT_EQ(RemoteView::installedKeyMonitors(), 1);

    watcher->change(test::serialMode(fake.path(), 0x100));
    RemoteControlsStrip &strip = view.controls();
    M8MonitorPowerKey &power = strip.powerKey();
    EXPECT_EQ(power.legend(), "CONNECT");
    EXPECT_EQ(view.glass().overlay().title().text(), "M8 READY");
    QTest::mouseClick(&power.cap(), Qt::LeftButton, {}, power.cap().rect().center());
    EXPECT_EQ(kind(), M8RemoteState::Kind::connecting);
    EXPECT_EQ(power.legend(), "CANCEL");
    EXPECT_EQ(power.cap().led(), M8MonitorLED::pulsing);
    EXPECT_EQ(view.glass().overlay().title().text(), "CONNECTING…");
    EXPECT_FALSE(view.glass().overlay().detail().isVisible());
    ASSERT_TRUE(waitUntil([&] { return kind() == M8RemoteState::Kind::live; }));
    EXPECT_EQ(power.legend(), "DISCONNECT");
    EXPECT_EQ(power.cap().led(), M8MonitorLED::on);
    EXPECT_FALSE(view.glass().overlay().isVisible());
    EXPECT_EQ(view.glass().accessibleDescription(), "Click to play the M8 from the keyboard");
    // Live: the screen has the keyboard without a click.
    EXPECT_TRUE(view.hasFocus());
    EXPECT_TRUE(view.keysToM8());
    EXPECT_TRUE(view.monitor().isFocused());
    EXPECT_EQ(strip.statusBlock().suffix()->text, "KEYS → M8");

    // X key codes: Up 111, Q 24. The M8's key wins over the shortcuts; a Ctrl chord does not.
    int commands = int(fake.commands().size());
    SentKey up = sendKey(view, QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, 111);
    EXPECT_TRUE(up.overridden);
    EXPECT_TRUE(up.accepted);
    ASSERT_TRUE(received(fake, ++commands));
    EXPECT_EQ(fake.commands().back(), QByteArray("C\x40", 2));
    SentKey chord = sendKey(view, QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, 24);
    EXPECT_FALSE(chord.overridden);
    EXPECT_FALSE(chord.accepted);

    // A key of another window passes by.
    QWidget other;
    other.show();
    EXPECT_FALSE(sendKey(other, QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, 111).accepted);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    // A modal dialog over the window releases the held keys once; closing it presses nothing.
    qsizetype bytes = fake.received().size();
    {
        QDialog dialog(&view);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.show();
        ASSERT_TRUE(waitUntil([&] { return !view.keysToM8(); }));
        EXPECT_TRUE(receivedSince(fake, bytes, kReleaseAll));
        EXPECT_FALSE(sendKey(view, QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, 111).accepted);
    }
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    ASSERT_TRUE(waitUntil([&] { return view.keysToM8(); }));
    EXPECT_TRUE(receivedSince(fake, bytes, kReleaseAll));

    // Deactivation releases them once too.
    bytes = fake.received().size();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(view.keysToM8());
    EXPECT_TRUE(receivedSince(fake, bytes, kReleaseAll));
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    ASSERT_TRUE(view.keysToM8());

    // Tab to the VOL knob: the knob has the keyboard, the keys are released once.
    bytes = fake.received().size();
    sendKey(view, QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, 111);
    strip.volume().setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(view.keysToM8());
    EXPECT_TRUE(receivedSince(fake, bytes, QByteArray("C\x40", 2) + kReleaseAll));
    EXPECT_EQ(strip.statusBlock().suffix()->text, "CLICK SCREEN FOR KEYS");
    // A click on the glass gives the keyboard back.
    QTest::mouseClick(&view.glass(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(view.keysToM8());

    // The link dropping: no key goes out, the glass tells it, the power key connects again.
    bytes = fake.received().size();
    fake.closeMaster();
    ASSERT_TRUE(waitUntil([&] { return kind() != M8RemoteState::Kind::live; }));
    EXPECT_FALSE(view.keysToM8());
    EXPECT_EQ(fake.received().size(), bytes);
    EXPECT_EQ(power.legend(), "DISCONNECT");
    EXPECT_EQ(power.cap().led(), M8MonitorLED::pulsing);
    EXPECT_EQ(strip.statusBlock().stateWord(), "RECONNECTING");
    advance(3);
    ASSERT_EQ(kind(), M8RemoteState::Kind::lost);
    EXPECT_EQ(view.glass().overlay().title().text(), "CONNECTION LOST");
    EXPECT_EQ(view.glass().overlay().detail().text(), "THE M8 WENT AWAY");
    EXPECT_EQ(power.legend(), "CONNECT");
    EXPECT_TRUE(power.cap().isEnabled());
}

TEST_F(RemoteViewLiveTest, AudioKeyAndVolumeKnobDriveTheSettingsThroughTheModel)
{
    M8RemoteViewModel &model = watchingRemote();
    KeyMapStore keys(defaults);
    RemoteView view(model, settings, keys, KeyboardLayoutLabels::shared());
    view.resize(900, 640);
    view.show();
    RemoteControlsStrip &strip = view.controls();
    const bool on = settings.remoteAudioOn();
    EXPECT_EQ(strip.audioKey().isDown(), on);
    M8MonitorKey &audio = strip.audioKey();
    QTest::mouseClick(&audio, Qt::LeftButton, {}, audio.rect().center());
    EXPECT_EQ(settings.remoteAudioOn(), !on);
    EXPECT_EQ(audio.isDown(), !on);
    // The lamp shows what plays, not the setting: no M8, no sound.
    EXPECT_NE(audio.led(), M8MonitorLED::on);

    settings.setRemoteVolume(0.5);
    EXPECT_DOUBLE_EQ(strip.volume().value(), 0.5);
    strip.volume().accessibleAdjust(-1);
    EXPECT_DOUBLE_EQ(settings.remoteVolume(), 0.45);
    EXPECT_DOUBLE_EQ(strip.volume().value(), 0.45);
    EXPECT_EQ(strip.latency().text(), "–");
}

TEST_F(RemoteViewLiveTest, InDiskModeTheGlassOffersTheEject)
{
    M8RemoteViewModel &model = watchingRemote();
    KeyMapStore keys(defaults);
    RemoteView view(model, settings, keys, KeyboardLayoutLabels::shared());
    view.resize(900, 640);
    view.show();
    watcher->change(test::diskMode());
    ASSERT_EQ(kind(), M8RemoteState::Kind::diskMode);
    RemoteStatusOverlay &overlay = view.glass().overlay();
    EXPECT_EQ(overlay.title().text(), "M8 IN USB DRIVE MODE");
    EXPECT_EQ(overlay.detail().text(), "CARD MOUNTING — DON'T UNPLUG");
    EXPECT_TRUE(overlay.ejectButton().isVisible());
    EXPECT_FALSE(overlay.ejectButton().isEnabled());
    EXPECT_FALSE(view.controls().powerKey().cap().isEnabled());
    EXPECT_EQ(view.controls().statusBlock().stateWord(), "USB DRIVE MODE");
}

TEST_F(RemoteViewLiveTest, LeavingAndComingBackInstallsOneKeyMonitor)
{
    M8RemoteViewModel &model = watchingRemote();
    KeyMapStore keys(defaults);
    QWidget tabs;
    auto *view = new RemoteView(model, settings, keys, KeyboardLayoutLabels::shared(), &tabs);
    tabs.show();
    EXPECT_EQ(RemoteView::installedKeyMonitors(), 1);
    view->hide();
    EXPECT_EQ(RemoteView::installedKeyMonitors(), 0);
    view->show();
    view->show();
    EXPECT_EQ(RemoteView::installedKeyMonitors(), 1);
    delete view;
    EXPECT_EQ(RemoteView::installedKeyMonitors(), 0);
}

// Also saves a picture of each when QUILLO_SCREENSHOT_DIR names a folder.
TEST_F(RemoteViewLiveTest, TheRemoteTabShowsEachScreenSizeAndFontMode)
{
    struct Mode {
        std::uint8_t hardware;
        std::uint8_t fontMode;
        QSize screen;
    };
    const QList<Mode> modes = {{2, 0, {320, 240}}, {2, 1, {320, 240}}, {2, 2, {320, 240}},
                               {3, 0, {480, 320}}, {3, 1, {480, 320}}, {3, 2, {480, 320}}};
    const QString folder = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR");
    for (const Mode &mode : modes) {
        SCOPED_TRACE(mode.screen.width() * 10 + mode.fontMode);
        FakeM8::Options options;
        options.hardware = mode.hardware;
        options.fontMode = mode.fontMode;
        options.text = "QUILLO REMOTE";
        FakeM8 fake(options);
        M8RemoteViewModel &model = watchingRemote();
        KeyMapStore keys(defaults);
        auto view =
            std::make_unique<RemoteView>(model, settings, keys, KeyboardLayoutLabels::shared());
        view->resize(800, 560);
        view->show();
        goLive(fake);
        fake.send(fake.trackerScreen());
        const qint64 all = fake.screen().size() + fake.trackerScreen().size();
        ASSERT_TRUE(waitUntil([&] { return model.link()->receivedBytes() == all; }));
        const M8Framebuffer::State state = model.framebuffer()->state();
        EXPECT_EQ(QSize(state.width, state.height), mode.screen);
        M8ScreenLayerView &layer = view->screenLayer();
        ASSERT_TRUE(waitUntil([&] { return layer.sourceSize() == mode.screen; }));
        if (!folder.isEmpty()) {
            const QString name = QStringLiteral("remote-%1x%2-font%3.png")
                                     .arg(mode.screen.width())
                                     .arg(mode.screen.height())
                                     .arg(mode.fontMode);
            view->grab().save(QDir(folder).filePath(name));
        }
        view.reset();
        remote.reset();
    }
}

} // namespace
} // namespace quillo
