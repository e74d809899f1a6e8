/*
 * Checks an accent-tinted push button at three depths: static functions that turn numbers into
 * geometry, colours and fonts, a live button under a changing theme, and the pixels of its
 * rendered picture. The layout and colour checks need no widget, so they do without the theme
 * fixture. The font and painting checks compare the button with the current theme, and a theme
 * installed in mid-test has to show in a button that already exists.
 */
#include "design/components/M8AccentButton.h"

#include "design/Theme.h"
#include "design/ThemeFixture.h"
#include "support/Wait.h"

#include <QSignalSpy>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

class M8AccentButtonTest : public test::ThemeFixture
{
};

// A suite name of its own, because GoogleTest does not let TEST and TEST_F share one.
TEST(M8AccentButtonLayoutTest, PaddingSymbolAndTitle)
{
    struct Case {
        double titleWidth;
        bool symbol;
        QSizeF size;
        QRectF symbolRect;
        QRectF title;
    };
    // The widths add up as 12 + 40 + 12 = 64, and with the symbol as 12 + 13 + 6 + 40 + 12 = 83.
    // The symbol is centred in the height: (28 - 13) / 2 = 7.5. An empty title keeps both
    // paddings, 24.
    const Case cases[] = {
        {40, false, {64, 28}, {}, {12, 0, 40, 28}},
        {40, true, {83, 28}, {12, 7.5, 13, 13}, {31, 0, 40, 28}},
        {0, false, {24, 28}, {}, {12, 0, 0, 28}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.titleWidth << c.symbol);
        const M8AccentButton::Layout layout = M8AccentButton::layout(c.titleWidth, c.symbol);
        EXPECT_EQ(layout.size, c.size);
        EXPECT_EQ(layout.symbol, c.symbolRect);
        EXPECT_EQ(layout.title, c.title);
    }
    const QColor accent(255, 178, 58);
    EXPECT_NEAR(M8AccentButton::fillColor(accent).alphaF(), 0.1, 0.005);
    EXPECT_NEAR(M8AccentButton::borderColor(accent).alphaF(), 0.6, 0.005);
    // rgb() leaves the alpha out, so this compares the colour channels alone.
    EXPECT_EQ(M8AccentButton::borderColor(accent).rgb(), accent.rgb());
}

TEST_F(M8AccentButtonTest, UpperCasedTrackedTitleFollowsTheTypeScaleAtAFixedHeight)
{
    using M8Theme::FontChoice;
    using M8Theme::FontDesign;
    M8AccentButton button(QStringLiteral("straße 2"), QStringLiteral("plus"));
    // Upper-casing turns ß into SS, so 8 characters are shown as 9; assistive technology still
    // gets the title as given.
    EXPECT_EQ(button.displayedTitle(), QStringLiteral("STRASSE 2"));
    // QFont keeps the spacing in steps of 1/64, so 1.2 does not come back exactly.
    EXPECT_NEAR(button.titleFont().letterSpacing(), 1.2, 1.0 / 64);
    EXPECT_EQ(button.accessibleName(), QStringLiteral("straße 2"));
    const int mdWidth = button.sizeHint().width();

    struct Case {
        M8Theme::TypeMode mode;
        M8Theme::TypeScale scale;
        double size;
    };
    const Case cases[] = {
        {M8Theme::TypeMode::mono, M8Theme::TypeScale::md, 10},
        {M8Theme::TypeMode::sans, M8Theme::TypeScale::xs, 8.5},
        {M8Theme::TypeMode::sans, M8Theme::TypeScale::xl, 12.5},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(M8AccentButton::titleFontChoice({c.mode, c.scale}),
                  (FontChoice{c.size, QFont::Bold, FontDesign::monospaced}));
    }

    // At the largest scale the title grows; the height stays 28.
    Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::sans,
                             M8Theme::TypeScale::xl);
    EXPECT_EQ(button.sizeHint().height(), 28);
    EXPECT_GT(button.sizeHint().width(), mdWidth);
}

TEST_F(M8AccentButtonTest, ClickRunsTheAction)
{
    M8AccentButton button(QStringLiteral("Go"));
    button.resize(button.sizeHint());
    QSignalSpy clicked(&button, &M8PressableButton::clicked);
    EXPECT_EQ(button.pressableStyle(), M8PressableStyle::button());
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.bounds().center().toPoint());
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(M8AccentButtonTest, RendersTintedFillAccentBorderAndRingWhenFocused)
{
    M8AccentButton button(QStringLiteral("Go"));
    // The bounds in the rendered picture.
    const QRectF frame(QPointF(button.overhang().left(), button.overhang().top()),
                       button.sizeHint());
    const QColor accent = Theme::current().m8Accent();

    QImage image = test::rendered(button);
    // Just inside the left edge, clear of the title: the 10 % fill over nothing.
    const QColor fill = image.pixelColor(QPointF(frame.left() + 5, frame.center().y()).toPoint());
    EXPECT_NEAR(fill.alphaF(), 0.1, 0.02);
    const QColor border = image.pixelColor(QPointF(frame.left(), frame.center().y()).toPoint());
    // Border and fill overlap here: 0.6 + 0.1 * (1 - 0.6) = 0.64.
    EXPECT_NEAR(border.alphaF(), 0.6 + 0.1 * 0.4, 0.03);
    // Two pixels outside the bounds, in the overhang, where an unfocused button leaves the picture
    // clear.
    const QPoint ring = QPointF(frame.left() - 2, frame.center().y()).toPoint();
    EXPECT_EQ(image.pixelColor(ring).alpha(), 0);

    // Focus given by the window or a click draws no ring; focus reached by Tab does.
    button.show();
    // hasFocus() is true only in the active window, so the activation has to arrive before it is
    // checked.
    QApplication::setActiveWindow(&button);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&button, test::kEventWaitMs));
    button.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(button.hasFocus());
    EXPECT_EQ(test::rendered(button).pixelColor(ring).alpha(), 0);
    ASSERT_TRUE(test::showFocused(button));
    image = test::rendered(button);
    EXPECT_EQ(image.pixelColor(ring).rgb(), accent.rgb());
}

} // namespace
} // namespace quillo
