/*
 * Checks the size, colours and heading font of a titled panel that holds a row of controls. The
 * first test compares child geometry with the heading rectangle, then renders the panel and
 * samples pixels against the current palette. The second switches the theme while a cluster exists
 * and expects its heading and row margin to follow without a call on the cluster.
 */
#include "design/components/M8KnobCluster.h"

#include "design/ThemeFixture.h"

#include <QFontMetricsF>
#include <QHBoxLayout>

#include "ControlTesting.h"
#include <gtest/gtest.h>

#include <cmath>

namespace quillo {
namespace {

class M8KnobClusterTest : public test::ThemeFixture
{
};

TEST_F(M8KnobClusterTest, HeadsARowOfControlsOnARoundedPanel)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    M8KnobCluster cluster(QStringLiteral("filter env"));
    auto *a = new QWidget;
    auto *b = new QWidget;
    a->setFixedSize(44, 70);
    b->setFixedSize(30, 40);
    cluster.addWidget(a);
    cluster.addWidget(b);
    cluster.resize(cluster.sizeHint());
    cluster.show();

    // The row sits under the heading, 12 apart, tops aligned, inside the 8 / 6 insets.
    const QRectF heading = cluster.headingRect();
    EXPECT_EQ(heading.topLeft(), QPointF(8, 6));
    EXPECT_EQ(a->geometry().topLeft(), QPoint(8, int(heading.bottom()) + 4));
    // QRect::right() is the last column inside the widget, hence the + 1: a spans 8 to 51, so b
    // starts at 51 + 1 + 12 = 64.
    EXPECT_EQ(b->geometry().left(), a->geometry().right() + 1 + 12);
    EXPECT_EQ(b->geometry().top(), a->geometry().top());
    // The width comes to 102; the height follows the taller control, 70 rather than 40.
    EXPECT_EQ(cluster.sizeHint(), QSize(8 + 44 + 12 + 30 + 8, a->geometry().top() + 70 + 6));

    // Heading: ink3 unless tinted, bold, 1 pt apart; the panel bg0 inside a border1 edge.
    EXPECT_EQ(cluster.headingColour(), palette.ink3);
    EXPECT_EQ(cluster.headingFont().weight(), QFont::Bold);
    EXPECT_EQ(cluster.headingFont().letterSpacing(), 1.0);
    // The title was given in lower case but is measured in capitals, rounded up to a whole pixel.
    EXPECT_EQ(
        heading.width(),
        std::ceil(
            QFontMetricsF(cluster.headingFont()).horizontalAdvance(QStringLiteral("FILTER ENV"))));
    QImage image = test::rendered(cluster);
    // Four pixels from the right edge lies within the 8 inset, so no control covers the sampled
    // background.
    EXPECT_TRUE(
        test::isColour(image.pixelColor(cluster.width() - 4, cluster.height() / 2), palette.bg0));
    EXPECT_TRUE(test::isColour(image.pixelColor(cluster.width() / 2, cluster.height() - 1),
                               palette.border1));
    EXPECT_TRUE(test::anyPixel(image, heading.toAlignedRect(), palette.ink3));
    cluster.setTint(Qt::red);
    EXPECT_EQ(cluster.headingColour(), QColor(Qt::red));

    // A long title keeps its natural size: the panel is never narrower than it.
    M8KnobCluster wide(QStringLiteral("a heading much wider than its one small control"));
    wide.addWidget(new QWidget);
    EXPECT_GE(wide.minimumWidth(), int(wide.headingRect().width()) + 16);
}

TEST_F(M8KnobClusterTest, TheHeadingFollowsTheTypeScaleInBothModes)
{
    M8KnobCluster cluster(QStringLiteral("amp"));
    // Read before the theme changes, since the xl size is checked as a ratio to it.
    const double md = cluster.headingFont().pointSizeF();
    Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::sans,
                             M8Theme::TypeScale::xl);
    const QFont xl = cluster.headingFont();
    EXPECT_DOUBLE_EQ(xl.pointSizeF(), md * 11.5 / 9);
    EXPECT_EQ(xl.family(), M8Theme::fontFamily(M8Theme::FontDesign::monospaced));
    // The row moved down with the taller heading.
    EXPECT_EQ(cluster.row().contentsMargins().top(), int(cluster.headingRect().bottom()) + 4);
}

} // namespace
} // namespace quillo
