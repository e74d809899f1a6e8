#include "app/QuilloApp.h"

#include "app/AppDelegate.h"
#include "core/AppSettings.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace quillo {
namespace {

// The application as test programs host it, in a temporary home: it asks no onboarding
// question and so marks nothing, and it wires the delegate to the settings it opened.
TEST(QuilloAppTest, UnderATestHostOnboardingIsNeitherStartedNorMarkedDone)
{
    test::TestTree tree;
    const test::ScopedEnv home("HOME", tree.mkdir("home").toUtf8());
    const test::ScopedEnv state("XDG_STATE_HOME", tree.mkdir("state").toUtf8());
    const test::ScopedEnv data("XDG_DATA_HOME", tree.mkdir("data").toUtf8());
    const QString settingsFile = tree.path("Quillo.conf");
    {
        QuilloApp app({.testHost = true, .settingsFile = settingsFile});
        EXPECT_FALSE(app.services().startsWithOnboarding);
        EXPECT_FALSE(app.services().settings.onboardingCompleted());

        app.services().settings.setMenuBarMode(true);
        EXPECT_FALSE(app.services().delegate.shouldQuitAfterLastWindowClosed());
        app.services().settings.setMenuBarMode(false);
        EXPECT_TRUE(app.services().delegate.shouldQuitAfterLastWindowClosed());
    }
    EXPECT_FALSE(QSettings(settingsFile, QSettings::IniFormat).contains("onboardingCompleted"));
}

} // namespace
} // namespace quillo
