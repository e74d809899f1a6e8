/*
 * Sorts file names into kinds and draws the small pixel glyph of each kind. A name goes through
 * fromFileName() to a kind, glyph() maps that to a glyph, and paint() draws it from a mask made
 * out of the text bitmaps. The bitmaps, the masks and all() are tied to the enum: its values index
 * the first two, so a new glyph needs an entry in each table at the matching place, and the array
 * sizes of 11 must grow with it.
 */
#include "browse/ui/BrowseFileGlyph.h"

#include "browse/BrowseNodeKind.h"
#include "chip/ChipFileNames.h"
#include "chip/ChipTuneService.h"
#include "design/components/Paint.h"

#include <QPainter>
#include <QRectF>

namespace quillo {

BrowseFileKind BrowseFileKind::make(Case kind, const QString &label)
{
    BrowseFileKind made;
    // Set before the test below, because hasLabel() reads it. A label passed for a case that has
    // none is dropped, so that two folder kinds stay equal whatever the caller gave.
    made.kind = kind;
    if (made.hasLabel())
        made.label = label;
    return made;
}

BrowseFileKind BrowseFileKind::fromFileName(const QString &name, bool isDirectory)
{
    // First, so that a folder named "live.m8s" is a folder and not a song.
    if (isDirectory)
        return make(Case::folder);
    const QString extension = BrowseNodeKind::lowerExtension(name);
    // The four exact extensions must come before the "m8" prefix test further down, which would
    // match them too.
    if (extension == u"m8s")
        return make(Case::song);
    if (extension == u"m8i")
        return make(Case::instrument);
    if (extension == u"m8t")
        return make(Case::theme);
    if (extension == u"m8n")
        return make(Case::scale);
    if (audioFileExtensions().contains(extension))
        return make(Case::audio, extension.toUpper());
    // The module and TFMX tests get the whole name, not just the extension. An extension in the
    // audio list has already been taken as audio by now.
    if (const std::optional<QString> format = ChipTuneService::moduleFormat(name))
        return make(Case::chip, format->toUpper());
    if (extension == u"sid")
        return make(Case::chip, QStringLiteral("SID"));
    if (ChipTuneService::isTFMXName(name))
        return make(Case::chip, QStringLiteral("TFMX"));
    if (archiveExtensions().contains(extension))
        return make(Case::archive, extension.toUpper());
    // What is left of the "m8" family: "m8x" becomes otherM8 with the label "M8X".
    if (extension.startsWith(u"m8"))
        return make(Case::otherM8, extension.toUpper());
    return make(Case::file, extension.toUpper());
}

bool BrowseFileKind::hasLabel() const
{
    // Each case is listed and there is no default, so the compiler can warn about a new one. The
    // return after the switch serves only values outside the enum.
    switch (kind) {
    case Case::audio:
    case Case::chip:
    case Case::archive:
    case Case::otherM8:
    case Case::file:
        return true;
    case Case::up:
    case Case::folder:
    case Case::song:
    case Case::instrument:
    case Case::theme:
    case Case::scale:
        return false;
    }
    return false;
}

BrowseFileGlyph BrowseFileKind::glyph() const
{
    switch (kind) {
    case Case::up:
        return BrowseFileGlyph::up;
    case Case::folder:
        return BrowseFileGlyph::folder;
    case Case::song:
        return BrowseFileGlyph::song;
    case Case::instrument:
        return BrowseFileGlyph::instrument;
    case Case::theme:
        return BrowseFileGlyph::theme;
    case Case::scale:
        return BrowseFileGlyph::scale;
    case Case::audio:
        return BrowseFileGlyph::audio;
    case Case::chip:
        return BrowseFileGlyph::chip;
    case Case::archive:
        return BrowseFileGlyph::archive;
    // The one case whose glyph goes by a different name.
    case Case::otherM8:
        return BrowseFileGlyph::m8;
    case Case::file:
        return BrowseFileGlyph::file;
    }
    return BrowseFileGlyph::file;
}

namespace BrowseFileGlyphs {

namespace {

using Bitmap = std::array<const char *, kPixels>;

// clang-format off
constexpr std::array<Bitmap, 11> kBitmaps{{
    {"       ", "   #   ", "  ###  ", " ## ## ", "##   ##", "#     #", "       "}, // up
    {"       ", "###    ", "#######", "#     #", "#     #", "#######", "       "}, // folder
    {"  #    ", "  # #  ", "# # # #", "# # # #", "# # # #", "  # #  ", "  #    "}, // audio
    {" # # # ", "#######", "#     #", "# ### #", "#     #", "#######", " # # # "}, // chip
    {"#######", "#  #  #", "#######", "#  #  #", "#  #  #", "#  #  #", "#######"}, // archive
    {"  #####", "  #   #", "  #   #", "  #   #", "### ###", "### ###", "       "}, // song
    {"#######", "# # # #", "# # # #", "# # # #", "# # # #", "#######", "       "}, // instrument
    {"#######", "#  ####", "#  ####", "#  ####", "#  ####", "#######", "       "}, // theme
    {"     ##", "     ##", "   ####", "   ####", " ######", " ######", "       "}, // scale
    {"####   ", "#  ##  ", "#   ## ", "# ## # ", "# ## # ", "#    # ", "###### "}, // m8
    {"####   ", "#  ##  ", "#   ## ", "#    # ", "#    # ", "#    # ", "###### "}, // file
}};
// clang-format on

std::array<QImage, 11> makeImages()
{
    std::array<QImage, 11> images;
    for (const BrowseFileGlyph glyph : all()) {
        QImage mask(kPixels, kPixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the loop writes only the opaque ones.
        mask.fill(Qt::transparent);
        const Bitmap &bitmap = rows(glyph);
        // Strings are indexed row first, but setPixel() takes x and then y, hence the swapped
        // order.
        for (int r = 0; r < kPixels; ++r)
            for (int c = 0; c < kPixels; ++c)
                if (bitmap[size_t(r)][c] == '#')
                    mask.setPixel(c, r, qRgba(0, 0, 0, 255));
        images[size_t(glyph)] = mask;
    }
    return images;
}

} // namespace

const std::array<BrowseFileGlyph, 11> &all()
{
    // makeImages() walks this list, so a glyph left out here would have a null image and draw
    // nothing useful.
    static constexpr std::array<BrowseFileGlyph, 11> glyphs{
        BrowseFileGlyph::up,         BrowseFileGlyph::folder,  BrowseFileGlyph::audio,
        BrowseFileGlyph::chip,       BrowseFileGlyph::archive, BrowseFileGlyph::song,
        BrowseFileGlyph::instrument, BrowseFileGlyph::theme,   BrowseFileGlyph::scale,
        BrowseFileGlyph::m8,         BrowseFileGlyph::file};
    return glyphs;
}

const std::array<const char *, kPixels> &rows(BrowseFileGlyph glyph)
{
    // The enum value is the index, so kBitmaps must keep the order of the enum.
    return kBitmaps[size_t(glyph)];
}

const QImage &image(BrowseFileGlyph glyph)
{
    // A function-local static: built once, safely, by the first caller on any thread.
    static const std::array<QImage, 11> images = makeImages();
    return images[size_t(glyph)];
}

void paint(QPainter &painter, BrowseFileGlyph glyph, const QRectF &box, const QColor &colour)
{
    // Centres the glyph: a 20 × 20 box at 0,0 has its centre at 10,10 and puts the origin at 3,3.
    const QPointF origin(box.center().x() - kSide / 2, box.center().y() - kSide / 2);
    const QImage &mask = image(glyph);
    // Each opaque pixel is a 2 × 2 square snapped to device pixels, so no edge is blended.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The mask only says where to paint; the colour comes from the caller. Column 3 of row 1 lands
    // 6 right of and 2 below the origin.
    for (int r = 0; r < kPixels; ++r)
        for (int c = 0; c < kPixels; ++c)
            if (qAlpha(mask.pixel(c, r)) != 0)
                painter.fillRect(
                    Paint::snapped(painter, QRectF(origin + QPointF(2 * c, 2 * r), QSizeF(2, 2))),
                    colour);
    // Gives the caller back its own antialiasing setting.
    painter.restore();
}

} // namespace BrowseFileGlyphs

} // namespace quillo
