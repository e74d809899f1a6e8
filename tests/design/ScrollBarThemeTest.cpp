/*
 * Checks that the scroll bars of the running application paint their groove in the current theme's
 * colour and follow when another scheme is installed, by reading pixels from a shown scroll area.
 */
#include "design/ScrollBarTheme.h"

#include "design/Theme.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace quillo {
namespace {

using M8Theme::Accent;
using M8Theme::ColorScheme;
using M8Theme::TypeMode;
using M8Theme::TypeScale;

// A point of the scroll bar's groove below its handle.
QRgb groovePixel(QScrollBar &bar)
{
    const QImage image = bar.grab().toImage();
    // The test never scrolls, so the handle stays at the top and the pixels near the lower end
    // belong to the groove.
    return image.pixel(image.width() / 2, image.height() - 3);
}

TEST(ScrollBarThemeTest, ScrollBarsPaintTheGrooveInTheThemeAndFollowItsChanges)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    const std::unique_ptr<QObject> polisher(installScrollBarTheme(*app));
    Theme::current().install(ColorScheme::dark, Accent::amber, TypeMode::mono, TypeScale::md);

    QScrollArea area;
    auto *content = new QWidget;
    content->setMinimumSize(100, 2000);
    area.setWidget(content);
    area.resize(200, 300);
    area.show();
    QScrollBar &bar = *area.verticalScrollBar();
    ASSERT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.width(), 10);
    EXPECT_EQ(groovePixel(bar), Theme::current().m8Palette().bg0.rgb());

    Theme::current().install(ColorScheme::light, Accent::amber, TypeMode::mono, TypeScale::md);
    EXPECT_EQ(groovePixel(bar), Theme::current().m8Palette().bg0.rgb());
    // If both schemes had the same bg0, the check above would pass without a repaint.
    EXPECT_NE(Theme::current().m8Palette().bg0, M8Theme::Palette::dark().bg0);

    // This test has no fixture to reset the shared theme, so it drops the fixed light scheme
    // itself.
    Theme::current().install(std::nullopt, Accent::amber, TypeMode::mono, TypeScale::md);
}

} // namespace
} // namespace quillo
