#include "design/Theme.h"

#include "core/AppSettings.h"
#include "design/M8Control.h"
#include "design/ThemeFixture.h"
#include "support/Wait.h"

#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillo {
namespace {

class PaintCounter : public M8Control
{
public:
    using M8Control::M8Control;
    int paints = 0;

protected:
    QSize boundsSizeHint() const override { return {40, 20}; }
    void paintControl(QPainter &painter) override
    {
        ++paints;
        painter.fillRect(bounds(), theme().m8Accent());
    }
};

class PlainCounter : public QWidget
{
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

class ThemeObjectTest : public test::ThemeFixture
{
};

TEST_F(ThemeObjectTest, FollowsTheFourSettingsAndSignalsEachChangeOnce)
{
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    AppSettings settings(store);
    Theme &theme = Theme::current();
    QSignalSpy changed(&theme, &Theme::changed);

    theme.follow(&settings); // all defaults: nothing changes
    EXPECT_EQ(changed.count(), 0);

    settings.setM8Accent(M8Theme::Accent::cyan);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(theme.m8Accent(), M8Theme::toColor(M8Theme::components(M8Theme::Accent::cyan)));

    settings.setAppearance(QStringLiteral("light"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(theme.m8ColorScheme(), M8Theme::ColorScheme::light);
    EXPECT_EQ(theme.m8Palette(), M8Theme::Palette::light());
    EXPECT_EQ(theme.monitor().kind, M8Theme::Monitor::Kind::lcd);

    settings.setM8TypeScale(M8Theme::TypeScale::xl);
    settings.setM8TypeMode(M8Theme::TypeMode::sans);
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(theme.m8Typography(),
              (M8Theme::Typography{M8Theme::TypeMode::sans, M8Theme::TypeScale::xl}));

    // Unrelated keys and unchanged values stay quiet.
    settings.setKeepCount(9);
    settings.setM8Accent(M8Theme::Accent::cyan);
    settings.setAppearance(QStringLiteral("light"));
    EXPECT_EQ(changed.count(), 4);

    // "system" is the dark theme while the desktop has no preference.
    settings.setAppearance(QStringLiteral("system"));
    EXPECT_EQ(theme.m8ColorScheme(), M8Theme::ColorScheme::dark);

    theme.follow(nullptr);
    settings.setM8Accent(M8Theme::Accent::pink);
    EXPECT_EQ(changed.count(), 5);
}

TEST_F(ThemeObjectTest, ChangeRepaintsControlsAndOtherWidgetsOfOpenWindows)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *control = new PaintCounter;
    auto *plain = new PlainCounter;
    plain->setMinimumSize(20, 20);
    layout->addWidget(control);
    layout->addWidget(plain);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return control->paints > 0 && plain->paints > 0; }));
    QCoreApplication::processEvents();
    control->paints = 0;
    plain->paints = 0;

    Theme::current().install(M8Theme::ColorScheme::light, M8Theme::Accent::violet,
                             M8Theme::TypeMode::mono, M8Theme::TypeScale::md);
    EXPECT_TRUE(test::waitUntil([&] { return control->paints > 0 && plain->paints > 0; }));
}

} // namespace
} // namespace quillo
