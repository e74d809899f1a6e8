// Runs on a real X server (Xvfb) with the xcb platform: the labels come from the server's
// keymap and follow setxkbmap.
#include "keys/KeyboardLayoutLabels.h"
#include "support/Wait.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
// The XKB header names a member `explicit`.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace quillo {
namespace {

// setxkbmap with the given arguments; true when it exited with 0.
bool setxkbmap(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUILLO_SETXKBMAP), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Locks the keyboard to the group (layout) `group`, as a layout switch of the desktop does.
bool lockGroup(int group)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    bool locked = false;
    if (!xcb_connection_has_error(connection)) {
        xcb_xkb_use_extension_reply_t *use = xcb_xkb_use_extension_reply(
            connection, xcb_xkb_use_extension(connection, 1, 0), nullptr);
        if (use && use->supported) {
            const xcb_void_cookie_t cookie = xcb_xkb_latch_lock_state_checked(
                connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, quint8(group), 0, 0, 0);
            xcb_generic_error_t *error = xcb_request_check(connection, cookie);
            locked = !error;
            std::free(error);
        }
        std::free(use);
    }
    xcb_disconnect(connection);
    return locked;
}

TEST(X11KeyboardTest, LabelsFollowTheServersLayout)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(setxkbmap({"-layout", "us"}));
    KeyboardLayoutLabels layout;
    EXPECT_EQ(layout.labels().keys.value(0), "A");
    EXPECT_EQ(layout.labels().keys.value(12), "Q");
    QSignalSpy changed(&layout, &KeyboardLayoutLabels::changed);

    ASSERT_TRUE(setxkbmap({"-layout", "fr"}));
    EXPECT_TRUE(test::waitUntil([&] { return layout.labels().keys.value(0) == "Q"; }));
    EXPECT_EQ(layout.labels().keys.value(19), "É");
    EXPECT_GE(changed.count(), 1);

    ASSERT_TRUE(setxkbmap({"-layout", "de"}));
    EXPECT_TRUE(test::waitUntil([&] { return layout.labels().keys.value(6) == "Y"; }));
    EXPECT_EQ(layout.current().keymap->layoutName(layout.current().layout), "German");

    // Two layouts: switching the active one (the XKB group) moves the labels and the layout
    // key presses read their characters from.
    ASSERT_TRUE(setxkbmap({"-layout", "us,fr"}));
    EXPECT_TRUE(test::waitUntil([&] { return layout.labels().keys.value(0) == "A"; }));
    ASSERT_TRUE(setxkbmap({"-layout", "fr,us"}));
    EXPECT_TRUE(test::waitUntil([&] { return layout.labels().keys.value(0) == "Q"; }));
    EXPECT_EQ(layout.current().layout, 0);
    ASSERT_TRUE(lockGroup(1));
    EXPECT_TRUE(test::waitUntil([&] { return layout.current().layout == 1; }));
    EXPECT_EQ(layout.labels().keys.value(0), "A");
    ASSERT_TRUE(setxkbmap({"-layout", "us"}));
    EXPECT_TRUE(test::waitUntil([&] { return layout.labels().keys.value(0) == "A"; }));
}

} // namespace
} // namespace quillo
