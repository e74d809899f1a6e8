/*
 * Checks the glyph outlines first as geometry and then as pixels. Points and boxes on the paths,
 * in the units of the kGrid square, show that shapes fit, thicken with the weight and keep their
 * holes; a drawing into an image then shows place, size and colour. The names looped over come
 * from Glyphs::names(), so a glyph added there is held to the common rules without a change here.
 */
#include "design/Glyphs.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(GlyphsTest, EveryGlyphFitsItsSquareAndHeavierWeightsAreBolder)
{
    const QStringList all = Glyphs::names();
    // An empty list would let the loop over it pass without checking a glyph.
    ASSERT_FALSE(all.isEmpty());
    for (const QString &name : {QStringLiteral("chevron.down"), QStringLiteral("magnifyingglass"),
                                QStringLiteral("xmark"), QStringLiteral("xmark.circle.fill"),
                                QStringLiteral("checkmark")})
        EXPECT_TRUE(all.contains(name)) << name.toStdString();

    const QRectF square(0, 0, Glyphs::kGrid, Glyphs::kGrid);
    for (const QString &name : all) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(Glyphs::contains(name));
        const QPainterPath regular = Glyphs::path(name, QFont::Normal);
        const QPainterPath bold = Glyphs::path(name, QFont::Bold);
        ASSERT_FALSE(regular.isEmpty());
        EXPECT_TRUE(square.contains(regular.boundingRect()));
        EXPECT_TRUE(square.contains(bold.boundingRect()));
        // Lines get wider with the weight; solid-only glyphs stay the same.
        const QRectF r = regular.boundingRect();
        const QRectF b = bold.boundingRect();
        // Areas of the bounding boxes are compared, and the 1e-6 lets a solid-only glyph, whose
        // two boxes are equal, pass in spite of rounding. A regular box of 10 by 10 allows a bold
        // area from 100 up to 12 * 12 = 144.
        EXPECT_LE(b.width() * b.height() + 1e-6, (r.width() + 2) * (r.height() + 2));
        EXPECT_GE(b.width() * b.height() + 1e-6, r.width() * r.height());
    }
    EXPECT_FALSE(Glyphs::contains(u"no.such.symbol"));
    EXPECT_TRUE(Glyphs::path(u"no.such.symbol").isEmpty());
}

TEST(GlyphsTest, ShapesHaveTheirHolesAndStrokes)
{
    const QPainterPath chevron = Glyphs::path(u"chevron.down", QFont::Bold);
    EXPECT_TRUE(chevron.contains(QPointF(12, 15.5))); // the point of the V
    EXPECT_FALSE(chevron.contains(QPointF(12, 10)));  // open above it
    const QPainterPath clear = Glyphs::path(u"xmark.circle.fill", QFont::Normal);
    EXPECT_TRUE(clear.contains(QPointF(12, 4)));   // the disc
    EXPECT_FALSE(clear.contains(QPointF(12, 12))); // the cross cut out of it
    const QPainterPath search = Glyphs::path(u"magnifyingglass", QFont::Normal);
    EXPECT_TRUE(search.contains(QPointF(10.5, 4)));     // the lens rim
    EXPECT_FALSE(search.contains(QPointF(10.5, 10.5))); // the open lens
    EXPECT_TRUE(search.contains(QPointF(19, 19)));      // the handle
}

TEST(GlyphsTest, TheNoteHasAHeadAStemAndAFlag)
{
    const QPainterPath note = Glyphs::path(Glyphs::kNote, QFont::ExtraBold);
    EXPECT_TRUE(note.contains(QPointF(8, 17.5)));  // the head
    EXPECT_TRUE(note.contains(QPointF(12, 9)));    // the stem
    EXPECT_TRUE(note.contains(QPointF(17.3, 11))); // the flag's end
    EXPECT_FALSE(note.contains(QPointF(6, 8)));    // open left of the stem
    EXPECT_FALSE(note.contains(QPointF(16, 18)));  // and under the flag
}

TEST(GlyphsTest, DrawsCentredAtTheAskedSizeInTheColour)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the alpha check below needs this fill.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Glyphs::draw(painter, u"stop.fill", QRectF(0, 0, 40, 40), 24, QFont::Normal, Qt::red);
    // An unknown name must draw nothing: it comes second over the same square, so any blue it
    // painted at the centre would show in the check of pixel 20, 20.
    Glyphs::draw(painter, u"no.such.symbol", QRectF(0, 0, 40, 40), 24, QFont::Normal, Qt::blue);
    painter.end();
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(9, 20).alpha(), 0); // the 13-unit square spans 13.5…26.5
    EXPECT_EQ(image.pixelColor(14, 20), QColor(Qt::red));
}

} // namespace
} // namespace quillo
