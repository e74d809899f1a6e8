#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QStringList>
#include <QStringView>

class QPainter;

// The interface's symbols, drawn in code and looked up by their symbol names ("chevron.down",
// "magnifyingglass", "xmark.circle.fill" …). Names ending in ".fill" are solid; the others are
// drawn with lines whose width follows the weight, as text of that weight would. GUI thread.
namespace quillo::Glyphs {

// The side of the square every glyph is designed in.
inline constexpr double kGrid = 24.0;

// The note "♪" that the hero text role shows: neither of the interface's fonts has it, so it is
// drawn as this glyph at the role's size and weight.
inline constexpr QStringView kNote = u"music.note";

bool contains(QStringView name);
// Every known name, sorted.
QStringList names();

// The glyph's outline in a kGrid × kGrid square (y down), filled with its own fill rule; lines
// are already outlined at the width for `weight`. Empty for an unknown name. Cached.
QPainterPath path(QStringView name, QFont::Weight weight = QFont::Normal);

// Draws the glyph `size` pixels square, centred in `box`, in `colour`. An unknown name draws
// nothing (and is logged once).
void draw(QPainter &painter, QStringView name, const QRectF &box, double size, QFont::Weight weight,
          const QColor &colour);

} // namespace quillo::Glyphs
