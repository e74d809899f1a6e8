/*
 * Exercises the process-wide theme object from settings to pixels: a change in the stored settings
 * must reach the theme and be signalled once, a theme change must repaint open windows, and the
 * popups Qt builds itself must take on the theme's colours. The tests all act on the one
 * Theme::current(), so they lean on the fixture to put it back before and after. The two counting
 * widgets record paint passes, while the pixel helpers reduce a grabbed image to its dominant
 * colour and compare that with the palette.
 */
#include "design/Theme.h"

#include "core/AppSettings.h"
#include "design/M8Control.h"
#include "design/ThemeFixture.h"
#include "support/Wait.h"

#include <QApplication>
#include <QHash>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillo {
namespace {

// Stands for the design's own controls: it draws with the theme's accent and counts its paint
// passes.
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

// Derives straight from QWidget and uses nothing of the theme, so a repaint seen here shows that a
// change reaches foreign widgets as well.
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
    // The settings live in a temporary directory, so the user's own are not touched. Declaration
    // order matters: the settings go first, then the store, then the directory.
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    AppSettings settings(store);
    Theme &theme = Theme::current();
    QSignalSpy changed(&theme, &Theme::changed);

    // The spy is attached before this call, so a signal sent by following alone would be counted.
    // The defaults equal what the fixture installed, hence zero.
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
    // Scale and mode are two separate writes and give one signal each: 2 + 2 = 4.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(theme.m8Typography(),
              (M8Theme::Typography{M8Theme::TypeMode::sans, M8Theme::TypeScale::xl}));

    // Unrelated keys and unchanged values stay quiet.
    settings.setKeepCount(9);
    // Cyan and light are already in force, so writing them again must not signal.
    settings.setM8Accent(M8Theme::Accent::cyan);
    settings.setAppearance(QStringLiteral("light"));
    EXPECT_EQ(changed.count(), 4);

    // "system" is the dark theme while the desktop has no preference.
    settings.setAppearance(QStringLiteral("system"));
    EXPECT_EQ(theme.m8ColorScheme(), M8Theme::ColorScheme::dark);

    // Unfollowing has to come before the settings object dies at the end of the test. The fifth
    // signal is the step from light back to dark under "system"; neither this call nor the later
    // pink adds one.
    theme.follow(nullptr);
    settings.setM8Accent(M8Theme::Accent::pink);
    EXPECT_EQ(changed.count(), 5);
}

TEST_F(ThemeObjectTest, ChangeRepaintsControlsAndOtherWidgetsOfOpenWindows)
{
    QWidget window;
    // The layout belongs to the window and hands it both counters as children, so they are deleted
    // with it.
    auto *layout = new QVBoxLayout(&window);
    auto *control = new PaintCounter;
    auto *plain = new PlainCounter;
    plain->setMinimumSize(20, 20);
    layout->addWidget(control);
    layout->addWidget(plain);
    window.show();
    // The first paints come from showing the window. They are waited for and the queue is drained
    // before the counters go back to zero; otherwise a late first paint could pass for one caused
    // by the theme.
    ASSERT_TRUE(test::waitUntil([&] { return control->paints > 0 && plain->paints > 0; }));
    QCoreApplication::processEvents();
    control->paints = 0;
    plain->paints = 0;

    Theme::current().install(M8Theme::ColorScheme::light, M8Theme::Accent::violet,
                             M8Theme::TypeMode::mono, M8Theme::TypeScale::md);
    // Repaints are delivered through the event loop, so the counts are polled instead of read at
    // once.
    EXPECT_TRUE(test::waitUntil([&] { return control->paints > 0 && plain->paints > 0; }));
}

// The colour most pixels of `image` have.
QColor ground(const QImage &image)
{
    // Counts the pixels per colour, then picks the highest count.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    // A colour that is not in the table counts as 0, so the first entry replaces the starting
    // value unless that colour is itself in the image. On a tie the one met first stays. An empty
    // image yields black.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(most))
            most = it.key();
    return QColor(most);
}

// Within `tolerance` of one of the theme's grounds, channel by channel.
bool nearAGround(const QColor &colour, const M8Theme::Palette &palette, int tolerance = 24)
{
    // The three channels must match the same ground; red close to one and blue close to another is
    // no match. With a tolerance of 24, a channel of 40 passes against 20 but not against 10.
    for (const QColor &each : {palette.bg0, palette.bg1, palette.bg2, palette.bg3}) {
        if (std::abs(colour.red() - each.red()) <= tolerance &&
            std::abs(colour.green() - each.green()) <= tolerance &&
            std::abs(colour.blue() - each.blue()) <= tolerance)
            return true;
    }
    return false;
}

TEST_F(ThemeObjectTest, QtsOwnMenusTooltipsAndMessageBoxesWearTheTheme)
{
    // Both schemes run in one process, so colours left over from the dark pass would show up in
    // the light one.
    for (const M8Theme::ColorScheme scheme :
         {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        SCOPED_TRACE(scheme == M8Theme::ColorScheme::dark ? "dark" : "light");
        Theme::current().install(scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        const M8Theme::Palette &palette = Theme::current().m8Palette();

        QMenu menu;
        menu.addAction(QStringLiteral("Open"));
        QAction *off = menu.addAction(QStringLiteral("Eject Card"));
        off->setEnabled(false);
        // The menu is grabbed without being shown, so it must be polished first for its size hint
        // to reflect the final style and font.
        menu.ensurePolished();
        menu.resize(menu.sizeHint());
        const QImage menuImage = menu.grab().toImage();
        const QColor menuGround = ground(menuImage);
        EXPECT_TRUE(nearAGround(menuGround, palette)) << menuGround.name().toStdString();
        // Disabled items are not etched: nothing in their row is lighter than the ground and
        // the disabled ink.
        const int lightest = std::max(menuGround.lightness(), palette.ink2.lightness()) + 6;
        const QRect row = menu.actionGeometry(off);
        int etched = 0;
        // A comparison adds 0 or 1, so a failure prints how many pixels were too light. The 6
        // added above leaves room for rounding.
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                etched += QColor(menuImage.pixel(x, y)).lightness() > lightest;
        EXPECT_EQ(etched, 0);

        QToolTip::showText(QPoint(100, 100), QStringLiteral("A tip for the test"));
        // Qt offers no access to its tooltip widget, so it is searched for by class name among the
        // top-level widgets. The visibility test passes over a hidden one.
        QWidget *tip = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible())
                tip = widget;
        ASSERT_NE(tip, nullptr);
        const QColor tipGround = ground(tip->grab().toImage());
        EXPECT_TRUE(nearAGround(tipGround, palette)) << tipGround.name().toStdString();
        QToolTip::hideText();

        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Title"), QStringLiteral("A text"));
        box.ensurePolished();
        box.resize(box.sizeHint());
        const QColor boxGround = ground(box.grab().toImage());
        EXPECT_TRUE(nearAGround(boxGround, palette)) << boxGround.name().toStdString();
    }
}

} // namespace
} // namespace quillo
