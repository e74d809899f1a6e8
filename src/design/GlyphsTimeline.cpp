#include "design/GlyphRecipes.h"

// The symbols of the changes window, the version timeline and the trash sheet.
namespace quillo::Glyphs {

namespace {

// A page with a folded top right corner, within x 5...19.
void outlinedPage(Builder &b)
{
    b.polygon({{5, 3}, {14, 3}, {19, 8}, {19, 21}, {5, 21}}, b.lines);
    b.line({{14, 3}, {14, 8}, {19, 8}});
}

// A note sheet: a rectangle with three lines of text.
void noteSheet(Builder &b)
{
    b.polygon({{4, 4}, {20, 4}, {20, 20}, {4, 20}}, b.lines);
    b.line({{8, 9}, {16, 9}});
    b.line({{8, 12.5}, {16, 12.5}});
    b.line({{8, 16}, {13, 16}});
}

} // namespace

void addTimelineGlyphs(RecipeTable &table)
{
    table.emplace(QStringLiteral("note.text"), noteSheet);
    table.emplace(QStringLiteral("note.text.badge.plus"), [](Builder &b) {
        b.line({{11.5, 20}, {3, 20}, {3, 4}, {17, 4}, {17, 11.5}});
        b.line({{7, 10}, {13, 10}});
        b.line({{7, 13.5}, {11, 13.5}});
        // A solid badge with the plus cut out, clear of the page's lines.
        b.disc({17.5, 17.5}, 4.5);
        b.cutLine({{17.5, 15.5}, {17.5, 19.5}});
        b.cutLine({{15.5, 17.5}, {19.5, 17.5}});
    });
    table.emplace(QStringLiteral("folder.badge.questionmark"), [](Builder &b) {
        QPainterPath &p = b.lines;
        p.moveTo(3, 7);
        p.quadTo(3, 5, 5, 5);
        p.lineTo(9, 5);
        p.lineTo(11, 7.5);
        p.lineTo(19, 7.5);
        p.quadTo(21, 7.5, 21, 9.5);
        p.lineTo(21, 17);
        p.quadTo(21, 19, 19, 19);
        p.lineTo(5, 19);
        p.quadTo(3, 19, 3, 17);
        p.closeSubpath();
        // A question mark in the folder.
        QPainterPath &q = b.lines;
        q.moveTo(10, 11.5);
        q.cubicTo(10, 9.5, 14, 9.5, 14, 11.5);
        q.cubicTo(14, 13, 12, 13, 12, 14.5);
        b.disc({12, 16.8}, 0.9);
    });
    table.emplace(QStringLiteral("arrow.down.doc"), [](Builder &b) {
        outlinedPage(b);
        b.line({{12, 10}, {12, 18}});
        b.line({{9, 15}, {12, 18}, {15, 15}});
    });
}

} // namespace quillo::Glyphs
