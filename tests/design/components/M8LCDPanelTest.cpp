/*
 * Checks the LCD-style panel from its geometry to its pixels: the grid lines, the band that sweeps
 * over it while running, the placing of its content, and the painted result. Grid and band
 * positions come from static functions and are tested by plain numbers. The sweep is steered by
 * setting the animation's time directly, so the tests need not wait for it.
 */
#include "design/components/M8LCDPanel.h"

#include "design/ControlTesting.h"
#include "design/Theme.h"
#include "design/ThemeFixture.h"
#include "design/components/M8LCDGrid.h"
#include "design/components/M8TextField.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillo {
namespace {

class M8LCDPanelTest : public test::ThemeFixture
{
};

// The x of the leading vertical lines, or the y of the horizontal ones after them.
QList<double> positions(const QList<QLineF> &lines, QSizeF size, bool vertical)
{
    // Relies on the vertical lines coming first. The flag holds as long as lines run the full
    // height from y 0 and drops for good at the first that does not, so later lines count as
    // horizontal. This also works at width 0, where horizontal lines shrink to points: at size 0 ×
    // 5 the one at y 0 ends at y 0 and not at 5.
    QList<double> out;
    bool inVerticals = true;
    for (const QLineF &line : lines) {
        inVerticals =
            inVerticals && line.x1() == line.x2() && line.y1() == 0 && line.y2() == size.height();
        if (inVerticals == vertical)
            out << (vertical ? line.x1() : line.y1());
    }
    return out;
}

TEST_F(M8LCDPanelTest, GridLinesEveryFourPointsIncludingTheFarEdgeOnThePitch)
{
    struct Case {
        QSizeF size;
        QList<double> xs;
        QList<double> ys;
    };
    // A width of 10 ends its lines at 8, since 12 would lie outside; a width of 12 has a line on
    // its far edge. Width 0 still has the one at 0.
    const Case cases[] = {
        {{10, 10}, {0, 4, 8}, {0, 4, 8}},
        {{12, 8}, {0, 4, 8, 12}, {0, 4, 8}},
        {{0, 5}, {0}, {0, 4}},
    };
    for (const Case &c : cases) {
        const QList<QLineF> lines = M8LCDGrid::lines(c.size);
        EXPECT_EQ(positions(lines, c.size, true), c.xs);
        EXPECT_EQ(positions(lines, c.size, false), c.ys);
        // Vertical lines first, each across the whole grid.
        EXPECT_EQ(lines.first(), QLineF(0, 0, 0, c.size.height()));
        EXPECT_EQ(lines.last().x2(), c.size.width());
    }
}

TEST_F(M8LCDPanelTest, BandSweepsFromAboveTheTopToBelowTheBottomAndRestartsWhenTurnedOn)
{
    // The band is 40 high and travels the panel's height plus its own: −40 + 0.5 × 140 = 30 at
    // half way, and 100 at the end, just below the panel.
    EXPECT_EQ(M8LCDPanel::bandRect(0, {200, 100}), QRectF(0, -40, 200, 40));
    EXPECT_EQ(M8LCDPanel::bandRect(0.5, {200, 100}), QRectF(0, 30, 200, 40));
    EXPECT_EQ(M8LCDPanel::bandRect(1, {200, 100}), QRectF(0, 100, 200, 40));

    M8LCDPanel panel;
    panel.resize(200, 100);
    panel.show();
    QVariantAnimation &sweep = panel.sweepAnimation();
    EXPECT_EQ(sweep.state(), QAbstractAnimation::Stopped);

    panel.setRunning(true);
    EXPECT_EQ(sweep.state(), QAbstractAnimation::Running);
    EXPECT_EQ(sweep.duration(), 1800);
    // In Qt a loop count of −1 repeats until stopped.
    EXPECT_EQ(sweep.loopCount(), -1);
    EXPECT_EQ(sweep.easingCurve().type(), QEasingCurve::Linear);
    sweep.setCurrentTime(900);
    EXPECT_DOUBLE_EQ(panel.scanY(), 0.5);
    // 2250 ms is one full loop of 1800 plus 450, and 450 / 1800 = 0.25.
    sweep.setCurrentTime(1800 + 450); // the second sweep starts again from the top
    EXPECT_DOUBLE_EQ(panel.scanY(), 0.25);

    panel.setRunning(false);
    EXPECT_EQ(sweep.state(), QAbstractAnimation::Stopped);
    // Turning it on again must not resume at the old place; both the position and the time are
    // back at 0.
    panel.setRunning(true);
    EXPECT_EQ(panel.scanY(), 0);
    EXPECT_EQ(sweep.currentTime(), 0);

    // Off screen nothing animates; coming back starts from the top.
    sweep.setCurrentTime(600);
    // Hiding stops the animation but leaves the panel set to running, so showing it starts the
    // sweep with no further call.
    panel.hide();
    EXPECT_EQ(sweep.state(), QAbstractAnimation::Stopped);
    panel.show();
    EXPECT_EQ(sweep.state(), QAbstractAnimation::Running);
    EXPECT_EQ(panel.scanY(), 0);
}

TEST_F(M8LCDPanelTest, ContentSitsAtTheTopInsideThePaddingAndIsReplaced)
{
    M8LCDPanel panel;
    panel.setPadding(8);
    auto *label = new QLabel(QStringLiteral("READY"));
    label->setFixedHeight(20);
    panel.setContent(label);
    // The panel becomes the content's parent and with that its owner.
    EXPECT_EQ(label->parent(), &panel);
    EXPECT_EQ(panel.sizeHint(), label->sizeHint() + QSize(16, 16));
    panel.resize(200, 100);
    panel.show();
    // The width is 200 − 2 × 8 = 184. The height stays at the label's 20 and does not fill the
    // panel.
    EXPECT_EQ(label->geometry(), QRect(8, 8, 184, 20));

    // The guarded pointer turns null when the label is deleted. No events are processed in
    // between, so the replaced content must be deleted within the call.
    QPointer<QLabel> old = label;
    panel.setContent(new QLabel);
    EXPECT_TRUE(old.isNull());
}

// Wrapped content gets the height it needs at the panel's width, the panel asks its layout for
// that height, and a design control as content sits exactly at the padding.
TEST_F(M8LCDPanelTest, ContentGetsItsHeightForTheWidthAndSitsExactlyAtThePadding)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *panel = new M8LCDPanel;
    panel->setPadding(18);
    auto *prompt = new QLabel(QStringLiteral("Insert the card and press START BACKUP to begin. "
                                             "The backup keeps every version of the card."));
    prompt->setWordWrap(true);
    panel->setContent(prompt);
    column->addWidget(panel);
    // The stretch takes up the window's spare height; without it the panel could be given more
    // than it asks for and the height check below would not hold.
    column->addStretch(1);
    window.resize(160, 600);
    window.show();
    QCoreApplication::processEvents();

    // 36 is the padding of 18 on both sides.
    const int inner = panel->width() - 36;
    const int wrapped = prompt->heightForWidth(inner);
    // If the text did not wrap here, the height checks below would prove nothing, so the test
    // stops.
    ASSERT_GT(wrapped, prompt->sizeHint().height()); // more lines at this width
    EXPECT_TRUE(panel->hasHeightForWidth());
    EXPECT_EQ(panel->heightForWidth(panel->width()), wrapped + 36);
    EXPECT_EQ(prompt->geometry(), QRect(18, 18, inner, wrapped));
    EXPECT_EQ(panel->height(), wrapped + 36);

    M8LCDPanel controlPanel;
    controlPanel.setPadding(12);
    auto *field = new M8TextField(QStringLiteral("Name"));
    controlPanel.setContent(field);
    controlPanel.resize(300, 200);
    controlPanel.show();
    EXPECT_EQ(field->geometry(), QRect(12, 12, 300 - 24, field->sizeHint().height()));
}

TEST_F(M8LCDPanelTest, RendersGroundGridBorderAndTheAccentBand)
{
    M8LCDPanel panel;
    panel.resize(120, 100);
    panel.show();
    const M8Theme::Palette &p = Theme::current().m8Palette();
    // Point (2, 50) lies between the lines at x 0 and 4 and at y 48 and 52, so it shows the bare
    // ground; (60, 0) is on the top edge.
    QImage image = test::rendered(panel);
    EXPECT_TRUE(test::isColour(image.pixelColor(2, 50), p.bgLCD, 2)); // between grid lines
    EXPECT_TRUE(test::isColour(image.pixelColor(60, 0), p.border0, 2));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);                // the rounded corner
    EXPECT_NE(image.pixelColor(2, 50), image.pixelColor(4, 50)); // a grid line at x 4

    panel.setRunning(true);
    panel.sweepAnimation().setCurrentTime(900); // band 30…70, its middle at 50
    image = test::rendered(panel);
    // y 10 is above the band and y 50 at its middle, so one image gives both the plain and the lit
    // ground.
    const QColor ground = image.pixelColor(2, 10);
    const QColor middle = image.pixelColor(2, 50);
    EXPECT_GT(middle.red(), ground.red() + 40); // amber over the dark ground
    EXPECT_TRUE(test::isColour(image.pixelColor(2, 10), p.bgLCD, 2));
}

} // namespace
} // namespace quillo
