/*
 * Paints the monitor in layers: paintCase() draws the body with its shading, wear and recess,
 * paintGlassEffects() the light and shadow on the glass, and paintGlare() the reflected streaks.
 * The case uses the view's coordinates from M8MonitorLayout, while the two glass functions take
 * only a size and draw from (0, 0), so the painter's origin must be at the glass's top-left
 * corner. Each of the three saves and restores the painter. Within paintCase() the order matters,
 * because later layers cover earlier ones.
 */
#include "remote/ui/M8MonitorPaint.h"

#include "design/GlowCache.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quillo::M8MonitorPaint {

using MonitorKind = M8Theme::Monitor::Kind;

namespace {

using Polygon = std::vector<QPointF>;

// Outlines of the worn spots as distances inwards from a corner of the case; paintWear() mirrors
// them to all four corners. Each polygon needs at least one point, as front() is read unchecked.
const std::array<Polygon, 5> &wearPatches()
{
    static const std::array<Polygon, 5> patches{{
        {{2.5, 24},
         {4, 15},
         {9, 8},
         {17, 3.5},
         {25, 2.5},
         {22, 6},
         {15, 8},
         {13, 12},
         {8, 14},
         {7, 20}},
        {{54, 1.5}, {74, 1.5}, {71, 4}, {66, 5}, {63, 7}, {59, 5}},
        {{1.5, 48}, {5, 51}, {6, 56}, {3.5, 58}, {4, 63}, {1.5, 66}},
        {{120, 1.5}, {130, 1.5}, {127, 4}, {123, 3.5}},
        {{40, 20.5}, {44, 18}, {47, 21}},
    }};
    return patches;
}

// `delta` is relative to `start`, so a scratch can be moved without changing its direction or
// length.
struct Scratch {
    QPointF start;
    QPointF delta;
};

struct ScratchGroup {
    double opacity;
    std::vector<Scratch> scratches;
};

const std::array<ScratchGroup, 2> &scratchGroups()
{
    static const std::array<ScratchGroup, 2> groups{{
        {0.3,
         {{{30, 13}, {17, 5}},
          {{35, 17}, {11, 3}},
          {{13, 35}, {4, 15}},
          {{89, 9}, {21, -3}},
          {{104, 15}, {9, -1}},
          {{12, 92}, {2, 12}}}},
        {0.15,
         {{{136, 11}, {6, 4}},
          {{139, 10}, {6, 4}},
          {{142, 9}, {5, 3}},
          {{8, 78}, {3, 9}},
          {{10, 76}, {3, 8}}}},
    }};
    return groups;
}

QColor withOpacity(QColor colour, double factor)
{
    // Multiplies the alpha already there instead of replacing it: 0.8 with a factor of 0.3 becomes
    // 0.24.
    colour.setAlphaF(float(colour.alphaF() * factor));
    return colour;
}

// Keeps red, green and blue, so a gradient towards it fades out without drifting to another hue,
// as it would towards transparent black.
QColor clear(QColor colour)
{
    colour.setAlphaF(0);
    return colour;
}

QPainterPath roundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// One path of `shape` and `shape` moved by `offset`, filled even-odd.
QPainterPath crescent(const QPainterPath &shape, const QPointF &offset)
{
    // Where the two copies overlap, even-odd leaves a hole, and a sliver remains on either side.
    // One of them lies outside `shape`, so callers clip to the shape to keep only the inner one.
    QPainterPath path = shape;
    path.addPath(shape.translated(offset));
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

QLinearGradient gradientAt(const QRectF &rect, double degrees)
{
    const auto [start, end] = linearGradientPoints(rect, degrees);
    return QLinearGradient(start, end);
}

void paintStipple(QPainter &painter, const QRectF &c, const QColor &dot)
{
    // The same angle as the colour bands in paintCase(), so the dots grow stronger along the
    // direction in which the case darkens.
    const auto [s, e] = linearGradientPoints(c, 162);
    const QPointF d = e - s;
    const double length2 = d.x() * d.x() + d.y() * d.y();
    if (!(length2 > 0))
        return;
    // One path per shade lets the whole grid be drawn in at most four fills.
    std::array<QPainterPath, 4> paths;
    for (double y = c.top() + 2.5; y < c.bottom(); y += 5) {
        for (double x = c.left() + 2.5; x < c.right(); x += 5) {
            // Projects the dot's centre onto the gradient line: 0 at its start, 1 at its end.
            const double t = ((x - s.x()) * d.x() + (y - s.y()) * d.y()) / length2;
            const int shade = stippleShade(t);
            if (shade >= 0)
                paths[std::size_t(shade)].addEllipse(QPointF(x, y), 1.2, 1.2);
        }
    }
    for (std::size_t k = 0; k < paths.size(); ++k) {
        // Shades 0 to 3 get 0.25, 0.5, 0.75 and 1 of the dot colour's own alpha.
        if (!paths[k].isEmpty())
            painter.fillPath(paths[k], withOpacity(dot, double(k + 1) / 4));
    }
}

void paintWear(QPainter &painter, const M8Theme::Monitor &monitor, const QRectF &c)
{
    const struct {
        bool mirrorX;
        bool mirrorY;
    } corners[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto &corner : corners) {
        // Turns distances from a corner into view coordinates. On a mirrored side they count back
        // from the far edge: with a right edge at 992, x = 2.5 lands at 989.5.
        const auto map = [&](const QPointF &p) {
            return QPointF(corner.mirrorX ? c.right() - p.x() : c.left() + p.x(),
                           corner.mirrorY ? c.bottom() - p.y() : c.top() + p.y());
        };
        QPainterPath patches;
        for (const Polygon &polygon : wearPatches()) {
            patches.moveTo(map(polygon.front()));
            for (std::size_t i = 1; i < polygon.size(); ++i)
                patches.lineTo(map(polygon[i]));
            patches.closeSubpath();
        }
        painter.fillPath(patches, monitor.wearFill);
        QPen outline(monitor.ink, 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        outline.setMiterLimit(10);
        painter.strokePath(patches, outline);
        for (const ScratchGroup &group : scratchGroups()) {
            QPainterPath lines;
            for (const Scratch &scratch : group.scratches) {
                lines.moveTo(map(scratch.start));
                // The delta is added before mapping, so the scratch's direction is mirrored
                // together with its start.
                lines.lineTo(map(scratch.start + scratch.delta));
            }
            QPen pen(withOpacity(monitor.wearScratch, group.opacity), 1, Qt::SolidLine,
                     Qt::RoundCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            // Stroking the group as one path keeps crossing scratches from adding up their
            // opacity.
            painter.strokePath(lines, pen);
        }
    }
}

void paintRecess(QPainter &painter, const M8Theme::Monitor &monitor, const QRectF &r)
{
    const double bevel = monitor.bevel;
    const QRectF inner = r.adjusted(bevel, bevel, -bevel, -bevel);
    if (!(inner.width() > 0) || !(inner.height() > 0))
        return;
    // The radii differ by exactly the bevel, which makes the corner arcs concentric and the bevel
    // equally wide all round.
    const double outerRadius = bevel + monitor.corner / 2;
    const double innerRadius = monitor.corner / 2;
    const QPainterPath outer = roundedRect(r, outerRadius);
    const QPainterPath hole = roundedRect(inner, innerRadius);
    // A base coat below the four faces, whose antialiased seams let a little of what lies beneath
    // show through.
    painter.fillPath(outer, monitor.caseMid);

    painter.save();
    QPainterPath ring = outer;
    ring.addPath(hole);
    ring.setFillRule(Qt::OddEvenFill);
    // The faces are straight trapezoids that meet on the corner diagonals; clipping to the ring
    // rounds them off. They are filled without outlines because paintCase() has set an empty pen.
    painter.setClipPath(ring, Qt::IntersectClip);
    const auto face = [&](std::initializer_list<QPointF> points, const QColor &colour) {
        painter.setBrush(colour);
        painter.drawPolygon(QPolygonF(points));
    };
    face({r.topLeft(), r.topRight(), inner.topRight(), inner.topLeft()}, monitor.bevelTop);
    face({r.topRight(), r.bottomRight(), inner.bottomRight(), inner.topRight()},
         monitor.bevelRight);
    face({r.bottomRight(), r.bottomLeft(), inner.bottomLeft(), inner.bottomRight()},
         monitor.bevelBottom);
    face({r.bottomLeft(), r.topLeft(), inner.topLeft(), inner.bottomLeft()}, monitor.bevelLeft);
    painter.restore();

    painter.save();
    painter.setClipPath(outer, Qt::IntersectClip);
    // Moved down by 5, the crescent leaves a shaded strip along the recess's top edge; the clip
    // drops its counterpart below the bottom.
    painter.fillPath(crescent(outer, QPointF(0, 5)), M8Theme::caseShade7());
    painter.restore();

    painter.fillPath(hole, monitor.gasketFill);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(monitor.ink, 2.5));
    // Two strokes meet at the recess's edge: this one covers 2.5 outside it, the next one 2
    // inside.
    painter.drawRoundedRect(r.adjusted(-1.25, -1.25, 1.25, 1.25), outerRadius + 1.25,
                            outerRadius + 1.25);
    painter.setPen(QPen(monitor.ink, 2));
    painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), outerRadius - 1, outerRadius - 1);
    painter.setPen(Qt::NoPen);
}

// A dark frame round `rect`, blurred inwards: the frame is `rect` grown by 2r with `rect` moved
// down by `dy` cut out.
void paintInnerShadow(QPainter &painter, double r, const QRectF &rect, double dy,
                      const QColor &colour, GlowCache &blurs)
{
    QPainterPath frame;
    // The frame is wide enough to keep its outer edge away from the blur seen inside. `dy` must
    // stay below 2r, or the hole would stick out of the frame and be filled there.
    frame.addRect(rect.adjusted(-2 * r, -2 * r, 2 * r, 2 * r));
    frame.addRect(rect.translated(0, dy));
    frame.setFillRule(Qt::OddEvenFill);
    blurs.draw(painter, frame, r / 2, colour);
}

} // namespace

int stippleShade(double t)
{
    // Also true for NaN, which therefore gets no dot and never reaches the cast.
    if (!(t > 0.56))
        return -1;
    // Four equal steps from 0.56 to 0.90: 0.6 gives 0 and 0.75 gives 2. From 0.9 on the product
    // reaches 4, which the outer min brings back to the last shade, 3.
    return std::min(int(std::min((t - 0.56) / 0.34, 1.0) * 4), 3);
}

void paintCase(QPainter &painter, const M8Theme::Monitor &monitor, const M8MonitorLayout &layout)
{
    const QRectF c = layout.caseRect;
    if (!(c.width() > 0) || !(c.height() > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // The ink shape is 3 larger on each side, with radius 26 + 3 = 29, so covering it with the
    // body leaves an even outline.
    const QRectF grown = c.adjusted(-3, -3, 3, 3);
    painter.fillPath(roundedRect(grown.translated(8, 10), 29), M8Theme::caseShade4());
    painter.fillPath(roundedRect(grown, 29), monitor.ink);

    const QPainterPath body = roundedRect(c, 26);
    QLinearGradient bands = gradientAt(c, 162);
    // Two stops at the same position make a hard edge, giving three flat bands and no blend.
    bands.setStops({{0, monitor.caseHi},
                    {0.14, monitor.caseHi},
                    {0.14, monitor.caseMid},
                    {0.64, monitor.caseMid},
                    {0.64, monitor.caseLo},
                    {1, monitor.caseLo}});
    painter.fillPath(body, bands);

    painter.save();
    painter.setClipPath(body, Qt::IntersectClip);
    // Moved by (2, 2), the crescent stays inside the body along the top and left; the next one,
    // moved by (-3, -4), along the bottom and right.
    painter.fillPath(crescent(body, QPointF(2, 2)), M8Theme::caseShade5());
    painter.fillPath(crescent(body, QPointF(-3, -4)), M8Theme::caseShade6());
    paintStipple(painter, c, monitor.dot);
    paintWear(painter, monitor, c);
    // Drawn after the wear, so the groove runs across the patches. Radius 17 is 26 less the inset
    // of 9.
    painter.strokePath(roundedRect(c.adjusted(9, 9, -9, -9), 17), QPen(monitor.ink, 1.5));
    painter.restore();

    paintRecess(painter, monitor, layout.recessRect);

    // Only this kind has bowed glass. The sheen reaches 1.5 past the glass on each side, over the
    // gasket that paintRecess() has just filled.
    if (monitor.kind == MonitorKind::crt) {
        const QRectF sheenRect = layout.glassRect.adjusted(-1.5, -1.5, 1.5, 1.5);
        QLinearGradient sheen = gradientAt(sheenRect, 160);
        sheen.setStops({{0, M8Theme::caseShade1()},
                        {0.55, M8Theme::caseShade2()},
                        {1, M8Theme::caseShade3()}});
        painter.fillPath(m8GlassPath(sheenRect, monitor.corner + 1.5, monitor.bow), sheen);
    }
    painter.restore();
}

void paintGlassEffects(QPainter &painter, const M8Theme::Monitor &monitor, const QSizeF &size,
                       GlowCache &blurs)
{
    const double w = size.width();
    const double h = size.height();
    // Nothing here clips to this rectangle. The hotspot, the vignette and the inner shadow's frame
    // all reach past it, so the painter's own clip decides where they end.
    const QRectF canvas(0, 0, w, h);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (monitor.kind == MonitorKind::lcd) {
        QLinearGradient sheen = gradientAt(canvas, 160);
        sheen.setStops({{0, M8Theme::glassShade4()}, {0.35, clear(M8Theme::glassShade4())}});
        painter.fillRect(canvas, sheen);
        paintInnerShadow(painter, 6, canvas, 3, M8Theme::glassShade7(), blurs);
        // A pen of 1 on a rectangle inset by 0.5 covers exactly the outermost unit of the canvas.
        painter.setPen(QPen(M8Theme::glassShade7(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(canvas.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
        return;
    }

    painter.save();
    painter.translate(0.22 * w, 0.1 * h);
    // Squashes a circle of radius w / 2 to a height of 0.4h each way: 800 by 400 gives k = 160 /
    // 400 = 0.4. The test avoids dividing by almost nothing, and the minimum of 0.01 keeps the
    // transform invertible at zero height.
    const double k = std::max(0.5 * w < 1 ? 0.4 * h : 0.4 * h / (0.5 * w), 0.01);
    painter.scale(1, k);
    // Fades out at 0.35w, well within the ellipse's 0.5w, so the ellipse's rim never shows.
    QRadialGradient hotspot(QPointF(0, 0), 0.35 * w);
    hotspot.setStops({{0, M8Theme::glassShade1()}, {1, clear(M8Theme::glassShade1())}});
    painter.setBrush(hotspot);
    painter.drawEllipse(QPointF(0, 0), w / 2, w / 2);
    painter.restore();

    QLinearGradient sheen = gradientAt(canvas, 158);
    sheen.setStops({{0, M8Theme::glassShade2()},
                    {0.2, M8Theme::glassShade3()},
                    {0.32, clear(M8Theme::glassShade3())}});
    painter.fillRect(canvas, sheen);

    const double r = std::hypot(w / 2, h / 2);
    if (r > 0) {
        painter.save();
        painter.translate(w / 2, h / 2);
        // In the scaled space each corner of the glass lies at (r, r), a distance of r times the
        // root of 2, where the vignette is at full strength. The middle of a side lies at 0.71 of
        // that, about a third of the way into the fade. The ellipse of 2r covers the corners.
        painter.scale(w / 2 / r, h / 2 / r);
        QRadialGradient vignette(QPointF(0, 0), r * std::sqrt(2.0));
        vignette.setStops({{0.55, clear(M8Theme::glassShade5())}, {1, M8Theme::glassShade5()}});
        painter.setBrush(vignette);
        painter.drawEllipse(QPointF(0, 0), 2 * r, 2 * r);
        painter.restore();
    }

    if (h > 0) {
        QPainterPath lines;
        for (double y = 0; y < h; y += 3)
            lines.addRect(0, y, w, 1);
        painter.fillPath(lines, withOpacity(M8Theme::glassShade8(), monitor.scan));
    }
    paintInnerShadow(painter, 14, canvas, 0, M8Theme::glassShade6(), blurs);
    painter.restore();
}

void paintGlare(QPainter &painter, const QSizeF &size, const std::optional<QRectF> &picture)
{
    const double w = size.width();
    const double h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Cuts the picture out of the area to be painted, so the streaks do not run over it. `picture`
    // counts from the glass's corner, unlike M8MonitorLayout::pictureRect, and must lie within
    // `size`: even-odd would open the clip for any part outside.
    if (picture) {
        QPainterPath clip;
        clip.addRect(0, 0, w, h);
        clip.addRect(*picture);
        clip.setFillRule(Qt::OddEvenFill);
        painter.setClipPath(clip, Qt::IntersectClip);
    }
    painter.setBrush(Qt::NoBrush);
    QPen pen(M8Theme::glareShade(), 3, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    QPainterPath arc;
    // The streaks have fixed sizes and do not scale with the glass; they are tied to its corners,
    // the later ones through w and h.
    arc.moveTo(15, 96);
    arc.cubicTo(15, 58, 22, 30, 56, 16);
    painter.strokePath(arc, pen);

    pen.setWidthF(1.5);
    QPainterPath thin;
    thin.moveTo(24, 100);
    thin.cubicTo(24, 86, 26, 76, 30, 68);
    thin.moveTo(w - 22, 44);
    thin.lineTo(w - 15, 70);
    thin.moveTo(w - 30, 52);
    thin.lineTo(w - 25, 66);
    thin.moveTo(16, h - 70);
    thin.cubicTo(16, h - 44, 22, h - 28, 34, h - 20);
    painter.strokePath(thin, pen);
    painter.restore();
}

} // namespace quillo::M8MonitorPaint
