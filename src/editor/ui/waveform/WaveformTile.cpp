/*
 * Paints one tile of a waveform strip in layers. draw() checks the inputs that the layers rely on,
 * clips to the tile and runs the layers from back to front. A layer empties the shared paint
 * buffers it needs, collects its shapes there in tile coordinates and paints them in batches, so
 * nothing in the buffers carries over from one layer to the next. Bar heights come from the peak
 * data times the gain that WaveformGainCursor yields, which needs the bins visited in time order.
 * The free functions hold the fade, position and tile range arithmetic.
 */
#include "editor/ui/waveform/WaveformTile.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quillo {

namespace {

constexpr std::array<double, 9> kTileGainLevels{24, 18, 12, 6, 0, -6, -12, -18, -24};

// y of a gain in dB on the ±24 dB scale of a box `height` high.
double gainY(double db, double height)
{
    const double mid = height * 0.5;
    // +24 dB lands at 0, 0 dB at the middle and −24 dB at the bottom; with a height of 96, +12 dB
    // gives 48 − 24 = 24. Gains beyond the scale stay on its edge.
    return mid - mid * std::clamp(db, -24.0, 24.0) / 24;
}

int clampedIndex(double value, int lowest, int highest)
{
    // The negated comparison also sends NaN to the lowest index. Both range tests come before the
    // cast because converting a double that int can't hold is undefined.
    if (!(value > lowest))
        return lowest;
    if (!(value < highest))
        return highest;
    return static_cast<int>(value);
}

void strokeLines(QPainter &painter, const std::vector<QLineF> &lines, const QColor &colour,
                 double width)
{
    if (lines.empty())
        return;
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
}

// Fills upright rectangles of one opaque colour straight into a premultiplied 32-bit image,
// as an aliased fill would: the raster engine spends most of a tile's time on the per-row spans
// of tall, narrow bars. False when the target, transform or colour needs QPainter.
bool fillRectsDirectly(QPainter &painter, const std::vector<QRectF> &rects, const QColor &colour)
{
    QPaintDevice *device = painter.device();
    // Pixels are overwritten, not blended, so the colour must be opaque. Transforms up to TxScale
    // only move and scale; a rotation or shear would leave the rectangles no longer upright.
    if (colour.alpha() != 255 || !device || device->devType() != QInternal::Image ||
        painter.deviceTransform().type() > QTransform::TxScale)
        return false;
    auto *image = static_cast<QImage *>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    // The device transform: the world transform leaves out the image's pixel ratio.
    const QTransform transform = painter.deviceTransform();
    QRect bounds = image->rect();
    // clipBoundingRect is in logical coordinates, so it is mapped to device pixels like the
    // rectangles, then grown outwards to whole pixels.
    if (painter.hasClipping())
        bounds &= transform.mapRect(painter.clipBoundingRect()).toAlignedRect();
    // At full alpha, premultiplied and plain ARGB are the same value, so the colour can be stored
    // as it is.
    const QRgb pixel = colour.rgba();
    uchar *const bits = image->bits(); // detaches once, not per row
    const qsizetype stride = image->bytesPerLine();
    const auto edge = [](double value) {
        // The clamp comes before rounding so that far-off coordinates still fit an int.
        return static_cast<int>(std::lround(std::clamp(value, -1e6, 1e6)));
    };
    // Each column gets one run of rows [top, bottom) that the rectangles over it join into; a
    // rectangle that would leave a gap in a column's run is filled on its own. Then rows
    // outermost, one select per pixel that the compiler vectorises: bars are tall and narrow,
    // so a column at a time would touch a new cache line with every pixel, and testing each bar
    // in each row mispredicts.
    const int firstX = bounds.left();
    const auto columnCount = static_cast<std::size_t>(std::max(bounds.width(), 0));
    std::vector<int> runTop(columnCount, 0);
    std::vector<int> runBottom(columnCount, 0); // a run is empty while top ≥ bottom
    std::vector<QRect> apart;
    // The limits start out reversed, so if no rectangle joins a run, the row loop below does
    // nothing.
    int firstRow = bounds.bottom() + 1;
    int lastRow = bounds.top();
    int firstColumn = bounds.right() + 1;
    int lastColumn = bounds.left();
    for (const QRectF &rect : rects) {
        const QRectF mapped = transform.mapRect(rect);
        const int left = std::max(edge(mapped.left()), bounds.left());
        // A rectangle thinner than a pixel still fills one: edges 10.2 and 10.4 both round to 10,
        // and the right side becomes 11. The minimum is taken from the unclamped left edge;
        // otherwise a rectangle wholly left of the bounds would show up in their first column.
        const int right =
            std::min(std::max(edge(mapped.right()), edge(mapped.left()) + 1), bounds.right() + 1);
        const int top = std::max(edge(mapped.top()), bounds.top());
        const int bottom =
            std::min(std::max(edge(mapped.bottom()), edge(mapped.top()) + 1), bounds.bottom() + 1);
        if (left >= right || top >= bottom)
            continue;
        bool joins = true;
        for (int x = left; x < right && joins; ++x) {
            const auto c = static_cast<std::size_t>(x - firstX);
            // Touching counts as joining: a run [10, 20) takes in [20, 25) and becomes [10, 25),
            // but [22, 25) would wrongly fill rows 20 and 21, so it is refused.
            joins = runTop[c] >= runBottom[c] || (top <= runBottom[c] && bottom >= runTop[c]);
        }
        // All columns are tested before one is changed, so a rectangle set apart leaves the runs
        // as they were. Its QRect corners are inclusive, hence the − 1.
        if (!joins) {
            apart.emplace_back(QPoint(left, top), QPoint(right - 1, bottom - 1));
            continue;
        }
        for (int x = left; x < right; ++x) {
            const auto c = static_cast<std::size_t>(x - firstX);
            const bool empty = runTop[c] >= runBottom[c];
            runTop[c] = empty ? top : std::min(runTop[c], top);
            runBottom[c] = empty ? bottom : std::max(runBottom[c], bottom);
        }
        firstRow = std::min(firstRow, top);
        lastRow = std::max(lastRow, bottom);
        firstColumn = std::min(firstColumn, left);
        lastColumn = std::max(lastColumn, right);
    }
    const int *const tops = runTop.data();
    const int *const bottoms = runBottom.data();
    const std::ptrdiff_t from = firstColumn - firstX;
    const std::ptrdiff_t to = lastColumn - firstX;
    for (int y = firstRow; y < lastRow; ++y) {
        // bits points at the image's first column, while the run arrays start at firstX; the
        // offset lets c index both.
        QRgb *const line = reinterpret_cast<QRgb *>(bits + stride * y) + firstX;
        for (std::ptrdiff_t c = from; c < to; ++c) {
            const QRgb old = line[c];
            // Columns between the first and last that no bar covers have top = bottom = 0, fail
            // the test and get their old pixel back. The bitwise & evaluates both sides, which
            // avoids a branch.
            line[c] = ((tops[c] <= y) & (y < bottoms[c])) ? pixel : old;
        }
    }
    // These share the runs' opaque colour, so overlapping them and painting them afterwards makes
    // no difference.
    for (const QRect &span : apart) {
        for (int y = span.top(); y <= span.bottom(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(bits + stride * y);
            std::fill(line + span.left(), line + span.right() + 1, pixel);
        }
    }
    return true;
}

void fillRects(QPainter &painter, const std::vector<QRectF> &rects, const QColor &colour)
{
    // The direct fill returns false only before it has written a pixel, so the fallback below
    // starts from an untouched target.
    if (rects.empty() || fillRectsDirectly(painter, rects, colour))
        return;
    // Upright rectangles: the raster engine fills them far faster without antialiasing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRects(rects.data(), static_cast<int>(rects.size()));
    painter.restore();
}

} // namespace

double fadeCurveExponent(double curve)
{
    // Written as a negation so that a NaN curve also takes this exit.
    if (!(curve > -1))
        return 0.25;
    return std::exp(std::min(curve, 1.0) * std::log(4.0));
}

double shapedFadeGain(double p, double curve)
{
    // A curve of 0.5 has the exponent 2, so halfway through the fade the gain is 0.25; at −0.5 the
    // exponent is 0.5 and the gain about 0.71. The test for 0 skips pow for straight fades.
    return curve == 0 ? p : std::pow(p, fadeCurveExponent(curve));
}

double stripX(double t, double duration, double contentWidth)
{
    if (!(duration > 0))
        return 0;
    // Times before the start or past the end are pinned to the strip's ends, so a caller can't
    // tell them from the ends by x alone.
    return std::clamp(t / duration, 0.0, 1.0) * contentWidth;
}

bool fadeCurvePoints(double height, double x0, double x1, double curve, double lowest,
                     double highest, QPolygonF &points)
{
    points.clear();
    // Equal ends would divide by zero when p is worked out below.
    if (x0 == x1)
        return false;
    const double lo = std::max(std::min(x0, x1), lowest);
    const double hi = std::min(std::max(x0, x1), highest);
    if (!(lo < hi))
        return false;
    // About one segment per 3 units of the part shown: 300 units give 100 segments, while 30 units
    // would give 10 and are raised to 24.
    const int n = std::clamp(static_cast<int>((hi - lo) / 3), 24, 1024);
    points.reserve(n + 1);
    for (int k = 0; k <= n; ++k) {
        const double x = lo + (hi - lo) * k / n;
        // Points run from left to right even for a fade-out, where x0 lies right of x1: with x0 =
        // 100 and x1 = 40, x = 70 gives −30 / −60 = 0.5. p is measured over the whole fade, not
        // the cut range, so neighbouring tiles draw parts of the same curve.
        const double p = shapedFadeGain(std::clamp((x - x0) / (x1 - x0), 0.0, 1.0), curve);
        points.append(QPointF(x, height * (1 - p)));
    }
    return true;
}

TileSpan visibleTiles(double offset, double visibleWidth, double contentWidth, double tileWidth)
{
    if (!(contentWidth > 0) || !(tileWidth > 0))
        return {};
    const double limit = 1e9;
    // The limit keeps the tile count within int however wide the content is.
    const int count = static_cast<int>(std::min(std::ceil(contentWidth / tileWidth), limit));
    const double first = std::floor(offset / tileWidth);
    const double last = std::ceil((offset + visibleWidth) / tileWidth) + 1;
    // With offset 600, visible width 800, tiles of 256 and content of 4096, tiles 2 to 5 are
    // visible; first − 1 = 1 and last = 7 give [1, 7).
    const int lo = clampedIndex(first - 1, 0, count);
    // The lower bound lo keeps the span from turning inside out when the offset lies past the
    // content.
    const int hi = clampedIndex(std::max(last, static_cast<double>(lo)), lo, count);
    return {lo, hi};
}

const SampleProcessing::SliceRegion *WaveformGainCursor::regionAt(double t)
{
    const auto &regions = m_geometry.regions;
    // The cursor only moves forwards, so regions must be in time order and t must not decrease
    // between calls. A region's end is exclusive: t equal to it moves on to the next one. In a gap
    // the cursor waits at the coming region and the result is null.
    while (m_cursor < regions.size() && regions[m_cursor].end <= t)
        ++m_cursor;
    if (m_cursor < regions.size() && regions[m_cursor].start <= t)
        return &regions[m_cursor];
    return nullptr;
}

double WaveformGainCursor::windowFadeGain(double t) const
{
    const WaveformGeometry &g = m_geometry;
    // t counts from the window's start, so span − t is the time left. Where the fades overlap,
    // both apply: with a span of 4 s, straight fades of 3 s each and t = 2, the factor is 2/3 ×
    // 2/3 ≈ 0.44.
    const double span = std::max(g.windowEnd - g.windowStart, 0.0);
    double factor = 1;
    if (g.fadeIn > 0 && t < g.fadeIn)
        factor *= shapedFadeGain(std::clamp(t / g.fadeIn, 0.0, 1.0), g.fadeInCurve);
    if (g.fadeOut > 0 && span - t < g.fadeOut)
        factor *= shapedFadeGain(std::clamp((span - t) / g.fadeOut, 0.0, 1.0), g.fadeOutCurve);
    return factor;
}

double WaveformGainCursor::gainFactor(double t)
{
    double factor = 1;
    if (const SampleProcessing::SliceRegion *region = regionAt(t)) {
        const auto &factors = m_geometry.regionFactors;
        // A factor from the table is used when the region's index fits it; otherwise the region's
        // dB value is converted here, −6 dB giving about 0.5.
        factor = region->index >= 0 && static_cast<std::size_t>(region->index) < factors.size()
                     ? factors[static_cast<std::size_t>(region->index)]
                     : std::pow(10.0, region->gainDB / 20);
        if (region->fadeIn > 0 && t - region->start < region->fadeIn)
            factor *= shapedFadeGain(std::clamp((t - region->start) / region->fadeIn, 0.0, 1.0),
                                     region->fadeInCurve);
        if (region->fadeOut > 0 && region->end - t < region->fadeOut)
            factor *= shapedFadeGain(std::clamp((region->end - t) / region->fadeOut, 0.0, 1.0),
                                     region->fadeOutCurve);
    }
    // Between regions the factor is still 1, so only the base factor and the trim fades act there.
    return factor * m_geometry.baseFactor * windowFadeGain(t);
}

void WaveformTile::draw(QPainter &painter, WaveformPaintBuffers &buffers) const
{
    const double w = width();
    // The layers dereference geometry and divide by its duration and bin count without testing
    // them again, so they must only be reached through this check.
    if (!geometry || geometry->peaks().empty() || !(geometry->duration > 0) ||
        !(contentWidth > 0) || !(w > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Intersecting keeps a clip the caller has set. Layers draw up to 4 units past the tile's
    // sides, and this clip cuts that excess off.
    painter.setClipRect(QRectF(0, 0, w, height), Qt::IntersectClip);
    drawBands(painter, buffers);
    drawGainGrid(painter, buffers);
    drawTempoGrid(painter, buffers);
    drawWaveform(painter, buffers);
    drawFades(painter, buffers);
    drawGainLines(painter, buffers);
    drawEdgesAndMarkers(painter, buffers);
    painter.restore();
}

void WaveformTile::drawBands(QPainter &painter, WaveformPaintBuffers &buffers) const
{
    const double w = width();
    buffers.bands.clear();
    std::optional<QRectF> selectedBand;
    for (const auto &region : geometry->regions) {
        // A region reaching past the tile is cut 4 units outside it, so the cut end stays out of
        // sight; one that lies wholly outside comes out with xs ≥ xe and is dropped.
        const double xs = std::max(tileX(geometry->windowStart + region.start), -4.0);
        const double xe = std::min(tileX(geometry->windowStart + region.end), w + 4);
        if (!(xs < xe))
            continue;
        const QRectF band(xs, 0, xe - xs, height);
        // The selected band is held back even when its index is even, so it gets its own tint
        // instead of two on top of each other.
        if (geometry->selected && region.index == *geometry->selected)
            selectedBand = band;
        else if (region.index % 2 == 0)
            buffers.bands.push_back(band);
    }
    fillRects(painter, buffers.bands, withOpacity(colors.accent, 0.06));
    if (selectedBand) {
        buffers.bands.assign(1, *selectedBand);
        fillRects(painter, buffers.bands, withOpacity(colors.accent, 0.18));
    }
}

void WaveformTile::drawGainGrid(QPainter &painter, WaveformPaintBuffers &buffers) const
{
    const double w = width();
    buffers.lines.clear();
    buffers.halfLines.clear();
    for (const double v : kTileGainLevels) {
        const double y = gainY(v, height);
        buffers.lines.emplace_back(0, y, w, y);
        // Half lines sit 3 dB below their level. The lowest has none, as −27 dB would be clamped
        // onto the −24 dB line itself.
        if (v > -24) {
            const double half = gainY(v - 3, height);
            buffers.halfLines.emplace_back(0, half, w, half);
        }
    }
    strokeLines(painter, buffers.lines, colors.grid, 0.5);
    strokeLines(painter, buffers.halfLines, withOpacity(colors.grid, 0.5), 0.5);
}

void WaveformTile::drawTempoGrid(QPainter &painter, WaveformPaintBuffers &buffers) const
{
    if (!loopGrid)
        return;
    const double pps = contentWidth / geometry->duration;
    const double spacing = loopGrid->lineSpacing();
    // Lines closer than 2 units are left out altogether: at 10 units per second, a spacing of
    // 0.125 s gives 1.25 and no grid.
    if (pps * spacing < 2)
        return;
    buffers.lines.clear();
    buffers.halfLines.clear();
    buffers.subLines.clear();
    const auto [first, last] = loopGrid->lineRange(lower, upper, pps);
    for (std::int64_t k = first; k < last; ++k) {
        // Each line's time comes from its index, not from adding up spacings, so rounding doesn't
        // build up and neighbouring tiles place a shared line alike.
        const double x = tileX(loopGrid->windowStart + spacing * static_cast<double>(k));
        const QLineF line(x, 0, x, height);
        switch (loopGrid->lineKind(k)) {
        case LoopGrid::LineKind::bar:
            buffers.lines.push_back(line);
            break;
        case LoopGrid::LineKind::beat:
            buffers.halfLines.push_back(line);
            break;
        case LoopGrid::LineKind::subdivision:
            buffers.subLines.push_back(line);
            break;
        }
    }
    const double contrast = colors.loopGridContrast;
    using LineKind = LoopGrid::LineKind;
    strokeLines(painter, buffers.lines,
                withOpacity(colors.loopGrid, LoopGrid::lineOpacity(LineKind::bar, contrast)), 1);
    strokeLines(painter, buffers.halfLines,
                withOpacity(colors.loopGrid, LoopGrid::lineOpacity(LineKind::beat, contrast)), 1);
    strokeLines(
        painter, buffers.subLines,
        withOpacity(colors.loopGrid, LoopGrid::lineOpacity(LineKind::subdivision, contrast)), 1);
}

void WaveformTile::drawWaveform(QPainter &painter, WaveformPaintBuffers &buffers) const
{
    buffers.active.clear();
    buffers.inactive.clear();
    buffers.clips.clear();
    QPainterPath activeLine;
    QPainterPath inactiveLine;
    // Detail replaces the overview once it holds samples. The two paths are filled only for detail
    // in points mode and stay empty otherwise.
    if (detail && !detail->lows.empty())
        collectDetail(buffers, activeLine, inactiveLine);
    else
        collectOverview(buffers);
    painter.setBrush(Qt::NoBrush);
    if (!inactiveLine.isEmpty()) {
        painter.setPen(QPen(colors.inactive, 1));
        painter.drawPath(inactiveLine);
    }
    if (!activeLine.isEmpty()) {
        painter.setPen(QPen(withOpacity(colors.bars, 0.6), 1));
        painter.drawPath(activeLine);
    }
    fillRects(painter, buffers.inactive, colors.inactive);
    fillRects(painter, buffers.active, colors.bars);
    // Clip marks come last because they lie on top of the bars that reach the edge.
    fillRects(painter, buffers.clips, colors.zoomClip);
}

void WaveformTile::collectOverview(WaveformPaintBuffers &buffers) const
{
    const WaveformGeometry &g = *geometry;
    const std::span<const float> peaks = g.peaks();
    const std::span<const float> lows = g.lows();
    const std::span<const float> highs = g.highs();
    const int bins = static_cast<int>(peaks.size());
    const double px = contentWidth / bins;
    if (!(px > 0))
        return;
    // Bars leave a gap of 1 unit while bins are wider than 2; narrower bins keep bars 1 wide,
    // which overlap once px falls below 1.
    const double bw = std::max(px - 1, 1.0);
    const double mid = height * 0.5;
    // One bin more on either side covers bars that straddle the tile's edge.
    const int lo = clampedIndex(std::floor(lower / px) - 1, 0, bins);
    const int hi = std::max(lo, clampedIndex(std::ceil(upper / px) + 1, 0, bins));
    const int windowBins = g.windowEndBin - g.windowStartBin;
    const double windowSpan = std::max(g.windowEnd - g.windowStart, 0.0);
    const bool isSigned = !lows.empty();
    WaveformGainCursor cursor(g);
    for (int b = lo; b < hi; ++b) {
        // b is the position on the strip and s the bin whose data is shown there. Positions past
        // the end of the map show their own bin, and mapped values outside the data leave the
        // position blank.
        const int s = static_cast<std::size_t>(b) < g.binMap.size()
                          ? g.binMap[static_cast<std::size_t>(b)]
                          : b;
        if (s < 0 || s >= bins)
            continue;
        const double x = px * b - lower;
        const bool inside = b >= g.windowStartBin && b < g.windowEndBin;
        double gain = g.baseFactor;
        if (inside) {
            // Bins are turned into window seconds by their share of the window: with 200 window
            // bins over 4 s, the 50th after the start is at 1 s. b rises through the loop, which
            // keeps t in the order the cursor needs.
            const double t =
                windowBins > 0 ? static_cast<double>(b - g.windowStartBin) / windowBins * windowSpan
                               : 0;
            gain = cursor.gainFactor(t);
        }
        auto &shapes = inside ? buffers.active : buffers.inactive;
        bool overTop = false;
        bool overBottom = false;
        if (isSigned && static_cast<std::size_t>(s) < lows.size() &&
            static_cast<std::size_t>(s) < highs.size()) {
            const auto span =
                EditorViewportMath::scaledEnvelope(lows[s], highs[s], gain, displayFactor);
            const double yTop = mid - mid * span.top;
            const double yBottom = mid - mid * span.bottom;
            // The minimum height of 1 keeps silence visible as a thin line.
            shapes.emplace_back(x, yTop, bw, std::max(yBottom - yTop, 1.0));
            overTop = span.topClipped;
            overBottom = span.bottomClipped;
        } else {
            const double v = gain * peaks[static_cast<std::size_t>(s)] * displayFactor;
            // Without signed data the bar mirrors the peak about the middle: v = 0.5 in a height
            // of 100 spans 25 to 75. Values above 1 fill the full height.
            const double half = mid * std::min(v, 1.0);
            shapes.emplace_back(x, mid - half, bw, std::max(2 * half, 1.0));
            // One peak can't tell which side went over, so both edges are marked, and only while a
            // display factor other than 1 is in use.
            overTop = overBottom = displayFactor != 1 && v > 1;
        }
        if (overTop)
            buffers.clips.emplace_back(x, 0, bw, 2);
        if (overBottom)
            buffers.clips.emplace_back(x, height - 2, bw, 2);
    }
}

void WaveformTile::collectDetail(WaveformPaintBuffers &buffers, QPainterPath &activeLine,
                                 QPainterPath &inactiveLine) const
{
    const WaveformGeometry &g = *geometry;
    const WaveformTileDetail &d = *detail;
    if (!(d.rungWidth > 0))
        return;
    const double mid = height * 0.5;
    // Detail positions are in units of rungWidth; scale converts them to content units, and f is
    // the width of one frame before that conversion.
    const double scale = contentWidth / d.rungWidth;
    const double f = d.frameCount < 1 ? 0 : d.rungWidth / static_cast<double>(d.frameCount);
    const double columnWidth = std::max(d.slot * scale - 1, 1.0);
    // Dots take three quarters of the frame spacing within 1.5 to 3: frames 3 units apart get dots
    // of 2.25.
    const double dot = std::clamp(0.75 * scale * f, 1.5, 3.0);
    const std::size_t count = std::min(d.lows.size(), d.highs.size());
    std::optional<bool> lastSide;
    WaveformGainCursor cursor(g);
    for (std::size_t i = 0; i < count; ++i) {
        // An entry stands for one frame in points mode and for one slot otherwise, so first counts
        // in the same unit.
        const double r =
            static_cast<double>(d.first + static_cast<std::int64_t>(i)) * (d.points ? f : d.slot);
        const double x = scale * r - lower;
        const double t = g.duration * r / d.rungWidth;
        const bool inside = g.windowStart <= t && t < g.windowEnd;
        // t is file time here, but the cursor counts from the window's start.
        const double gain = inside ? cursor.gainFactor(t - g.windowStart) : g.baseFactor;
        const auto span =
            EditorViewportMath::scaledEnvelope(d.lows[i], d.highs[i], gain, displayFactor);
        const double yTop = mid - mid * span.top;
        const double yBottom = mid - mid * span.bottom;
        const double markWidth = d.points ? dot : columnWidth;
        if (span.topClipped)
            buffers.clips.emplace_back(x, 0, markWidth, 2);
        if (span.bottomClipped)
            buffers.clips.emplace_back(x, height - 2, markWidth, 2);
        auto &shapes = inside ? buffers.active : buffers.inactive;
        if (!d.points) {
            shapes.emplace_back(x, yTop, columnWidth, std::max(yBottom - yTop, 1.0));
            continue;
        }
        // The dot is centred on x and stretched from yTop to yBottom, with half a dot to spare at
        // both ends.
        shapes.emplace_back(x - dot / 2, yTop - dot / 2, dot, dot + (yBottom - yTop));
        // The line follows whichever end of the envelope lies further from the middle; a tie takes
        // the top.
        const QPointF point(x, std::abs(span.bottom) <= std::abs(span.top) ? yTop : yBottom);
        QPainterPath &line = inside ? activeLine : inactiveLine;
        if (!lastSide) {
            line.moveTo(point);
        } else if (*lastSide == inside) {
            // When the window's edge falls between two points, the old side's path is extended to
            // the new point and the other path starts there, so the line changes colour without a
            // gap.
            line.lineTo(point);
        } else {
            (*lastSide ? activeLine : inactiveLine).lineTo(point);
            line.moveTo(point);
        }
        lastSide = inside;
    }
}

void WaveformTile::drawFades(QPainter &painter, WaveformPaintBuffers &buffers) const
{
    const WaveformGeometry &g = *geometry;
    const double w = width();
    // Gathers the fades of one colour, then fills the areas together and strokes the curves over
    // them, leaving the sides and base of each area without an outline.
    const auto drawKind = [&](const QColor &colour, auto &&forEachFade) {
        QPainterPath areas;
        std::vector<QPolygonF> curves;
        forEachFade([&](double x0, double x1, double length, double curve) {
            if (!(length > 0) || !fadeCurvePoints(height, x0, x1, curve, -4, w + 4, buffers.curve))
                return;
            QPolygonF area;
            area.reserve(buffers.curve.size() + 2);
            area.append(QPointF(buffers.curve.front().x(), height));
            area += buffers.curve;
            area.append(QPointF(buffers.curve.back().x(), height));
            areas.addPolygon(area);
            areas.closeSubpath();
            // A copy is kept because the next fade overwrites buffers.curve.
            curves.push_back(buffers.curve);
        });
        if (curves.empty())
            return;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(colour, 0.18));
        painter.drawPath(areas);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::FlatCap));
        for (const QPolygonF &curve : curves)
            painter.drawPolyline(curve);
    };
    drawKind(colors.accent, [&](auto &&add) {
        add(tileX(g.windowStart), tileX(g.windowStart + g.fadeIn), g.fadeIn, g.fadeInCurve);
        // The end comes first because fadeCurvePoints expects the zero-gain side as x0, and a
        // fade-out is silent at its end.
        add(tileX(g.windowEnd), tileX(g.windowEnd - g.fadeOut), g.fadeOut, g.fadeOutCurve);
    });
    drawKind(colors.marker, [&](auto &&add) {
        for (const auto &region : g.regions) {
            // Region times count from the window's start, while tileX takes file time.
            const double start = g.windowStart + region.start;
            const double end = g.windowStart + region.end;
            add(tileX(start), tileX(start + region.fadeIn), region.fadeIn, region.fadeInCurve);
            add(tileX(end), tileX(end - region.fadeOut), region.fadeOut, region.fadeOutCurve);
        }
    });
}

void WaveformTile::drawGainLines(QPainter &painter, WaveformPaintBuffers &buffers) const
{
    const WaveformGeometry &g = *geometry;
    const double w = width();
    buffers.lines.clear();
    std::optional<QLineF> selectedLine;
    for (const auto &region : g.regions) {
        const double xs = std::max(tileX(g.windowStart + region.start), -4.0);
        const double xe = std::min(tileX(g.windowStart + region.end), w + 4);
        if (!(xs < xe))
            continue;
        const bool selected = g.selected && region.index == *g.selected;
        // The inset is half the stroke's width (2 or 1.5), so a line at +24 or −24 dB isn't half
        // cut off by the tile's edge.
        const double inset = selected ? 1.0 : 0.75;
        const double y = std::clamp(gainY(region.gainDB, height), inset, height - inset);
        if (selected)
            selectedLine = QLineF(xs, y, xe, y);
        else
            buffers.lines.emplace_back(xs, y, xe, y);
    }
    strokeLines(painter, buffers.lines, withOpacity(colors.line, 0.75), 1.5);
    if (selectedLine) {
        buffers.lines.assign(1, *selectedLine);
        strokeLines(painter, buffers.lines, colors.line, 2);
    }
    // The window's own gain line is drawn after the region lines and so stays on top where they
    // meet.
    const double xs = std::max(tileX(g.windowStart), -4.0);
    const double xe = std::min(tileX(g.windowEnd), w + 4);
    if (xs < xe) {
        const double y = std::clamp(gainY(g.gainDB, height), 0.75, height - 0.75);
        buffers.lines.assign(1, QLineF(xs, y, xe, y));
        strokeLines(painter, buffers.lines, colors.accent, 1.5);
    }
}

void WaveformTile::drawEdgesAndMarkers(QPainter &painter, WaveformPaintBuffers &buffers) const
{
    const WaveformGeometry &g = *geometry;
    const double w = width();
    // The margin lets both tiles beside a seam draw a line that straddles it: a 2-wide line at x =
    // −0.5 still covers 0 to 0.5 here.
    const auto near = [w](double x) { return x >= -4 && x <= w + 4; };
    buffers.lines.clear();
    // An edge within half a millisecond of the file's start or end counts as untrimmed and gets no
    // line.
    if (g.windowStart > 0.0005 && near(tileX(g.windowStart)))
        buffers.lines.emplace_back(tileX(g.windowStart), 0, tileX(g.windowStart), height);
    if (g.windowEnd < g.duration - 0.0005 && near(tileX(g.windowEnd)))
        buffers.lines.emplace_back(tileX(g.windowEnd), 0, tileX(g.windowEnd), height);
    strokeLines(painter, buffers.lines, colors.accent, 2);

    buffers.lines.clear();
    buffers.halfLines.clear();
    for (const auto &region : g.regions) {
        const double x = tileX(g.windowStart + region.start);
        if (!near(x))
            continue;
        // halfLines serves here as the list for the selected region's start, which is drawn more
        // strongly.
        auto &lines = g.selected && region.index == *g.selected ? buffers.halfLines : buffers.lines;
        lines.emplace_back(x, 0, x, height);
    }
    const auto dashed = [&painter](const std::vector<QLineF> &lines, const QColor &colour) {
        if (lines.empty())
            return;
        QPen pen(colour, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt measures dashes in pen widths, so at width 1 this is 3 units on and 3 off; the flat
        // caps keep dashes from growing into the gaps.
        pen.setDashPattern({3, 3});
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    };
    dashed(buffers.lines, withOpacity(colors.marker, 0.5));
    dashed(buffers.halfLines, withOpacity(colors.marker, 0.9));
}

} // namespace quillo
