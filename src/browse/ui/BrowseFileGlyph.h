#pragma once

#include <QColor>
#include <QImage>
#include <QMetaType>
#include <QString>

#include <array>

class QPainter;
class QRectF;

namespace quillo {

// The eleven pixel glyphs of the browse rows, in their listing order.
enum class BrowseFileGlyph {
    up,
    folder,
    audio,
    chip,
    archive,
    song,
    instrument,
    theme,
    scale,
    m8,
    file
};

// What a browse row stands for, from its name and directory flag. The first five cases carry a
// label (an upper-cased extension or format name); two kinds are equal when their case and label
// are. A value; any thread.
struct BrowseFileKind {
    enum class Case {
        audio,
        chip,
        archive,
        otherM8,
        file,
        up,
        folder,
        song,
        instrument,
        theme,
        scale
    };

    Case kind = Case::file;
    QString label; // empty for the six cases without one

    static BrowseFileKind make(Case kind, const QString &label = {});
    // The kind of a file or folder named `name` (its last path component). Pure; never fails.
    static BrowseFileKind fromFileName(const QString &name, bool isDirectory);

    // Whether the case carries a label.
    bool hasLabel() const;
    BrowseFileGlyph glyph() const;

    bool operator==(const BrowseFileKind &) const = default;
};

namespace BrowseFileGlyphs {

inline constexpr int kPixels = 7;
// The side of a drawn glyph: each bitmap pixel becomes a 2 × 2 square.
inline constexpr double kSide = 14;

// Every glyph in listing order.
const std::array<BrowseFileGlyph, 11> &all();
// The bitmap, top row first: seven strings of seven characters, "#" opaque and " " clear.
const std::array<const char *, kPixels> &rows(BrowseFileGlyph glyph);
// The bitmap as a 7 × 7 mask (black, alpha 255 or 0), made once per process. Any thread.
const QImage &image(BrowseFileGlyph glyph);
// Draws `glyph` kSide square, centred in `box`, in `colour`, with hard pixel edges.
void paint(QPainter &painter, BrowseFileGlyph glyph, const QRectF &box, const QColor &colour);

} // namespace BrowseFileGlyphs

} // namespace quillo

Q_DECLARE_METATYPE(quillo::BrowseFileKind)
