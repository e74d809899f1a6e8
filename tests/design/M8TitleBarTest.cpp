/*
 * Checks the title bar's texts and fonts, its layout, its signals and its painting. The text and
 * font checks call static functions; the other tests build a bar at a fixed size, then measure its
 * children in the bar's coordinates, click them or sample rendered pixels. A change of file or
 * size reaches the children through the layout, so events are processed before the geometry is
 * read.
 */
#include "design/components/M8TitleBar.h"

#include "core/AppVersion.h"
#include "design/Theme.h"
#include "design/ThemeFixture.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8TabBar.h"

#include <QSignalSpy>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using M8Theme::TypeMode;
using M8Theme::TypeScale;
using test::placed;

class M8TitleBarTest : public test::ThemeFixture
{
};

TEST_F(M8TitleBarTest, TextsAndTheirSizesOnEveryScale)
{
    EXPECT_EQ(M8TitleBar::versionText(), QStringLiteral("v") + appVersionString());
    EXPECT_EQ(M8TitleBar::editorTitle("kick.wav"), QStringLiteral("EDITOR · kick.wav"));
    // An empty name gets no special case: the prefix stays, trailing space included.
    EXPECT_EQ(M8TitleBar::editorTitle(""), QStringLiteral("EDITOR · "));

    // The name has the sizes of the title role and the version those of the caption role: at xl 13
    // × 1.25 = 16.25 rounds to 16.5, and 10 × 1.25 = 12.5 needs no rounding.
    const std::tuple<TypeScale, double, double> sizes[] = {
        {TypeScale::xs, 11, 8.5}, {TypeScale::md, 13, 10}, {TypeScale::xl, 16.5, 12.5}};
    for (const auto &[scale, name, version] : sizes) {
        EXPECT_EQ(M8TitleBar::nameFontChoice({TypeMode::mono, scale}).size, name);
        EXPECT_EQ(M8TitleBar::versionFontChoice({TypeMode::sans, scale}).size, version);
    }
    // The name's design follows the mode, while the version stays monospaced even in sans mode.
    EXPECT_EQ(M8TitleBar::nameFontChoice({TypeMode::sans, TypeScale::md}).design,
              M8Theme::FontDesign::standard);
    EXPECT_EQ(M8TitleBar::versionFontChoice({TypeMode::sans, TypeScale::md}).design,
              M8Theme::FontDesign::monospaced);
    EXPECT_EQ(M8TitleBar::versionFontChoice({TypeMode::sans, TypeScale::md}).weight, QFont::Medium);
}

TEST_F(M8TitleBarTest, MarkAtTheLeadingInsetTabsAtTheTrailingAndTheEditorButtonOnlyWithAFile)
{
    M8TitleBar bar;
    bar.resize(1000, 44);
    // A child of a hidden window is never visible, so without show() the check that the button is
    // hidden would prove nothing.
    bar.show();
    EXPECT_EQ(bar.sizeHint().height(), 44);
    EXPECT_FALSE(bar.editorButton()->isVisible());
    EXPECT_EQ(bar.markGroup()->mapTo(&bar, QPoint(0, 0)).x(), 14);
    const QRectF tabs = placed(*bar.tabBar(), bar);
    EXPECT_EQ(tabs.right(), 1000 - 14);
    // Half a pixel of slack, since a tab bar of odd height cannot sit exactly in the middle of 44
    // rows.
    EXPECT_NEAR(tabs.center().y(), 22, 0.5);

    // A long name: the button stops at 280, right after the mark group.
    bar.setEditorFile(QStringLiteral("a very long sample name ").repeated(8) + ".wav");
    QApplication::processEvents();
    ASSERT_TRUE(bar.editorButton()->isVisible());
    const QRectF button = placed(*bar.editorButton(), bar);
    EXPECT_EQ(button.width(), 280);
    const QRect group = bar.markGroup()->geometry();
    // QRect::right() is the last column inside the rectangle, hence the + 1 before the gap of 16.
    // The QRectF edges used for the button and the tabs are true edges and need no correction.
    EXPECT_EQ(button.left(), group.right() + 1 + 16);
    EXPECT_GE(tabs.left() - button.right(), 32);

    // A narrow window squeezes the button before anything else.
    bar.resize(button.left() + 32 + tabs.width() + 14 + 100, 44);
    QApplication::processEvents();
    EXPECT_LT(placed(*bar.editorButton(), bar).width(), 280);
    EXPECT_EQ(placed(*bar.tabBar(), bar).width(), tabs.width());

    bar.setEditorFile(std::nullopt);
    EXPECT_FALSE(bar.editorButton()->isVisible());
}

TEST_F(M8TitleBarTest, ClicksReachTheOwner)
{
    M8TitleBar bar;
    // The button is hidden without a file, so one is set before it is clicked.
    bar.setEditorFile(QStringLiteral("kick.wav"));
    bar.resize(1000, 44);
    bar.show();
    QSignalSpy editor(&bar, &M8TitleBar::showEditorRequested);
    QSignalSpy tabs(&bar, &M8TitleBar::tabSelected);
    EXPECT_EQ(bar.editorButton()->toolTip(), QStringLiteral("Bring the sample editor forward"));
    QTest::mouseClick(bar.editorButton(), Qt::LeftButton, {},
                      bar.editorButton()->bounds().center().toPoint());
    EXPECT_EQ(editor.count(), 1);

    M8TabBar *tabBar = bar.tabBar();
    // Options count from 0, so this is the third tab.
    QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->optionRect(2).center().toPoint());
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs.at(0).at(0).value<MainTab>(), MainTab::browse);
}

TEST_F(M8TitleBarTest, FillAndBottomLineFollowThePalette)
{
    M8TitleBar bar;
    bar.resize(800, 44);
    QImage image = test::rendered(bar);
    const M8Theme::Palette &dark = Theme::current().m8Palette();
    // Row 10 is plain fill, while 43 is the last of the 44 rows and carries the line.
    EXPECT_TRUE(test::isColour(image.pixelColor(400, 10), dark.bg0));
    EXPECT_TRUE(test::isColour(image.pixelColor(400, 43), dark.border1));

    // The bar already exists when the theme changes, so the second picture shows whether it takes
    // up a new palette without being rebuilt.
    Theme::current().install(M8Theme::ColorScheme::light, M8Theme::Accent::amber, TypeMode::mono,
                             TypeScale::md);
    image = test::rendered(bar);
    const M8Theme::Palette &light = Theme::current().m8Palette();
    EXPECT_TRUE(test::isColour(image.pixelColor(400, 10), light.bg0));
    EXPECT_TRUE(test::isColour(image.pixelColor(400, 43), light.border1));
}

} // namespace
} // namespace quillo
