/*
 * Checks the typed-entry side of a fader's value display. The parse cases need no widget: text
 * goes in with a range and a grid, and a number or nothing comes out. The widget tests share a
 * fixture that puts the readout beside a plain line edit in an active window, since entry depends
 * on keyboard focus. They open the entry, type into its field, end it in different ways, and watch
 * the signal count, the focus and the painted pixels.
 */
#include "design/components/M8FaderReadout.h"

#include "design/ThemeFixture.h"
#include "support/Wait.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

// The first number found is rounded to the nearest multiple of the grid, counted from zero, and
// only then clamped. With 1 to 10 by 3, 11 rounds to 12 and is clamped to 10; clamping first would
// give 9. A grid of 0 skips the rounding, and text without a digit gives no value.
TEST(M8FaderReadoutParseTest, ReadsTheFirstNumberLeniently)
{
    struct Case {
        const char *text;
        double lower, upper, grid;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"\u22126,5 dB", -24, 24, 0, -6.5},
        {"+3", -24, 24, 0, 3},
        {"-.5", -24, 24, 0, -0.5},
        {".5", -24, 24, 0, 0.5},
        {"1.", -24, 24, 0, 1},
        {"1e3", -24, 24, 0, 1},
        {"gain 12 then 3", -24, 24, 0, 12},
        {"--5", -24, 24, 0, -5},
        {"99", -24, 24, 0, 24},
        {"\u2212100", -24, 24, 0, -24},
        {"1.26", -24, 24, 0.1, 1.3},
        {"-1.25", -24, 24, 0.1, -1.3}, // halves away from zero
        {"1.26", -24, 24, 0, 1.26},
        {"10", 1, 10, 3, 9},
        {"11", 1, 10, 3, 10},
        {"letters", -24, 24, 0, std::nullopt},
        {".", -24, 24, 0, std::nullopt},
        {"-", -24, 24, 0, std::nullopt},
        {"", -24, 24, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> value =
            M8FaderReadout::parse(QString::fromUtf8(c.text), c.lower, c.upper, c.grid);
        // Stops the test on a mismatch, so *c.value below is read only when both sides hold a
        // number.
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.value);
        }
    }
}

class M8FaderReadoutTest : public test::ThemeFixture
{
protected:
    void SetUp() override
    {
        ThemeFixture::SetUp();
        auto *column = new QVBoxLayout(&window);
        // Both widgets start without a parent; the layout hands them to the window, which deletes
        // them.
        readout = new M8FaderReadout;
        other = new QLineEdit;
        column->addWidget(readout);
        column->addWidget(other);
        readout->setCaption(QStringLiteral("OUT"));
        readout->setRange(-24, 24);
        readout->setGrid(0.1);
        // The entry opens with this text, unit included, so parse has to read it back: "-6.0 dB"
        // gives -6 and counts as no change.
        readout->setFormat([](double v) { return QString::number(v, 'f', 1) + " dB"; });
        readout->setValue(-6);
        window.resize(120, 80);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kEventWaitMs));
    }

    void doubleClick()
    {
        QTest::mouseDClick(readout, Qt::LeftButton, {}, readout->bounds().center().toPoint());
    }
    void type(const QString &text)
    {
        // Selecting everything first makes the keys replace the opening text instead of adding to
        // it.
        readout->field()->selectAll();
        QTest::keyClicks(readout->field(), text);
    }

    QWidget window;
    M8FaderReadout *readout = nullptr;
    QLineEdit *other = nullptr;
};

TEST_F(M8FaderReadoutTest, ReturnAppliesATypedChangeAndEverythingElseThrowsItAway)
{
    QSignalSpy typed(readout, &M8FaderReadout::valueTyped);

    doubleClick();
    ASSERT_TRUE(readout->isTyping());
    EXPECT_EQ(readout->field()->text(), QStringLiteral("-6.0 dB"));
    EXPECT_TRUE(readout->field()->hasFocus());
    // The comma counts as the decimal separator, and the 0.1 grid turns 1.26 into 1.3.
    type(QStringLiteral("1,26"));
    QTest::keyClick(readout->field(), Qt::Key_Return);
    EXPECT_FALSE(readout->isTyping());
    EXPECT_FALSE(readout->field()->isVisible());
    ASSERT_EQ(typed.count(), 1);
    EXPECT_DOUBLE_EQ(typed[0][0].toDouble(), 1.3);

    // The value it already shows, text without a number, Escape, focus elsewhere: no call.
    doubleClick();
    QTest::keyClick(readout->field(), Qt::Key_Return);
    doubleClick();
    type(QStringLiteral("loud"));
    QTest::keyClick(readout->field(), Qt::Key_Return);
    doubleClick();
    type(QStringLiteral("3"));
    QTest::keyClick(readout->field(), Qt::Key_Escape);
    EXPECT_FALSE(readout->isTyping());
    doubleClick();
    type(QStringLiteral("4"));
    other->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(readout->isTyping());
    EXPECT_EQ(typed.count(), 1);

    // Learn mode: no entry starts, and one under way ends.
    doubleClick();
    readout->setLearning(true);
    EXPECT_FALSE(readout->isTyping());
    doubleClick();
    EXPECT_FALSE(readout->isTyping());
    readout->setLearning(false);
    // Learning is off again here, so only the disabled state can refuse the entry.
    readout->setEnabled(false);
    readout->startEntry();
    EXPECT_FALSE(readout->isTyping());
    EXPECT_EQ(typed.count(), 1);
}

TEST_F(M8FaderReadoutTest, TypedTextIsRightAlignedOnlyWhenTrailing)
{
    readout->setAlignment(Qt::AlignTrailing);
    EXPECT_TRUE(readout->field()->alignment() & Qt::AlignRight);
    // A centred readout still types from the left.
    readout->setAlignment(Qt::AlignHCenter);
    EXPECT_TRUE(readout->field()->alignment() & Qt::AlignLeft);
    readout->setAlignment(Qt::AlignLeading);
    EXPECT_TRUE(readout->field()->alignment() & Qt::AlignLeft);

    const M8Theme::Typography xl{M8Theme::TypeMode::sans, M8Theme::TypeScale::xl};
    EXPECT_EQ(M8FaderReadout::fontChoice(xl),
              (M8Theme::FontChoice{11.5, QFont::Bold, M8Theme::FontDesign::monospaced}));
}

TEST_F(M8FaderReadoutTest, PaintsCaptionAndValueThenTheAccentField)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    const QColor tint = M8Theme::toColor(M8Theme::components(M8Theme::Accent::cyan));
    readout->setCaptionTint(tint);
    const QRect valueLine = readout->valueLineRect().toRect();
    // The caption sits on a line of the same height directly above the value.
    const QRect captionLine = valueLine.translated(0, -valueLine.height());

    QImage image = test::rendered(*readout);
    EXPECT_TRUE(test::anyPixel(image, captionLine, tint));
    EXPECT_TRUE(test::anyPixel(image, valueLine, palette.ink0));
    // bg3 is the entry field's background, so it must be missing until an entry starts.
    EXPECT_FALSE(test::anyPixel(image, valueLine, palette.bg3));

    readout->startEntry();
    image = test::rendered(*readout);
    EXPECT_TRUE(test::isColour(image.pixelColor(valueLine.left(), valueLine.center().y()),
                               Theme::current().m8Accent()));
    EXPECT_TRUE(
        test::isColour(image.pixelColor(valueLine.left() + 2, valueLine.top() + 2), palette.bg3));
}

} // namespace
} // namespace quillo
