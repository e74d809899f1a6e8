/*
 * Paints one tile of the lane in the tile's own coordinates, where x 0 is the content x lower.
 * LaneTile::draw() checks the geometry and the sizes, fills the background and then runs the ruler
 * and the flags in that order, so flags cover ticks and labels. Both steps place times through
 * tileX() and also draw what starts in a neighbouring tile but reaches into this one, so the tiles
 * join without a seam.
 */
#include "editor/ui/waveform/LaneTile.h"

#include "design/GlowCache.h"
#include "editor/ui/waveform/WaveformTile.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillo {

namespace {

constexpr int kMaxLaneTicks = 10000;
// How far outside the tile a flag may stand and still be drawn. A flag on a tile border is painted
// in both tiles, and the clip leaves each its part.
constexpr double kFlagReach = 32;

void drawFlagTag(QPainter &painter, const QFont &font, const QColor &ink, double x,
                 const QString &text)
{
    painter.setFont(font);
    painter.setPen(ink);
    // The box is centred at y 9, the middle of the flag's body from 2 to 16, so the text stays
    // clear of the tip. It is wider than the flag to leave room for longer numbers.
    painter.drawText(QRectF(x - 20, 0, 40, 18), Qt::AlignCenter, text);
}

void outlineFlag(QPainter &painter, const QPainterPath &shape, double x)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 115), 1));
    painter.drawPath(shape);
    painter.setPen(QPen(QColor(255, 255, 255, 153), 1));
    painter.drawLine(QPointF(x - 9, 2.5), QPointF(x + 9, 2.5));
}

} // namespace

// The step, not the time, sets the number of decimals, so all labels of one ruler look alike: with
// a step of 0.05, 1.5 seconds reads "1.50s".
QString rulerLabel(double t, double step)
{
    if (step >= 1)
        return QString::asprintf("%.0fs", t);
    if (step >= 0.1)
        return QString::asprintf("%.1fs", t);
    if (step >= 0.01)
        return QString::asprintf("%.2fs", t);
    if (step >= 0.001)
        return QString::asprintf("%.3fs", t);
    return QString::asprintf("%.4fs", t);
}

QPainterPath laneFlagShape(double x)
{
    QPainterPath shape;
    shape.moveTo(x - 9, 2);
    shape.lineTo(x + 9, 2);
    shape.lineTo(x + 9, 16);
    shape.lineTo(x, 24);
    shape.lineTo(x - 9, 16);
    shape.closeSubpath();
    return shape;
}

double LaneTile::tileX(double t) const
{
    return stripX(t, geometry->duration, contentWidth) - lower;
}

void LaneTile::draw(QPainter &painter, GlowCache &glows) const
{
    const double w = width();
    // drawRuler() and drawFlags() read the geometry without a check, and the ruler divides by the
    // content width, so both depend on this return.
    if (!geometry || !(contentWidth > 0) || !(w > 0) || !(geometry->duration > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(QRectF(0, 0, w, height), Qt::IntersectClip);
    painter.fillRect(QRectF(0, 0, w, height), colors.background);
    painter.setPen(QPen(colors.border, 1));
    painter.drawLine(QPointF(0, height - 0.5), QPointF(w, height - 0.5));
    drawRuler(painter);
    drawFlags(painter, glows);
    painter.restore();
}

void LaneTile::drawRuler(QPainter &painter) const
{
    const double w = width();
    const double duration = geometry->duration;
    const double step = EditorViewportMath::tickInterval(duration / contentWidth, 60);
    const double minor = step / 5;
    const QFontMetricsF metrics(labelFont);

    // Bar numbers are laid out before the time labels, which give way to them, but are painted
    // last.
    std::vector<BarLabel> bars;
    if (loopGrid && loopGrid->bpm > 0 && loopGrid->unit > 0) {
        // Seconds in a bar: at 120 bpm in 3/4 this is 60 / 120 * 4 / 4 * 3 = 1.5.
        const double bar =
            60 / loopGrid->bpm * 4 / loopGrid->unit * std::max(loopGrid->beatsPerBar, 1);
        const double pps = contentWidth / duration;
        if (pps * bar >= 30) {
            // Starting 60 points early picks up a number that belongs to a line in the tile before
            // and runs on into this one.
            const auto [first, last] = loopGrid->atBars().lineRange(lower - 60, upper, pps);
            for (std::int64_t k = first; k < last; ++k) {
                const double t = loopGrid->windowStart + bar * static_cast<double>(k);
                // A bar line on the window's end would begin a bar outside the window, so it gets
                // no number. The half millisecond absorbs rounding.
                if (t >= loopGrid->windowEnd - 0.0005)
                    continue;
                QString text = QString::number(k + 1);
                const double left = tileX(t) + 3;
                const double width = metrics.horizontalAdvance(text);
                bars.push_back({left, width, std::move(text)});
            }
        }
    }

    painter.setFont(labelFont);
    painter.setPen(colors.ink);
    std::vector<QLineF> ticks;
    // The first tick is a whole number of minor steps, up to 60 points left of the tile and not
    // before time 0. With lower 512, content width 1024, 10 seconds and a minor step of 0.2 it is
    // floor(22.07) = 22.
    const double start =
        std::max(std::floor(((lower - 60) / contentWidth * duration) / minor), 0.0);
    const double end = contentWidth - lower;
    for (int n = 0; n < kMaxLaneTicks; ++n) {
        const double k = start + n;
        // Multiplying from the index keeps rounding errors from adding up along the ruler, and k
        // stays whole, which the fmod() test for every fifth tick needs.
        const double t = minor * k;
        const double x = tileX(t);
        if (x > w || t > duration)
            break;
        const bool major = std::fmod(k, 5) == 0;
        ticks.emplace_back(x, height, x, height - (major ? 8 : 4));
        if (!major)
            continue;
        const QString text = rulerLabel(t, step);
        const double labelWidth = metrics.horizontalAdvance(text);
        const double left = x + 3;
        // A label that would run past the end of the content is left out, though its tick stays.
        if (left + labelWidth > end)
            continue;
        // Labels clash when less than 4 points lie between them: a time label from 100 to 120
        // gives way to a bar number starting at 122.
        const bool crowded = std::ranges::any_of(bars, [&](const BarLabel &bar) {
            return bar.left < left + labelWidth + 4 && left - 4 < bar.left + bar.width;
        });
        if (!crowded)
            painter.drawText(QPointF(left, height - 10 - metrics.descent()), text);
    }
    painter.setPen(QPen(withOpacity(colors.ink, 0.6), 1, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(ticks.data(), static_cast<int>(ticks.size()));
    painter.setPen(colors.ink);
    for (const BarLabel &bar : bars)
        painter.drawText(QPointF(bar.left, 2 + metrics.ascent()), bar.text);
}

void LaneTile::drawFlags(QPainter &painter, GlowCache &glows) const
{
    const double w = width();
    const auto near = [w](double x) { return x >= -kFlagReach && x <= w + kFlagReach; };
    const auto isHovered = [this](EditorViewportMath::LaneHit hit) {
        return hovered && *hovered == hit;
    };

    const struct {
        double t;
        EditorViewportMath::LaneHit hit;
        const char *letter;
    } trims[] = {{geometry->windowStart, EditorViewportMath::LaneHit::trimStart(), "I"},
                 {geometry->windowEnd, EditorViewportMath::LaneHit::trimEnd(), "O"}};
    for (const auto &trim : trims) {
        const double x = tileX(trim.t);
        if (!near(x))
            continue;
        const QPainterPath shape = laneFlagShape(x);
        painter.fillPath(shape, withOpacity(colors.accent, isHovered(trim.hit) ? 0.9 : 0.75));
        outlineFlag(painter, shape, x);
        drawFlagTag(painter, tagFont, colors.tagInk, x, QString::fromLatin1(trim.letter));
    }

    std::vector<std::pair<double, const SampleProcessing::SliceRegion *>> flags;
    for (const auto &region : geometry->regions) {
        // Region starts count from the window's start, not from the start of the file.
        const double x = tileX(geometry->windowStart + region.start);
        if (near(x))
            flags.emplace_back(x, &region);
    }
    // The flags are translucent, so an opaque base hides the ruler and trim flags beneath them.
    // All bases go down first; otherwise a later base would wipe out part of a neighbouring flag
    // already painted.
    for (const auto &[x, region] : flags)
        painter.fillPath(laneFlagShape(x), colors.background);
    for (const auto &[x, region] : flags) {
        const int slice = static_cast<int>(region->index);
        const bool selected = geometry->selected && *geometry->selected == slice;
        const QPainterPath shape = laneFlagShape(x);
        if (selected)
            glows.draw(painter, shape, 4, withOpacity(colors.marker, 0.35));
        const double opacity =
            selected ? 1.0 : (isHovered(EditorViewportMath::LaneHit::marker(slice)) ? 0.75 : 0.5);
        painter.fillPath(shape, withOpacity(colors.marker, opacity));
        outlineFlag(painter, shape, x);
        drawFlagTag(painter, tagFont, colors.tagInk, x, QString::number(slice + 1));
    }
}

} // namespace quillo
