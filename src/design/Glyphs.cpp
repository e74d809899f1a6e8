/*
 * Turns symbol names into filled outlines and paints them. Each name maps to a recipe, a function
 * that fills a Builder with lines, solids and cuts in grid units; recipes() joins the table here
 * with those of the other areas on first use. path() looks a recipe up, has build() combine its
 * pieces at the stroke width of the weight, and keeps the result in a static cache. draw() takes
 * that path, scales it from the grid to the wanted size and fills it. Geometry is therefore
 * computed once for a name and weight, while size and colour cost nothing extra.
 */
#include "design/Glyphs.h"

#include "design/GlyphRecipes.h"
#include "design/Log.h"

#include <QHash>
#include <QPainter>
#include <QPainterPathStroker>
#include <QSet>
#include <QTransform>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>

namespace quillo::Glyphs {

namespace {

// Tests run from heavy to light, so a weight between two named ones takes the lower step. The
// result is in grid units and scales with the glyph: 1.8 drawn at size 12 is 0.9 wide.
double strokeWidth(QFont::Weight weight)
{
    if (weight >= QFont::ExtraBold)
        return 3.2;
    if (weight >= QFont::Bold)
        return 2.8;
    if (weight >= QFont::DemiBold)
        return 2.4;
    if (weight >= QFont::Medium)
        return 2.1;
    if (weight >= QFont::Normal)
        return 1.8;
    return 1.5;
}

// Turns centre lines into a fillable area. simplified() merges strokes that cross, such as the two
// bars of "xmark", so the later union and subtraction work on one clean outline.
QPainterPath outlined(const QPainterPath &lines, double width)
{
    if (lines.isEmpty())
        return {};
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(lines).simplified();
}

// Solid shapes with softly rounded corners: the outline plus a thin rounded stroke around it.
void roundedSolid(Builder &b, std::initializer_list<QPointF> points)
{
    QPainterPath shape;
    b.polygon(points, shape);
    QPainterPathStroker stroker;
    // The stroke straddles the edge, so the shape grows by 1 unit on each side. A corner given at
    // (12, 3) ends up reaching y = 2; points passed in have to leave room for that.
    stroker.setWidth(2.0);
    stroker.setJoinStyle(Qt::RoundJoin);
    b.solids = b.solids.united(shape.united(stroker.createStroke(shape)));
}

// `bottom` is the tip, where shaft and head meet; the arms start 4.5 units higher and to either
// side. `into` decides whether the arrow is drawn or cut: with b.lines it is stroked, with
// b.cutLines it is taken out of a disc.
void arrowDown(Builder &b, QPainterPath &into, double top, double bottom)
{
    b.polyline({{12, top}, {12, bottom}}, into);
    b.polyline({{7.5, bottom - 4.5}, {12, bottom}, {16.5, bottom - 4.5}}, into);
}

// The sideways twin of arrowDown(): `right` is the tip and `y` the height of the shaft, with the
// head spanning 4.5 units above and below it.
void arrowRight(Builder &b, QPainterPath &into, double left, double right, double y)
{
    b.polyline({{left, y}, {right, y}}, into);
    b.polyline({{right - 4.5, y - 4.5}, {right, y}, {right - 4.5, y + 4.5}}, into);
}

// Serves as a recipe by itself and as the base of the plus and minus variants, which add their
// signs around the lens centre (10.5, 10.5). Moving the lens means moving those signs too.
void magnifier(Builder &b)
{
    b.ring({10.5, 10.5}, 6.5);
    b.line({{15.3, 15.3}, {20.5, 20.5}});
}

// One closed contour, so the same points serve as a stroked outline in b.lines and as a filled
// body in b.solids. The stroked form reaches half a line width further out.
void folderOutline(QPainterPath &into)
{
    into.moveTo(3, 7);
    into.quadTo(3, 5, 5, 5);
    into.lineTo(9, 5);
    into.lineTo(11, 7.5);
    into.lineTo(19, 7.5);
    into.quadTo(21, 7.5, 21, 9.5);
    into.lineTo(21, 17);
    into.quadTo(21, 19, 19, 19);
    into.lineTo(5, 19);
    into.quadTo(3, 19, 3, 17);
    into.closeSubpath();
}

// Only the body of the bell. The clapper is left to the callers, because the outlined glyph uses a
// short line for it and the filled one a disc.
void bellOutline(QPainterPath &into)
{
    into.moveTo(5, 17);
    into.lineTo(6.5, 15);
    into.lineTo(6.5, 10.5);
    into.cubicTo(6.5, 7, 9, 4.5, 12, 4.5);
    into.cubicTo(15, 4.5, 17.5, 7, 17.5, 10.5);
    into.lineTo(17.5, 15);
    into.lineTo(19, 17);
    into.closeSubpath();
}

void gearOutline(QPainterPath &into)
{
    constexpr int kTeeth = 8;
    constexpr double kOuter = 10.0;
    constexpr double kInner = 7.6;
    QPolygonF points;
    for (int i = 0; i < kTeeth * 4; ++i) {
        // Each tooth: two points on the outer circle, two on the inner one.
        const double angle = (i - 0.5) * M_PI / (kTeeth * 2);
        const double radius = (i % 4 == 0 || i % 4 == 1) ? kOuter : kInner;
        points << QPointF(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
    }
    into.addPolygon(points);
    into.closeSubpath();
}

// Ten points 36° apart alternate between the tips and the inner notches, starting at -90°, which
// is straight up because y grows downward. The centre sits at y = 12.8 since a star reaches
// further up than down: its tips span about 2.8 to 20.9, close to the middle of the grid.
void starOutline(QPainterPath &into)
{
    QPolygonF points;
    for (int i = 0; i < 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double radius = i % 2 == 0 ? 10.0 : 4.2;
        points << QPointF(12 + radius * std::cos(angle), 12.8 + radius * std::sin(angle));
    }
    into.addPolygon(points);
    into.closeSubpath();
}

// closeSubpath() draws the slanted corner, from (5, 8) back to (10, 3). The contacts are not part
// of this contour; the recipe cuts them out.
void sdCardOutline(QPainterPath &into)
{
    into.moveTo(10, 3);
    into.lineTo(17, 3);
    into.quadTo(19, 3, 19, 5);
    into.lineTo(19, 19);
    into.quadTo(19, 21, 17, 21);
    into.lineTo(7, 21);
    into.quadTo(5, 21, 5, 19);
    into.lineTo(5, 8);
    into.closeSubpath();
}

void uturn(Builder &b, bool backward)
{
    // Drawn pointing backward (left), mirrored for forward.
    const auto x = [backward](double v) { return backward ? v : 24 - v; };
    QPainterPath &p = b.lines;
    p.moveTo(x(4.5), 9);
    p.lineTo(x(14), 9);
    p.cubicTo(x(17.5), 9, x(20), 11.5, x(20), 14.5);
    p.cubicTo(x(20), 17.5, x(17.5), 20, x(14), 20);
    p.lineTo(x(11), 20);
    b.polyline({{x(9), 4.5}, {x(4.5), 9}, {x(9), 13.5}}, p);
}

// Recipes are only stored here and run later in build(), once the weight is known, so none of them
// deals with stroke width. Pieces put in lines or cutLines grow with the weight; solids and
// cutSolids keep their size.
RecipeTable baseRecipes()
{
    return {
        {QStringLiteral("chevron.down"),
         [](Builder &b) {
             b.line({{5, 9}, {12, 16}, {19, 9}});
         }},
        {QStringLiteral("chevron.up"),
         [](Builder &b) {
             b.line({{5, 15}, {12, 8}, {19, 15}});
         }},
        {QStringLiteral("chevron.right"),
         [](Builder &b) {
             b.line({{9, 5}, {16, 12}, {9, 19}});
         }},
        {QStringLiteral("chevron.left"),
         [](Builder &b) {
             b.line({{15, 5}, {8, 12}, {15, 19}});
         }},
        {QStringLiteral("xmark"),
         [](Builder &b) {
             b.line({{6, 6}, {18, 18}});
             b.line({{18, 6}, {6, 18}});
         }},
        {QStringLiteral("plus"),
         [](Builder &b) {
             b.line({{12, 4.5}, {12, 19.5}});
             b.line({{4.5, 12}, {19.5, 12}});
         }},
        {QStringLiteral("minus"),
         [](Builder &b) {
             b.line({{4.5, 12}, {19.5, 12}});
         }},
        {QStringLiteral("checkmark"),
         [](Builder &b) {
             b.line({{4.5, 12.5}, {9.5, 17.5}, {19.5, 6.5}});
         }},
        {QStringLiteral("magnifyingglass"), magnifier},
        {QStringLiteral("plus.magnifyingglass"),
         [](Builder &b) {
             magnifier(b);
             b.line({{10.5, 7.8}, {10.5, 13.2}});
             b.line({{7.8, 10.5}, {13.2, 10.5}});
         }},
        {QStringLiteral("minus.magnifyingglass"),
         [](Builder &b) {
             magnifier(b);
             b.line({{7.8, 10.5}, {13.2, 10.5}});
         }},
        {QStringLiteral("scope"),
         [](Builder &b) {
             b.ring(kCentre, 7);
             b.line({{12, 2.5}, {12, 7.5}});
             b.line({{12, 16.5}, {12, 21.5}});
             b.line({{2.5, 12}, {7.5, 12}});
             b.line({{16.5, 12}, {21.5, 12}});
         }},
        {QStringLiteral("xmark.circle.fill"),
         [](Builder &b) {
             b.disc(kCentre, 10);
             // Cut strokes are widened by the weight like drawn ones, so a bolder symbol gets a
             // wider opening in the disc.
             b.cutLine({{8.5, 8.5}, {15.5, 15.5}});
             b.cutLine({{15.5, 8.5}, {8.5, 15.5}});
         }},
        {QStringLiteral("checkmark.circle"),
         [](Builder &b) {
             b.ring(kCentre, 9.5);
             b.line({{8, 12.5}, {11, 15.5}, {16.5, 9}});
         }},
        {QStringLiteral("checkmark.circle.fill"),
         [](Builder &b) {
             b.disc(kCentre, 10);
             b.cutLine({{7.8, 12.5}, {10.8, 15.5}, {16.5, 9}});
         }},
        {QStringLiteral("plus.circle.fill"),
         [](Builder &b) {
             b.disc(kCentre, 10);
             b.cutLine({{12, 7.5}, {12, 16.5}});
             b.cutLine({{7.5, 12}, {16.5, 12}});
         }},
        {QStringLiteral("minus.circle.fill"),
         [](Builder &b) {
             b.disc(kCentre, 10);
             b.cutLine({{7.5, 12}, {16.5, 12}});
         }},
        {QStringLiteral("pencil.circle.fill"),
         [](Builder &b) {
             b.disc(kCentre, 10);
             // The polygon goes into cutLines, not cutSolids, so what is removed is a stroke along
             // the pencil's edge and not its whole area.
             b.polygon({{14.5, 7}, {17, 9.5}, {10.5, 16}, {7.5, 16.5}, {8, 13.5}}, b.cutLines);
         }},
        {QStringLiteral("exclamationmark.circle"),
         [](Builder &b) {
             b.ring(kCentre, 9.5);
             b.line({{12, 7.5}, {12, 12.5}});
             b.disc({12, 16.2}, 1.3);
         }},
        {QStringLiteral("info.circle.fill"),
         [](Builder &b) {
             b.disc(kCentre, 10);
             b.cutDisc({12, 7.8}, 1.4);
             b.cutLine({{12, 11}, {12, 16.5}});
         }},
        {QStringLiteral("exclamationmark.triangle.fill"),
         [](Builder &b) {
             roundedSolid(b, {{12, 3}, {21.5, 20}, {2.5, 20}});
             b.cutLine({{12, 9}, {12, 13.8}});
             b.cutDisc({12, 17}, 1.3);
         }},
        {QStringLiteral("play.fill"),
         [](Builder &b) {
             roundedSolid(b, {{7.5, 5}, {19, 12}, {7.5, 19}});
         }},
        {QStringLiteral("stop.fill"),
         [](Builder &b) { b.solids.addRoundedRect(QRectF(5.5, 5.5, 13, 13), 2.5, 2.5); }},
        {QStringLiteral("stop.circle.fill"),
         [](Builder &b) {
             b.disc(kCentre, 10);
             b.cutSolids.addRoundedRect(QRectF(8.5, 8.5, 7, 7), 1.2, 1.2);
         }},
        {QStringLiteral("eject.fill"),
         [](Builder &b) {
             roundedSolid(b, {{12, 4.5}, {19.5, 13}, {4.5, 13}});
             b.solids.addRoundedRect(QRectF(4.5, 16, 15, 3.5), 1, 1);
         }},
        {QStringLiteral("eject"),
         [](Builder &b) {
             b.polygon({{12, 4.5}, {19.5, 13}, {4.5, 13}}, b.lines);
             b.line({{4.5, 18.5}, {19.5, 18.5}});
         }},
        {QStringLiteral("folder"), [](Builder &b) { folderOutline(b.lines); }},
        {QStringLiteral("folder.fill"), [](Builder &b) { folderOutline(b.solids); }},
        {QStringLiteral("doc.text"),
         [](Builder &b) {
             b.polygon({{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}}, b.lines);
             b.line({{14, 3}, {14, 8}, {19, 8}});
             b.line({{9, 12}, {16, 12}});
             b.line({{9, 15}, {16, 15}});
             b.line({{9, 18}, {14, 18}});
         }},
        {QStringLiteral("pencil"),
         [](Builder &b) {
             b.polygon({{16, 4}, {20, 8}, {9, 19}, {4, 20}, {5, 15}}, b.lines);
             b.line({{13.5, 6.5}, {17.5, 10.5}});
         }},
        {QStringLiteral("trash"),
         [](Builder &b) {
             b.line({{4, 6.5}, {20, 6.5}});
             b.line({{9.5, 6.5}, {9.5, 4}, {14.5, 4}, {14.5, 6.5}});
             b.line({{6, 6.5}, {7, 20}, {17, 20}, {18, 6.5}});
             b.line({{10, 10}, {10, 16.5}});
             b.line({{14, 10}, {14, 16.5}});
         }},
        {QStringLiteral("arrow.clockwise"),
         [](Builder &b) {
             // An open circle turning clockwise, the head at its top right end.
             b.lines.arcMoveTo(QRectF(4, 4, 16, 16), 60);
             // Qt measures arc angles counter-clockwise from three o'clock. Starting at 60° and
             // sweeping 300° ends at three o'clock, which leaves the gap at the top right. Without
             // the arcMoveTo() before it, arcTo() would first draw a line from the current
             // position to the start of the arc.
             b.lines.arcTo(QRectF(4, 4, 16, 16), 60, 300);
             b.line({{16.2, 3.6}, {16.2, 7.8}, {12, 7.8}});
         }},
        {QStringLiteral("arrow.up.right"),
         [](Builder &b) {
             b.line({{6.5, 17.5}, {17, 7}});
             b.line({{9, 7}, {17, 7}, {17, 15}});
         }},
        {QStringLiteral("arrow.uturn.backward"), [](Builder &b) { uturn(b, true); }},
        {QStringLiteral("arrow.uturn.forward"), [](Builder &b) { uturn(b, false); }},
        {QStringLiteral("arrow.left.arrow.right"),
         [](Builder &b) {
             arrowRight(b, b.lines, 5, 19, 8);
             // The lower arrow points left, which arrowRight() cannot draw, so its shaft and head
             // are written out with the same 4.5 unit arms.
             b.line({{19, 16}, {5, 16}});
             b.line({{9.5, 11.5}, {5, 16}, {9.5, 20.5}});
         }},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"),
         [](Builder &b) {
             b.line({{10.5, 10.5}, {4.5, 4.5}});
             b.line({{4.5, 10}, {4.5, 4.5}, {10, 4.5}});
             b.line({{13.5, 13.5}, {19.5, 19.5}});
             b.line({{14, 19.5}, {19.5, 19.5}, {19.5, 14}});
         }},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"),
         [](Builder &b) {
             b.line({{4.5, 4.5}, {10.5, 10.5}});
             b.line({{10.5, 5}, {10.5, 10.5}, {5, 10.5}});
             b.line({{19.5, 19.5}, {13.5, 13.5}});
             b.line({{13.5, 19}, {13.5, 13.5}, {19, 13.5}});
         }},
        {QStringLiteral("arrow.down.circle"),
         [](Builder &b) {
             b.ring(kCentre, 9.5);
             arrowDown(b, b.lines, 7, 16.5);
         }},
        {QStringLiteral("arrow.down.circle.fill"),
         [](Builder &b) {
             b.disc(kCentre, 10);
             arrowDown(b, b.cutLines, 7, 16.5);
         }},
        {QStringLiteral("arrow.right.circle"),
         [](Builder &b) {
             b.ring(kCentre, 9.5);
             arrowRight(b, b.lines, 7, 16.5, 12);
         }},
        {QStringLiteral("square.and.arrow.down"),
         [](Builder &b) {
             b.line({{8, 10}, {5, 10}, {5, 21}, {19, 21}, {19, 10}, {16, 10}});
             arrowDown(b, b.lines, 3, 15.5);
         }},
        {QStringLiteral("lock.fill"),
         [](Builder &b) {
             b.solids.addRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
             // The shackle is a line, so it thickens with the weight while the body does not. Its
             // ends lie on the body's top edge at y = 10.5, which lets the union join the two.
             b.lines.moveTo(8.5, 10.5);
             b.lines.lineTo(8.5, 7.5);
             b.lines.cubicTo(8.5, 3.5, 15.5, 3.5, 15.5, 7.5);
             b.lines.lineTo(15.5, 10.5);
         }},
        {QStringLiteral("star.fill"), [](Builder &b) { starOutline(b.solids); }},
        {QStringLiteral("sdcard.fill"),
         [](Builder &b) {
             sdCardOutline(b.solids);
             for (double x : {9.0, 12.0, 15.0})
                 b.cutSolids.addRoundedRect(QRectF(x - 0.9, 5, 1.8, 4), 0.6, 0.6);
         }},
        {QStringLiteral("waveform"),
         [](Builder &b) {
             const double heights[] = {4, 10, 16, 8, 12, 6, 3};
             for (int i = 0; i < 7; ++i) {
                 // Seven bars stand 3 units apart from x = 3 to x = 21, each centred on y = 12.
                 // The tallest, 16, runs from y = 4 to y = 20; its round caps add half a line
                 // width at both ends.
                 const double x = 3 + i * 3;
                 b.line({{x, 12 - heights[i] / 2}, {x, 12 + heights[i] / 2}});
             }
         }},
        {QStringLiteral("list.bullet"),
         [](Builder &b) {
             for (double y : {6.0, 12.0, 18.0}) {
                 b.disc({5, y}, 1.5);
                 b.line({{9.5, y}, {20, y}});
             }
         }},
        {QStringLiteral("line.3.horizontal"),
         [](Builder &b) {
             for (double y : {6.5, 12.0, 17.5})
                 b.line({{4, y}, {20, y}});
         }},
        {QStringLiteral("link"),
         [](Builder &b) {
             // The two links overlap between x = 10 and x = 14. As they are lines, their outlines
             // are merged there and the insides stay open.
             b.lines.addRoundedRect(QRectF(3, 9, 11, 6), 3, 3);
             b.lines.addRoundedRect(QRectF(10, 9, 11, 6), 3, 3);
         }},
        {QStringLiteral("gear"),
         [](Builder &b) {
             gearOutline(b.lines);
             b.ring(kCentre, 3);
         }},
        {QStringLiteral("gearshape"),
         [](Builder &b) {
             gearOutline(b.lines);
             b.ring(kCentre, 3);
         }},
        {QStringLiteral("gearshape.fill"),
         [](Builder &b) {
             gearOutline(b.solids);
             b.cutDisc(kCentre, 3.2);
         }},
        {QStringLiteral("bell"),
         [](Builder &b) {
             bellOutline(b.lines);
             b.line({{10, 20}, {14, 20}});
         }},
        {QStringLiteral("bell.fill"),
         [](Builder &b) {
             bellOutline(b.solids);
             b.disc({12, 20}, 2);
         }},
        {QStringLiteral("music.note"),
         [](Builder &b) {
             // An eighth note: a tilted head, the stem up from its right side, the flag.
             QPainterPath head;
             head.addEllipse(QPointF(0, 0), 4.6, 3.4);
             // QTransform applies the last added step first, so the head is tilted about its own
             // centre and then moved to (8, 17.5). That works because the ellipse was made around
             // (0, 0). With y downward, -22° raises the right side, where the stem starts.
             b.solids.addPath(QTransform().translate(8, 17.5).rotate(-22).map(head));
             b.line({{12, 17}, {12, 4}});
             b.lines.moveTo(12, 4);
             b.lines.cubicTo(12.5, 7.5, 18.5, 8, 17.5, 14);
         }},
        {QStringLiteral("eye"),
         [](Builder &b) {
             b.lines.moveTo(2.5, 12);
             // A quadratic curve gets only halfway to its control point here: with ends at y = 12
             // and the control at y = 1, the lid peaks at y = 6.5. The lower lid mirrors it at
             // 17.5.
             b.lines.quadTo(12, 1, 21.5, 12);
             b.lines.quadTo(12, 23, 2.5, 12);
             b.lines.closeSubpath();
             b.disc(kCentre, 3);
         }},
    };
}

// The table is built on the first call and stays unchanged afterwards. The base recipes go in
// first and the areas follow in a fixed order, so when two use the same name the order of these
// calls decides which one is kept.
const RecipeTable &recipes()
{
    static const RecipeTable table = [] {
        RecipeTable all = baseRecipes();
        addSettingsGlyphs(all);
        addBackupGlyphs(all);
        addBrowseGlyphs(all);
        addTimelineGlyphs(all);
        addEditorGlyphs(all);
        return all;
    }();
    return table;
}

// Combines the pieces in a fixed order: solids, then stroked lines added, then all cuts removed.
// Cuts come last so that they open both solids and lines, whatever order the recipe wrote them in.
QPainterPath build(const Recipe &recipe, QFont::Weight weight)
{
    Builder b;
    // A new QPainterPath fills by the odd-even rule, under which two overlapping solids would
    // leave a hole where they meet. This must be set before the recipe runs and simplified()
    // resolves the overlaps.
    b.solids.setFillRule(Qt::WindingFill);
    b.cutSolids.setFillRule(Qt::WindingFill);
    recipe(b);
    const double width = strokeWidth(weight);
    QPainterPath result = b.solids.simplified();
    if (!b.lines.isEmpty())
        result = result.united(outlined(b.lines, width));
    // The copy keeps the winding rule, so a cut line crossing a cut solid stays cut instead of
    // cancelling out.
    QPainterPath cuts = b.cutSolids;
    if (!b.cutLines.isEmpty())
        cuts.addPath(outlined(b.cutLines, width));
    if (!cuts.isEmpty())
        result = result.subtracted(cuts.simplified());
    return result;
}

} // namespace

bool contains(QStringView name)
{
    return recipes().count(name.toString()) != 0;
}

// The order comes from std::map, which iterates its QString keys in ascending order.
QStringList names()
{
    QStringList all;
    for (const auto &entry : recipes())
        all << entry.first;
    return all;
}

// The weight is part of the key as given, so two weights that share a stroke width are still built
// and stored separately. The returned copy shares its data with the cached one until either is
// changed.
QPainterPath path(QStringView name, QFont::Weight weight)
{
    static QHash<QPair<QString, int>, QPainterPath> cache;
    const QPair<QString, int> key(name.toString(), int(weight));
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    const auto recipe = recipes().find(key.first);
    // Leaving before the insert keeps unknown names out of the cache, which can then hold no more
    // than the known names times the weights asked for.
    if (recipe == recipes().end())
        return {};
    const QPainterPath made = build(recipe->second, weight);
    cache.insert(key, made);
    return made;
}

void draw(QPainter &painter, QStringView name, const QRectF &box, double size, QFont::Weight weight,
          const QColor &colour)
{
    const QPainterPath glyph = path(name, weight);
    if (glyph.isEmpty()) {
        // Painting repeats often, so names already reported are remembered for the life of the
        // process to keep the log from filling.
        static QSet<QString> reported;
        if (!reported.contains(name.toString())) {
            reported.insert(name.toString());
            qCWarning(lcDesign) << "No glyph for the symbol" << name;
        }
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Painter transforms act on the glyph in reverse order: the grid's middle is moved to the
    // origin, the result is scaled, then carried to the box centre. At size 12 the scale is 0.5,
    // so grid point (0, 0) lands 6 units left of and above the centre. The box only gives the
    // position; a larger size spills over its edges.
    painter.translate(box.center());
    painter.scale(size / kGrid, size / kGrid);
    painter.translate(-kGrid / 2, -kGrid / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(glyph);
    painter.restore();
}

} // namespace quillo::Glyphs
