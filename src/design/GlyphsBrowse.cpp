/*
 * Adds document, clipboard, sound and picture symbols to the shared glyph table. Each entry is a
 * recipe that is stored now and run when its outline is first built. page() and waveLine() place
 * their points from the edges they are given, while the other shapes use fixed grid coordinates.
 */
#include "design/GlyphRecipes.h"

// The symbols of the backup browser.
namespace quillo::Glyphs {

namespace {

// A page with a folded top-right corner, in lines.
void page(Builder &b, double left = 5, double right = 19)
{
    // One unbroken stroke goes round the page, up the slanted corner and back along the flap. Only
    // the width varies: top and bottom stay at 3 and 21.
    b.line({{right - 4, 3},
            {left, 3},
            {left, 21},
            {right, 21},
            {right, 7},
            {right - 4, 3},
            {right - 4, 7},
            {right, 7}});
}

void waveLine(Builder &b, double left, double right, double amplitude)
{
    // The bends sit at fixed fractions of the width. From 6 to 18 with amplitude 4, the peak is at
    // (10.8, 8) and the dip at (12.6, 16).
    b.line({{left, 12},
            {left + (right - left) * 0.25, 12},
            {left + (right - left) * 0.4, 12 - amplitude},
            {left + (right - left) * 0.55, 12 + amplitude},
            {left + (right - left) * 0.7, 12},
            {right, 12}});
}

} // namespace

void addBrowseGlyphs(RecipeTable &table)
{
    table.emplace(QStringLiteral("doc"), [](Builder &b) { page(b); });
    table.emplace(QStringLiteral("doc.on.doc"), [](Builder &b) {
        // Only the rear page's visible edges are drawn, so no line runs through the front page.
        b.line({{8, 3}, {19, 3}, {19, 17}});
        b.line({{5, 6}, {16, 6}, {16, 21}, {5, 21}, {5, 6}});
    });
    table.emplace(QStringLiteral("doc.text.magnifyingglass"), [](Builder &b) {
        // The page is left open at the lower right to make room for the lens.
        b.line({{11, 21}, {4, 21}, {4, 3}, {14, 3}, {18, 7}, {18, 10}});
        b.line({{7, 8}, {12, 8}});
        b.line({{7, 12}, {10, 12}});
        b.ring({15, 16}, 3);
        b.line({{17.2, 18.2}, {20.5, 21.5}});
    });
    table.emplace(QStringLiteral("arrow.right.doc.on.clipboard"), [](Builder &b) {
        b.line({{8, 5}, {5, 5}, {5, 21}, {19, 21}, {19, 5}, {16, 5}});
        b.line({{9, 3}, {15, 3}, {15, 7}, {9, 7}, {9, 3}});
        b.line({{8, 14}, {16, 14}});
        b.line({{13, 11}, {16, 14}, {13, 17}});
    });
    table.emplace(QStringLiteral("pianokeys"), [](Builder &b) {
        b.line({{3, 4}, {21, 4}, {21, 20}, {3, 20}, {3, 4}});
        // The dividers start at y = 12, where the black keys end.
        for (const double x : {9.0, 15.0})
            b.line({{x, 12}, {x, 20}});
        for (const double x : {7.0, 13.0, 17.0})
            b.solids.addRect(QRectF(x - 1.2, 4, 2.4, 8));
    });
    table.emplace(QStringLiteral("speaker.wave.2"), [](Builder &b) {
        b.polygon({{3, 9}, {7, 9}, {12, 5}, {12, 19}, {7, 15}, {3, 15}}, b.solids);
        QPainterPath arcs;
        // Both arcs run from 50° to -50°, evenly about y = 12. Each arcMoveTo() starts a new
        // subpath, which keeps a line from joining the waves.
        arcs.arcMoveTo(QRectF(10, 8, 8, 8), 50);
        arcs.arcTo(QRectF(10, 8, 8, 8), 50, -100);
        arcs.arcMoveTo(QRectF(8, 4, 13, 16), 50);
        arcs.arcTo(QRectF(8, 4, 13, 16), 50, -100);
        b.lines.addPath(arcs);
    });
    table.emplace(QStringLiteral("photo"), [](Builder &b) {
        b.line({{3, 5}, {21, 5}, {21, 19}, {3, 19}, {3, 5}});
        b.line({{4, 17}, {9, 11}, {13, 15}, {16, 12}, {20, 17}});
        b.disc({16, 9}, 1.6);
    });
    table.emplace(QStringLiteral("play.circle.fill"), [](Builder &b) {
        b.disc(kCentre, 10);
        // As a cut solid, the whole triangle is removed and keeps its size at every weight.
        b.polygon({{9.5, 7.5}, {17, 12}, {9.5, 16.5}}, b.cutSolids);
    });
    table.emplace(QStringLiteral("metronome"), [](Builder &b) {
        b.line({{9, 3}, {15, 3}, {19, 21}, {5, 21}, {9, 3}});
        b.line({{6.5, 16}, {17.5, 16}});
        // The arm ends at x = 17, beyond the body's side, which is at about 15.7 at that height.
        b.line({{12, 16}, {17, 6}});
    });
    table.emplace(QStringLiteral("waveform.path.ecg"), [](Builder &b) {
        b.line({{2, 12}, {7, 12}, {9, 7}, {12, 18}, {15, 4}, {17, 12}, {22, 12}});
    });
    table.emplace(QStringLiteral("waveform.circle"), [](Builder &b) {
        b.ring(kCentre, 10);
        waveLine(b, 6, 18, 4);
    });
    table.emplace(QStringLiteral("questionmark.circle"), [](Builder &b) {
        b.ring(kCentre, 10);
        QPainterPath hook;
        hook.arcMoveTo(QRectF(9, 6, 6, 6), 180);
        // The negative sweep runs clockwise from the left, over the top, to about (13.5, 11.6);
        // the line then leads down to the stem's end above the dot.
        hook.arcTo(QRectF(9, 6, 6, 6), 180, -240);
        hook.lineTo(12, 14);
        b.lines.addPath(hook);
        b.disc({12, 17.5}, 1.1);
    });
}

} // namespace quillo::Glyphs
