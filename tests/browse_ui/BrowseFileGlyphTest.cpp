/*
 * Checks the path from a file name to its drawn symbol: the name gives a kind with an optional
 * label, the kind gives a glyph, and the glyph gives seven rows of seven characters. Those rows
 * are the reference for the two picture tests, which compare the glyph's image and a painted
 * canvas with them pixel by pixel.
 */
#include "browse/ui/BrowseFileGlyph.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Case = BrowseFileKind::Case;

TEST(BrowseFileGlyphTest, KindFromFileName)
{
    struct Row {
        const char *name;
        bool isDirectory;
        Case kind;
        const char *label;
    };
    // The label is the extension in upper case, so "loop.Aiff" gives "AIFF". A leading dot, a
    // trailing dot or no dot leaves it empty. Names such as "mod.mytune" are known by the part
    // before the dot. The folder flag outranks the extension: "drums.wav" as a folder is a folder.
    const Row rows[] = {
        {"Kick.WAV", false, Case::audio, "WAV"},
        {"loop.Aiff", false, Case::audio, "AIFF"},
        {"Song.M8S", false, Case::song, ""},
        {"x.m8i", false, Case::instrument, ""},
        {"x.m8t", false, Case::theme, ""},
        {"x.m8n", false, Case::scale, ""},
        {"x.m8p", false, Case::otherM8, "M8P"},
        {"README", false, Case::file, ""},
        {".DS_Store", false, Case::file, ""},
        {"ends.", false, Case::file, ""},
        {"notes.txt", false, Case::file, "TXT"},
        {"tune.sid", false, Case::chip, "SID"},
        {"mdat.anything", false, Case::chip, "TFMX"},
        {"song.MOD", false, Case::chip, "MOD"},
        {"mod.mytune", false, Case::chip, "MOD"},
        {"mod.title.wav", false, Case::audio, "WAV"}, // audio wins over the Amiga prefix
        {"disk.ADF", false, Case::archive, "ADF"},
        {"pack.lzh", false, Case::archive, "LZH"},
        {"drums.wav", true, Case::folder, ""},
        {"Samples", true, Case::folder, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const BrowseFileKind kind =
            BrowseFileKind::fromFileName(QString::fromUtf8(row.name), row.isDirectory);
        EXPECT_EQ(kind.kind, row.kind);
        EXPECT_EQ(kind.label, QString::fromUtf8(row.label));
    }
}

TEST(BrowseFileGlyphTest, KindsCompareCaseAndLabel)
{
    EXPECT_EQ(BrowseFileKind::make(Case::file, "TXT"), BrowseFileKind::make(Case::file, "TXT"));
    EXPECT_NE(BrowseFileKind::make(Case::file, "TXT"), BrowseFileKind::make(Case::otherM8, "TXT"));
    EXPECT_NE(BrowseFileKind::make(Case::file, "TXT"), BrowseFileKind::make(Case::file, "DOC"));
    // The six cases without a label never carry one.
    EXPECT_EQ(BrowseFileKind::make(Case::folder, "X"), BrowseFileKind::make(Case::folder));
}

TEST(BrowseFileGlyphTest, EveryKindHasItsGlyph)
{
    // One row for each kind, 11 in all, the same number of glyphs that the image test expects. A
    // new kind needs a row here and a glyph there.
    const std::pair<Case, BrowseFileGlyph> table[] = {
        {Case::up, BrowseFileGlyph::up},           {Case::folder, BrowseFileGlyph::folder},
        {Case::song, BrowseFileGlyph::song},       {Case::instrument, BrowseFileGlyph::instrument},
        {Case::theme, BrowseFileGlyph::theme},     {Case::scale, BrowseFileGlyph::scale},
        {Case::audio, BrowseFileGlyph::audio},     {Case::chip, BrowseFileGlyph::chip},
        {Case::archive, BrowseFileGlyph::archive}, {Case::otherM8, BrowseFileGlyph::m8},
        {Case::file, BrowseFileGlyph::file},
    };
    for (const auto &[kind, glyph] : table) {
        EXPECT_EQ(BrowseFileKind::make(kind, "ANY").glyph(), glyph);
        EXPECT_EQ(BrowseFileKind::make(kind).glyph(), glyph); // the label plays no part
    }
}

TEST(BrowseFileGlyphTest, ImagesAreTheBitmaps)
{
    ASSERT_EQ(BrowseFileGlyphs::all().size(), 11U);
    for (const BrowseFileGlyph glyph : BrowseFileGlyphs::all()) {
        SCOPED_TRACE(int(glyph));
        const QImage &image = BrowseFileGlyphs::image(glyph);
        ASSERT_EQ(image.size(), QSize(7, 7));
        const auto &rows = BrowseFileGlyphs::rows(glyph);
        for (int r = 0; r < 7; ++r) {
            // Checked before the inner loop, which reads seven characters of the row.
            ASSERT_EQ(qstrlen(rows[size_t(r)]), 7U);
            // The column is x and the row is y, so the indexes swap between pixel(c, r) and
            // rows[r][c]. Alpha must be exactly 255 or 0, which rules out softened edges.
            for (int c = 0; c < 7; ++c)
                EXPECT_EQ(qAlpha(image.pixel(c, r)), rows[size_t(r)][c] == '#' ? 255 : 0)
                    << "row " << r << " column " << c;
        }
    }
    // One glyph spelled out, so a shifted table cannot pass.
    EXPECT_STREQ(BrowseFileGlyphs::rows(BrowseFileGlyph::up)[3], " ## ## ");
}

TEST(BrowseFileGlyphTest, PaintsHardTwoByTwoSquares)
{
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage canvas(QSize(20, 20) * ratio, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter works in 20 by 20 logical units while the image has 20
        // or 40 pixels a side. It has to be set before the painter is created.
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixels are read. Antialiasing is turned
            // on so that the squares must come out hard even then.
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::Antialiasing);
            BrowseFileGlyphs::paint(painter, BrowseFileGlyph::chip, QRectF(3, 3, 14, 14),
                                    QColor(255, 0, 0));
        }
        const auto &rows = BrowseFileGlyphs::rows(BrowseFileGlyph::chip);
        const int scale = int(2 * ratio);
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                // Turns an image pixel into a place inside the 14-unit square that starts at 3;
                // two units make one cell. At ratio 2, x = 10 gives 10 / 2 - 3 = 2, which is
                // column 1.
                const int gx = x / int(ratio) - 3;
                const int gy = y / int(ratio) - 3;
                const bool inside = gx >= 0 && gy >= 0 && gx < 14 && gy < 14;
                // inside is tested first, so a pixel outside the square does not index the rows
                // with a negative or too large number.
                const bool on = inside && rows[size_t(gy / 2)][gx / 2] == '#';
                ASSERT_EQ(canvas.pixel(x, y), on ? qRgba(255, 0, 0, 255) : 0U)
                    << "pixel " << x << "," << y << " scale " << scale;
            }
        }
    }
}

} // namespace
} // namespace quillo
