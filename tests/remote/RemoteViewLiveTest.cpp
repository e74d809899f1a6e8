/*
 * Runs the REMOTE view against a fake M8 in both directions. What the fake sends travels over the
 * serial link into the model's framebuffer, from which the screen layer draws. Key events sent to
 * the view come back out as commands that the fake records. Both tests take the watching model
 * first, build the view on it and only then go live. Bytes and frames arrive asynchronously, so
 * the checks on them poll with `waitUntil`.
 */
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"
#include "remote/ui/M8Monitor.h"
#include "remote/ui/M8ScreenLayerView.h"
#include "remote/ui/RemoteView.h"

#include <QDir>
#include <QKeyEvent>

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
    // Set before going live, so that the monitor's power transition runs on the test's clock and
    // `advance` can finish it without real waiting.
    view.monitor().setClock(&clock);
    view.resize(640, 480);
    view.show();
    EXPECT_FALSE(view.screenLayer().isVisible());
    goLive(fake);
    ASSERT_TRUE(view.screenLayer().isVisible());
    EXPECT_EQ(view.screenLayer().framebuffer(), model.framebuffer());
    // The layer is already visible once live, but its first frame may come later.
    ASSERT_TRUE(waitUntil([&] { return !view.screenLayer().frame().isNull(); }));
    const QImage &frame = view.screenLayer().frame();
    // The sample point is relative to the frame's own size, so it holds at any scale: in a frame
    // 240 high it is row 200. `pixel` returns alpha as well, hence the opaque 0xFF000000.
    EXPECT_EQ(frame.pixel(frame.width() / 2, frame.height() * 5 / 6),
              0xFF000000u | fake.options().background);

    // X key codes: Up 111, Q 24.
    struct Key {
        QEvent::Type type;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        bool accepted;
        // Empty where only the acceptance is checked.
        QByteArray sent;
    };
    // The explicit length 2 keeps the zero byte of the release, which would otherwise end the
    // string. The rows run in order: the release follows its own press.
    const QList<Key> presses = {
        {QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, 111, true, QByteArray("C\x40", 2)},
        {QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, 111, true, QByteArray("C\x00", 2)},
        {QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, 24, false, {}},
    };
    for (const Key &press : presses) {
        const int before = int(fake.commands().size());
        QKeyEvent event(press.type, press.key, press.modifiers, press.scanCode, 0, 0);
        // A key event starts out accepted, so the flag is cleared to make acceptance mean that a
        // handler took the key.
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
        // Tells the modes apart in a failure: 320 wide with font mode 1 gives 3201.
        SCOPED_TRACE(mode.screen.width() * 10 + mode.fontMode);
        FakeM8::Options options;
        options.hardware = mode.hardware;
        options.fontMode = mode.fontMode;
        options.text = "QUILLO REMOTE";
        FakeM8 fake(options);
        M8RemoteViewModel &model = watchingRemote();
        KeyMapStore keys(defaults);
        // On the heap so that the view can be destroyed before `remote` within the same pass.
        auto view =
            std::make_unique<RemoteView>(model, settings, keys, KeyboardLayoutLabels::shared());
        view->resize(800, 560);
        view->show();
        goLive(fake);
        fake.send(fake.trackerScreen());
        // One plain screen from going live plus the tracker screen just sent.
        const qint64 all = fake.screen().size() + fake.trackerScreen().size();
        ASSERT_TRUE(waitUntil([&] { return model.link()->receivedBytes() == all; }));
        const M8Framebuffer::State state = model.framebuffer()->state();
        EXPECT_EQ(QSize(state.width, state.height), mode.screen);
        M8ScreenLayerView &layer = view->screenLayer();
        ASSERT_TRUE(waitUntil([&] { return layer.sourceSize() == mode.screen; }));
        if (!folder.isEmpty()) {
            // For example remote-320x240-font1.png.
            const QString name = QStringLiteral("remote-%1x%2-font%3.png")
                                     .arg(mode.screen.width())
                                     .arg(mode.screen.height())
                                     .arg(mode.fontMode);
            view->grab().save(QDir(folder).filePath(name));
        }
        // The view refers to the model, so it goes first; the next pass starts with a new fake,
        // model and view.
        view.reset();
        remote.reset();
    }
}

} // namespace
} // namespace quillo
