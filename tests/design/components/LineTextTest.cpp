/*
 * Checks a one-line text widget: the size it asks for, and the text it displays when given less
 * room. Its style takes the font and the colour as functions, supplied here by two small helpers.
 */
#include "design/components/LineText.h"

#include "design/Theme.h"
#include "design/ThemeFixture.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace quillo {
namespace {

class LineTextTest : public test::ThemeFixture
{
};

QFont font()
{
    return QFont();
}

// Reads the palette when called, so it gives the ink of the theme in force at that moment.
QColor colour()
{
    return Theme::current().m8Palette().ink0;
}

TEST_F(LineTextTest, ElidesOnlyWhenAskedAndKeepsItsHeight)
{
    const QString text =
        QStringLiteral("backup-2024-01-02-030405 against backup-2024-01-01-000000");
    // Measured with the font the line itself uses, so a third of this width is certain to be too
    // narrow.
    const double natural = QFontMetricsF(font()).horizontalAdvance(text);
    for (const Qt::TextElideMode mode : {Qt::ElideNone, Qt::ElideRight, Qt::ElideMiddle}) {
        SCOPED_TRACE(int(mode));
        LineText line(text, {font, colour, mode});
        line.resize(line.sizeHint());
        EXPECT_EQ(line.displayedText(), text); // room for all of it
        EXPECT_GE(line.sizeHint().width(), int(natural));

        line.resize(int(natural / 3), line.sizeHint().height());
        const QString shown = line.displayedText();
        if (mode == Qt::ElideNone) {
            EXPECT_EQ(shown, text);
            // Without eliding the line may not shrink below its text; the checks after this branch
            // are for the eliding modes.
            EXPECT_EQ(line.minimumSizeHint(), line.sizeHint());
            continue;
        }
        EXPECT_LT(shown.size(), text.size());
        EXPECT_TRUE(shown.contains(u'…'));
        // One comparison covers both modes: the ellipsis must end the text for ElideRight and must
        // not for ElideMiddle.
        EXPECT_EQ(mode == Qt::ElideRight, shown.endsWith(u'…'));
        EXPECT_EQ(line.minimumSizeHint().height(), line.sizeHint().height());
        EXPECT_LT(line.minimumSizeHint().width(), line.sizeHint().width());
    }
}

TEST_F(LineTextTest, NewTextChangesTheSizeHint)
{
    LineText line(QStringLiteral("a"), {font, colour, Qt::ElideNone});
    const QSize small = line.sizeHint();
    line.setText(QStringLiteral("a much longer line"));
    EXPECT_EQ(line.text(), QStringLiteral("a much longer line"));
    EXPECT_GT(line.sizeHint().width(), small.width());
    EXPECT_EQ(line.sizeHint().height(), small.height());
}

} // namespace
} // namespace quillo
