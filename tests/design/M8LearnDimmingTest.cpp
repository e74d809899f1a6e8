/*
 * Checks a dimming that is attached to a widget and fades what its descendants paint, with nested
 * dimmings multiplied and mouse input passed over while dimmed. Opacity is read both from the
 * lookup and from the alpha of a rendered white square. The tests switch reduced motion on to get
 * final values at once and off to watch the fade.
 */
#include "design/M8LearnDimming.h"

#include "design/M8Control.h"
#include "design/ReduceMotion.h"
#include "support/Wait.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillo {
namespace {

// A square of solid white.
class WhiteSquare : public M8Control
{
public:
    explicit WhiteSquare(QWidget *parent) : M8Control(parent) {}

protected:
    QSize boundsSizeHint() const override { return {10, 10}; }
    void paintControl(QPainter &painter) override { painter.fillRect(bounds(), Qt::white); }
};

// The square's alpha as it paints itself, over nothing.
int paintedAlpha(WhiteSquare &square)
{
    // Starting from transparent, the alpha left by solid white is the opacity itself: 255
    // undimmed, 102 at 0.4.
    QImage image(square.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty flags leave out the window background, which would otherwise add alpha of its own.
    square.render(&image, {}, QRegion(), QWidget::RenderFlags());
    return qAlpha(image.pixel(5, 5));
}

class M8LearnDimmingTest : public ::testing::Test
{
protected:
    // The override outlives a test, so it is cleared here even when an assertion ended the test
    // early.
    ~M8LearnDimmingTest() override { overrideReduceMotion(std::nullopt); }
};

TEST_F(M8LearnDimmingTest, DimmingsMultiplyAndTheDimmedTakeNoPointer)
{
    overrideReduceMotion(true);
    QWidget row;
    QWidget group(&row);
    WhiteSquare square(&group);
    square.resize(10, 10);
    EXPECT_EQ(paintedAlpha(square), 255);

    M8LearnDimming::on(&group).setDimmed(true);
    EXPECT_TRUE(group.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_DOUBLE_EQ(M8LearnDimming::opacity(&square), 0.4);
    // Alpha is a whole number, hence the tolerance of 1: 0.16 × 255 below is 40.8.
    EXPECT_NEAR(paintedAlpha(square), 0.4 * 255, 1);

    // Nested: 0.4 × 0.4.
    M8LearnDimming::on(&row).setDimmed(true);
    EXPECT_DOUBLE_EQ(M8LearnDimming::opacity(&square), 0.4 * 0.4);
    EXPECT_NEAR(paintedAlpha(square), 0.16 * 255, 1);
    // Asking again for the same widget returns the dimming already attached, not a second one.
    EXPECT_EQ(&M8LearnDimming::on(&row), M8LearnDimming::find(&row));

    M8LearnDimming::on(&row).setDimmed(false);
    M8LearnDimming::on(&group).setDimmed(false);
    EXPECT_FALSE(group.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(paintedAlpha(square), 255);
}

TEST_F(M8LearnDimmingTest, FadesOverAQuarterSecondUnlessMotionIsReduced)
{
    overrideReduceMotion(false);
    QWidget group;
    M8LearnDimming &dimming = M8LearnDimming::on(&group);
    dimming.setDimmed(true);
    EXPECT_TRUE(dimming.animation().isRunning());
    EXPECT_EQ(dimming.animation().animation().duration(), M8LearnDimming::kFadeMs);
    EXPECT_TRUE(test::waitUntil([&] { return dimming.amount() == M8LearnDimming::kOpacity; }));

    // The changed setting applies to an existing dimming from its next change on.
    overrideReduceMotion(true);
    dimming.setDimmed(false);
    EXPECT_FALSE(dimming.animation().isRunning());
    EXPECT_EQ(dimming.amount(), 1.0);
}

} // namespace
} // namespace quillo
