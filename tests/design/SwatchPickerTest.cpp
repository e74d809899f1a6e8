/*
 * Checks the accent picker, a row of five swatches whose places, colours and names come from
 * static functions. The pointer tests aim at points taken from those functions, shifted by the
 * picker's bounds, and watch both the selection and the selectionPicked signal. A click reports
 * even when the choice stays the same, while an arrow key reports just real moves, so the expected
 * signal counts follow different rules.
 */
#include "design/ThemeFixture.h"
#include "design/components/M8SwatchPicker.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using M8Theme::Accent;

class SwatchPickerTest : public test::ThemeFixture
{
};

TEST_F(SwatchPickerTest, FiveSwatchesInTheirOrderColoursAndNames)
{
    // Five cells of 28 with four gaps of 8: 140 + 32 = 172, so neighbours start 36 apart.
    EXPECT_EQ(M8SwatchPicker::rowSize(), QSizeF(172, 28));
    const struct {
        Accent accent;
        QColor colour;
        QString help;
        double left;
    } swatches[] = {
        {Accent::pink, QColor::fromRgbF(1.0f, 0.227f, 0.51f), "Pink", 0},
        {Accent::lime, QColor::fromRgbF(0.722f, 1.0f, 0.227f), "Lime", 36},
        {Accent::amber, QColor::fromRgbF(1.0f, 0.698f, 0.227f), "Amber", 72},
        {Accent::cyan, QColor::fromRgbF(0.227f, 0.902f, 1.0f), "Cyan", 108},
        {Accent::violet, QColor::fromRgbF(0.659f, 0.333f, 0.969f), "Violet", 144},
    };
    for (int index = 0; index < 5; ++index) {
        const auto &s = swatches[index];
        SCOPED_TRACE(s.help.toStdString());
        EXPECT_EQ(M8SwatchPicker::swatchColor(s.accent).rgb(), s.colour.rgb());
        EXPECT_EQ(M8SwatchPicker::helpText(s.accent), s.help);
        EXPECT_EQ(M8SwatchPicker::cellRect(index), QRectF(s.left, 0, 28, 28));
        // Dot and ring are centred in the 28 wide cell: insets of 4 and 1 leave 20 and 26.
        EXPECT_EQ(M8SwatchPicker::dotRect(index), QRectF(s.left + 4, 4, 20, 20));
        EXPECT_EQ(M8SwatchPicker::ringRect(index), QRectF(s.left + 1, 1, 26, 26));
        EXPECT_EQ(M8SwatchPicker::swatchAt({s.left + 14, 14}), s.accent);
    }
    EXPECT_EQ(M8SwatchPicker::swatchAt({31, 14}), std::nullopt); // between swatches
    // One below the row, whose height is 28.
    EXPECT_EQ(M8SwatchPicker::swatchAt({14, 29}), std::nullopt);
}

TEST_F(SwatchPickerTest, ClickSelectsAndReportsEvenTheSelectedSwatch)
{
    M8SwatchPicker picker(Accent::amber);
    picker.resize(picker.sizeHint());
    QSignalSpy picked(&picker, &M8SwatchPicker::selectionPicked);
    const QPointF origin = picker.bounds().topLeft();
    const auto clickAt = [&](QPointF point) {
        QTest::mouseClick(&picker, Qt::LeftButton, {}, (origin + point).toPoint());
    };

    // Index 3 is cyan, from x 108 to 136, with its centre at 122.
    clickAt(M8SwatchPicker::cellRect(3).center());
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).value<Accent>(), Accent::cyan);
    EXPECT_EQ(picker.selection(), Accent::cyan);
    clickAt(M8SwatchPicker::cellRect(3).center());
    EXPECT_EQ(picked.count(), 2);
    clickAt({31, 14}); // the gap
    EXPECT_EQ(picked.count(), 2);

    // Sent directly, so the test need not wait for the hover delay.
    QHelpEvent help(QEvent::ToolTip, (origin + M8SwatchPicker::cellRect(2).center()).toPoint(),
                    picker.mapToGlobal((origin + M8SwatchPicker::cellRect(2).center()).toPoint()));
    QApplication::sendEvent(&picker, &help);
    EXPECT_EQ(QToolTip::text(), "Amber");
    QToolTip::hideText();
}

TEST_F(SwatchPickerTest, OnlyTheSelectedSwatchGlowsAndWearsTheRingInEitherScheme)
{
    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        // The theme's accent is pink while the picker holds lime, so a ring that followed the
        // theme would show up on the wrong swatch.
        Theme::current().install(scheme, Accent::pink, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        M8SwatchPicker picker(Accent::lime);
        picker.resize(picker.sizeHint());
        const QImage image = test::rendered(picker);
        const QPointF origin = picker.bounds().topLeft();
        const auto at = [&](QPointF point) {
            return image.pixelColor(test::pictured(picker, origin + point).toPoint());
        };

        for (int index = 0; index < 5; ++index) {
            const Accent accent = M8Theme::kAccents[index];
            const QPointF centre = M8SwatchPicker::cellRect(index).center();
            EXPECT_EQ(at(centre).rgb(), M8SwatchPicker::swatchColor(accent).rgb());
            // Upwards from the centre the dot ends at 10, the ring at 13 and the cell at 14, so
            // these two points miss the dot: clear pixels there mean no ring and no glow.
            const QColor ring = at(centre + QPointF(0, -12));   // 1 inside the ring's edge
            const QColor glow = at(centre + QPointF(0, -15.5)); // outside the cell
            if (accent == Accent::lime) {
                EXPECT_EQ(ring.rgb(), Theme::current().m8Palette().ink0.rgb());
                EXPECT_GT(glow.alpha(), 0);
            } else {
                EXPECT_EQ(ring.alpha(), 0);
                EXPECT_EQ(glow.alpha(), 0);
            }
        }
    }
}

// One Tab stop: Left and Right pick the neighbour, stopping at either end; Tab shows the ring.
TEST_F(SwatchPickerTest, ArrowKeysPickTheNeighbourWhenTabbedTo)
{
    M8SwatchPicker picker(Accent::lime);
    QSignalSpy picked(&picker, &M8SwatchPicker::selectionPicked);
    // Taken before the picker gets the focus, to have a picture without the focus ring to compare
    // with.
    const QImage unfocused = test::rendered(picker);
    ASSERT_TRUE(test::showFocused(picker));
    EXPECT_NE(test::rendered(picker), unfocused);

    // The walk starts at lime. Left on pink, Up, and Right on violet change nothing, so eight keys
    // give five reports: pink, lime, amber, cyan, violet.
    const struct {
        Qt::Key key;
        Accent selection;
    } steps[] = {
        {Qt::Key_Left, Accent::pink},    {Qt::Key_Left, Accent::pink},
        {Qt::Key_Right, Accent::lime},   {Qt::Key_Right, Accent::amber},
        {Qt::Key_Up, Accent::amber},     {Qt::Key_Right, Accent::cyan},
        {Qt::Key_Right, Accent::violet}, {Qt::Key_Right, Accent::violet},
    };
    for (const auto &step : steps) {
        QTest::keyClick(&picker, step.key);
        EXPECT_EQ(picker.selection(), step.selection);
    }
    ASSERT_EQ(picked.count(), 5);
    EXPECT_EQ(picked.last().at(0).value<Accent>(), Accent::violet);
    // Violet is the fifth swatch, child 4 counted from 0.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&picker)->child(4)->state().checked);
}

} // namespace
} // namespace quillo
