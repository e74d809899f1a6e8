/*
 * Checks that the theme follows the desktop's light or dark preference, using a fake settings
 * portal on a private D-Bus. The preference travels from the portal over the bus to Theme, where
 * the appearance setting decides whether it counts: "system" takes it, "dark" overrides it.
 * Answers cross the bus asynchronously, so the test polls until they have arrived.
 */
#include "core/AppSettings.h"
#include "design/FakeSettingsPortal.h"
#include "design/Theme.h"
#include "design/ThemeFixture.h"
#include "support/PrivateDBus.h"
#include "support/Wait.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillo {
namespace {

const QString kColorScheme = QStringLiteral("org.freedesktop.appearance/color-scheme");

class DesktopColorSchemeTest : public test::ThemeFixture
{
protected:
    void SetUp() override
    {
        ThemeFixture::SetUp();
        QString whyNot;
        // Without a bus the pointer is null and the test is skipped, not failed; a skip in SetUp()
        // also keeps the test body from running.
        m_bus = test::PrivateDBus::start(&whyNot);
        if (!m_bus)
            GTEST_SKIP() << "No private message bus: " << whyNot.toStdString();
    }

    std::unique_ptr<test::PrivateDBus> m_bus;
    QTemporaryDir m_dir;
    QSettings m_store{m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    AppSettings m_settings{m_store};
};

TEST_F(DesktopColorSchemeTest, SystemAppearanceTakesTheDesktopsPreferenceAndFollowsIt)
{
    struct Case {
        const char *name;
        QVariantMap portal;
        M8Theme::ColorScheme expected;
        // What the desktop said, empty for no preference; `expected` is what the theme makes of
        // it, dark when empty.
        std::optional<M8Theme::ColorScheme> desktop;
    };
    const Case cases[] = {
        {"prefers light",
         {{kColorScheme, QVariant(2u)}},
         M8Theme::ColorScheme::light,
         M8Theme::ColorScheme::light},
        {"prefers dark",
         {{kColorScheme, QVariant(1u)}},
         M8Theme::ColorScheme::dark,
         M8Theme::ColorScheme::dark},
        {"no preference", {{kColorScheme, QVariant(0u)}}, M8Theme::ColorScheme::dark, std::nullopt},
        {"no such setting", {}, M8Theme::ColorScheme::dark, std::nullopt},
    };
    Theme &theme = Theme::current();
    m_settings.setAppearance(QStringLiteral("system"));
    theme.follow(&m_settings);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own portal, which is destroyed at the end of the round, before the
        // next one starts.
        test::FakeSettingsPortal portal(m_bus->connect(), c.portal);
        theme.followDesktopColorScheme(m_bus->connect());
        // The theme's value alone would not do: the last case expects the same empty preference as
        // the one before, so it could match before the portal was even asked.
        ASSERT_TRUE(test::waitUntil([&] {
            portal.answerAll();
            return !portal.asked().isEmpty() && portal.waiting() == 0 &&
                   theme.desktopColorScheme() == c.desktop;
        }));
        EXPECT_EQ(theme.m8ColorScheme(), c.expected);
    }

    // The desktop switches while the app runs; a chosen appearance stays as chosen.
    test::FakeSettingsPortal portal(m_bus->connect(), {{kColorScheme, QVariant(1u)}});
    theme.followDesktopColorScheme(m_bus->connect());
    ASSERT_TRUE(test::waitUntil([&] {
        portal.answerAll();
        return theme.desktopColorScheme() == M8Theme::ColorScheme::dark;
    }));
    // The theme stands at dark, so a change to light shows that the announcement got through.
    portal.announce(kColorScheme, QVariant(2u));
    ASSERT_TRUE(
        test::waitUntil([&] { return theme.m8ColorScheme() == M8Theme::ColorScheme::light; }));
    m_settings.setAppearance(QStringLiteral("dark"));
    EXPECT_EQ(theme.m8ColorScheme(), M8Theme::ColorScheme::dark);
    portal.announce(kColorScheme, QVariant(2u));
    m_settings.setAppearance(QStringLiteral("system"));
    // Checked without a wait: the light preference is already known and must apply as soon as the
    // setting is "system" again.
    EXPECT_EQ(theme.m8ColorScheme(), M8Theme::ColorScheme::light);
}

} // namespace
} // namespace quillo
