#include "design/GlyphRecipes.h"

#include <utility>

// The symbols of the settings sections.
namespace quillo::Glyphs {

namespace {

void roundedRect(QPainterPath &into, const QRectF &rect, double radius)
{
    into.addRoundedRect(rect, radius, radius);
}

} // namespace

void addSettingsGlyphs(RecipeTable &table)
{
    // A painter's palette: a rounded blob with a thumb hole and four paint dots.
    table.emplace(QStringLiteral("paintpalette.fill"), [](Builder &b) {
        b.solids.addEllipse(QPointF(12, 12), 10, 8.5);
        b.cutDisc({15.5, 16.2}, 2.2);
        b.cutDisc({7, 10}, 1.6);
        b.cutDisc({11, 7}, 1.6);
        b.cutDisc({16, 7.6}, 1.6);
        b.cutDisc({18.2, 11.6}, 1.4);
    });
    // A drive: a flat box with a status light and a slot.
    table.emplace(QStringLiteral("externaldrive.fill"), [](Builder &b) {
        roundedRect(b.solids, QRectF(2, 7, 20, 11), 2.5);
        b.cutDisc({17.5, 14.5}, 1.2);
        b.cutLine({{5.5, 14.5}, {11.5, 14.5}});
    });
    // A shield with a check mark cut out of it.
    table.emplace(QStringLiteral("checkmark.shield.fill"), [](Builder &b) {
        QPainterPath shield;
        shield.moveTo(12, 2);
        shield.lineTo(20.5, 5.5);
        shield.cubicTo(20.5, 14, 17, 19, 12, 22);
        shield.cubicTo(7, 19, 3.5, 14, 3.5, 5.5);
        shield.closeSubpath();
        b.solids.addPath(shield);
        b.cutLine({{8, 12}, {11, 15}, {16.5, 8.5}});
    });
    // Three sliders with their knobs at different places.
    table.emplace(QStringLiteral("slider.horizontal.3"), [](Builder &b) {
        for (const auto &[y, x] : {std::pair{5.0, 15.0}, {12.0, 8.0}, {19.0, 13.0}}) {
            b.line({{3, y}, {21, y}});
            b.disc({x, y}, 2.6);
        }
    });
    // A piano keyboard: white keys in an outline, three black keys.
    table.emplace(QStringLiteral("pianokeys"), [](Builder &b) {
        b.lines.addRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        b.line({{9, 13}, {9, 21}});
        b.line({{15, 13}, {15, 21}});
        for (double x : {7.5, 13.5})
            b.solids.addRect(QRectF(x, 3, 3, 10));
        b.solids.addRect(QRectF(18.5, 3, 2.5, 10));
    });
    // A keyboard: a rounded slab with rows of keys and a space bar cut out.
    table.emplace(QStringLiteral("keyboard.fill"), [](Builder &b) {
        roundedRect(b.solids, QRectF(1.5, 5.5, 21, 13), 2.5);
        for (double y : {8.5, 11.5})
            for (double x = 4.5; x < 20; x += 3)
                b.cutSolids.addRect(QRectF(x - 0.9, y - 0.9, 1.8, 1.8));
        b.cutLine({{7.5, 15.2}, {16.5, 15.2}});
    });
}

} // namespace quillo::Glyphs
