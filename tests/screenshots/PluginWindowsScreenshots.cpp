#include "design/Theme.h"
#include "editor/ui/PluginEditorWindows.h"
#include "keys/KeyMapStore.h"
#include "platform/Lv2Host.h"
#include "support/Lv2TestPlugins.h"
#include "support/Wait.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSettings>

#include "Shots.h"
#include <gtest/gtest.h>

// The two kinds of plug-in window: Test Gain's own X11 interface embedded, and the generic view
// of a plug-in with a Gtk interface only, dark and light, into $QUILLO_SHOTS_DIR as
// plugin-window-*.png.
namespace quillo {
namespace {

using Scheme = M8Theme::ColorScheme;

TEST(PluginWindowsScreenshots, EmbeddedAndGenericWindows)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "the embedded interface needs X11";
    test::useTestPlugins();
    test::ShotShell shell;
    QSettings keySettings(shell.tree.path(QStringLiteral("keys.ini")), QSettings::IniFormat);
    KeyMapStore keys(keySettings);
    const auto gain = Lv2Plugin::load("urn:quillo:test:gain", 48000, 256);
    const auto gtk = Lv2Plugin::load("urn:quillo:test:gtk-only", 48000, 256);
    for (const auto &[name, scheme] :
         {std::pair{"dark", Scheme::dark}, std::pair{"light", Scheme::light}}) {
        Theme::current().install(scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        QWidget editor;
        editor.resize(600, 400);
        editor.show();
        PluginEditorWindows windows(&editor, keys);
        windows.open(0, PluginEditorWindows::title(0, QStringLiteral("Test Gain")), gain.get());
        ASSERT_TRUE(test::waitUntil([&] { return windows.window(0); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.window(0), test::kEventWaitMs));
        // The interface is another client's X window: only the screen has its picture, once the
        // server has drawn it (Test Gain's blue ground in the middle).
        QWidget *embedded = windows.window(0);
        QPixmap picture;
        EXPECT_TRUE(test::waitUntil([&] {
            picture = embedded->screen()->grabWindow(embedded->winId());
            const QImage image = picture.toImage();
            return image.pixel(image.rect().center()) == qRgb(0x30, 0x60, 0xa0);
        }));
        EXPECT_TRUE(picture.save(test::shotsFolder() + "/plugin-window-embedded-" + name + ".png"));
        windows.open(1, PluginEditorWindows::title(1, QStringLiteral("Test Gtk Only")), gtk.get());
        ASSERT_TRUE(test::waitUntil([&] { return windows.window(1); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.window(1), test::kEventWaitMs));
        test::saveShot(windows.window(1), QStringLiteral("plugin-window-generic-") + name);
        windows.closeAll();
    }
    Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                             M8Theme::TypeScale::md);
}

} // namespace
} // namespace quillo
