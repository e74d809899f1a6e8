/*
 * Checks the small text components in two ways. Static functions are called with plain numbers,
 * strings or type settings and compared with exact results; widgets are built under the theme and
 * asked for their text, colour, height for a width, geometry or painted pixels. Palette colours
 * are read from Theme::current(), so those checks follow the theme, while font sizes, gaps and
 * letter spacing are written out and need changing along with the components.
 */
#include "design/ThemeFixture.h"
#include "design/components/M8FlowChevron.h"
#include "design/components/M8Label.h"
#include "design/components/M8MetaBlock.h"
#include "design/components/M8Prompt.h"
#include "design/components/M8StatRow.h"

#include <QFontMetricsF>
#include <QLabel>

#include "ControlTesting.h"
#include <gtest/gtest.h>

#include <cmath>

namespace quillo {
namespace {

using M8Theme::FontChoice;
using M8Theme::FontDesign;
using M8Theme::TypeMode;
using M8Theme::TypeScale;

// The tests that build widgets run on this fixture; the geometry tests for M8StatRow and
// M8FlowChevron need no theme and use plain TEST.
class LabelsTest : public test::ThemeFixture
{
};

TEST_F(LabelsTest, LabelTextPrefixFontAndColour)
{
    EXPECT_EQ(M8Label::displayed(QStringLiteral("backup sets"), true),
              QStringLiteral("\u2500\u2500 BACKUP SETS"));
    // Without any text the prefix stays, trailing space included.
    EXPECT_EQ(M8Label::displayed(QString(), true), QStringLiteral("\u2500\u2500 "));
    // Upper-casing can lengthen a text: ß becomes SS, so six letters turn into seven.
    EXPECT_EQ(M8Label::displayed(QStringLiteral("straße"), false), QStringLiteral("STRASSE"));

    struct Case {
        TypeScale scale;
        double size;
    };
    // The type mode asked for is sans, yet the design stays monospaced; between these cases only
    // the size follows the scale.
    for (const Case &c :
         {Case{TypeScale::xs, 7.5}, Case{TypeScale::md, 9}, Case{TypeScale::xl, 11.5}})
        EXPECT_EQ(M8Label::fontChoice({TypeMode::sans, c.scale}),
                  (FontChoice{c.size, QFont::Bold, FontDesign::monospaced}));
    // QFont keeps letter spacing in steps of 1/64, so 1.2 can come back as 77/64, about 1.203, and
    // an exact comparison would fail.
    EXPECT_NEAR(M8Label::labelFont().letterSpacing(), 1.2, 1.0 / 64);

    M8Label label(QStringLiteral("name"));
    EXPECT_EQ(label.text(), QStringLiteral("NAME"));
    EXPECT_EQ(label.color(), Theme::current().m8Palette().ink3);
    const QColor tint(1, 2, 3);
    label.setTint(tint);
    EXPECT_EQ(label.color(), tint);
    label.setPrefix(true);
    EXPECT_EQ(label.text(), QStringLiteral("\u2500\u2500 NAME"));

    // A long caption wraps: narrower means taller.
    M8Label longLabel(QStringLiteral("a caption of several words that wraps"));
    EXPECT_TRUE(longLabel.hasHeightForWidth());
    EXPECT_GT(longLabel.heightForWidth(60), longLabel.heightForWidth(1000));
}

TEST(M8StatRowGeometryTest, SharesTheRowBetweenCaptionAndValue)
{
    using W = M8StatRow::Widths;
    EXPECT_EQ(M8StatRow::widths(300, 50, 80), (W{50, 80}));
    // Too long a value: the caption keeps its width, the value takes the rest (28 apart).
    EXPECT_EQ(M8StatRow::widths(200, 50, 400), (W{50, 122}));
    // Too long a caption beside a short value: the caption wraps in the rest.
    EXPECT_EQ(M8StatRow::widths(200, 400, 40), (W{132, 40}));
    // Both too long: what is left after the gap is halved, 228 - 28 = 200 into 100 each. A row
    // narrower than the gap, 10 wide, gives both zero and not a negative width.
    EXPECT_EQ(M8StatRow::widths(228, 400, 400), (W{100, 100}));
    EXPECT_EQ(M8StatRow::widths(10, 40, 40), (W{0, 0}));
}

TEST_F(LabelsTest, StatRowKeepsItsValueOnOneLineShortenedInTheMiddle)
{
    EXPECT_EQ(M8StatRow::labelFontChoice({TypeMode::sans, TypeScale::md}),
              (FontChoice{9, QFont::Bold, FontDesign::monospaced}));
    EXPECT_EQ(M8StatRow::valueFontChoice({TypeMode::sans, TypeScale::md}),
              (FontChoice{12, QFont::DemiBold, FontDesign::monospaced}));

    const QString value = QStringLiteral("Songs/very/long/path/to/a/project.m8s");
    M8StatRow row(QStringLiteral("path"), value);
    const int oneLine = row.heightForWidth(2000);
    // A value that wrapped would make the narrow row taller than the wide one.
    EXPECT_EQ(row.heightForWidth(200), oneLine);
    EXPECT_EQ(row.shownValue(10000), value); // as passed, lower case kept
    const QString shown = row.shownValue(120);
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith(u'S'));
    EXPECT_TRUE(shown.endsWith(u's'));

    // Painted: value at the right edge in ink0.
    row.resize(300, row.heightForWidth(300));
    const QImage image = test::rendered(row);
    const QRect rightHalf(150, 0, 150, row.height());
    EXPECT_TRUE(test::anyPixel(image, rightHalf, Theme::current().m8Palette().ink0));
}

TEST_F(LabelsTest, MetaBlockStacksCaptionOverValue)
{
    EXPECT_EQ(M8MetaBlock::labelFontChoice({TypeMode::mono, TypeScale::md}),
              (FontChoice{10, QFont::Bold, FontDesign::monospaced}));
    EXPECT_EQ(M8MetaBlock::valueFontChoice({TypeMode::mono, TypeScale::md}),
              (FontChoice{11, QFont::DemiBold, FontDesign::monospaced}));
    M8MetaBlock block(QStringLiteral("size"), QStringLiteral("12 kB"));
    EXPECT_NEAR(block.labelFont().letterSpacing(), 0.8, 1.0 / 64);
    // The caption is measured in the upper case it is shown in. The height is rounded up once,
    // after adding: 12.4 + 2 + 13.3 gives 28, where rounding each part first would give 29.
    const double label =
        WrappedText::measure(QStringLiteral("SIZE"), block.labelFont(), 500, 0).height();
    const double value =
        WrappedText::measure(QStringLiteral("12 kB"), block.valueFont(), 500, 0).height();
    EXPECT_EQ(block.heightForWidth(500), int(std::ceil(label + 2 + value)));
    // Narrow, the value wraps below its caption.
    EXPECT_GT(block.heightForWidth(30), block.heightForWidth(500));
}

TEST_F(LabelsTest, PromptMarkerBeforeContentOnOneBaseline)
{
    M8Prompt prompt(QStringLiteral("Insert the card"));
    ASSERT_NE(prompt.textContent(), nullptr);
    EXPECT_EQ(prompt.textContent()->style().lineSpacing, 3.0);
    prompt.resize(prompt.sizeHint());
    prompt.show();
    const QRect content = prompt.content()->geometry();
    const double markerWidth =
        QFontMetricsF(prompt.markerFont()).horizontalAdvance(M8Prompt::kMarker);
    EXPECT_NEAR(content.left() - prompt.bounds().left(), markerWidth + 10, 1.0);

    // A widget of the caller's inherits the body font unless it sets its own.
    auto *label = new QLabel(QStringLiteral("text"));
    // The prompt becomes the label's parent, so Qt deletes the label along with it and the test
    // does not.
    M8Prompt custom(label);
    EXPECT_EQ(label->font(), Theme::current().m8Typography().bodyFont());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::current().m8Palette().ink1);
    EXPECT_EQ(label->parentWidget(), &custom);
}

TEST(M8FlowChevronTest, OpenChevronPointingRight)
{
    // Three elements are one move and two lines; closing the shape would add a fourth. The tip
    // sits on the right edge at half height: 10 + 8 = 18 and 20 + 16 / 2 = 28.
    const QPainterPath path = M8FlowChevron::path(QRectF(10, 20, 8, 16));
    ASSERT_EQ(path.elementCount(), 3);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(10, 20));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(18, 28));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(10, 36));
    // Zero width: a vertical line down the left edge.
    const QPainterPath flat = M8FlowChevron::path(QRectF(5, 0, 0, 10));
    EXPECT_EQ(QPointF(flat.elementAt(1)), QPointF(5, 5));
    EXPECT_EQ(QPointF(flat.elementAt(2)), QPointF(5, 10));
}

} // namespace
} // namespace quillo
