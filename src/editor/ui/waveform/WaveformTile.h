#pragma once

#include "editor/WaveformDetailLoader.h"
#include "editor/WaveformGeometry.h"
#include "editor/ui/waveform/LoopGrid.h"
#include "editor/ui/waveform/WaveformColors.h"

#include <QLineF>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace quillo {

// The fade exponent of a curve: 4^clamp(c, −1, 1); 0.25 exactly at −1 and below.
double fadeCurveExponent(double curve);
// `p` (0…1) shaped by a fade curve; a curve of 0 leaves it as it is.
double shapedFadeGain(double p, double curve);
// Content x of display time `t` on a strip `contentWidth` wide for a file of `duration` s.
double stripX(double t, double duration, double contentWidth);

// The gain curve of a fade from `x0` (gain 0) to `x1` (full gain) in a box `height` high, cut to
// lowest…highest: n + 1 points, 24 ≤ n ≤ 1024. False (and `points` empty) when nothing shows.
bool fadeCurvePoints(double height, double x0, double x1, double curve, double lowest,
                     double highest, QPolygonF &points);

// The tiles [first, last) of a strip built around the visible part: the visible ones and one
// more on each side.
struct TileSpan {
    int first = 0;
    int last = 0;
    friend bool operator==(const TileSpan &, const TileSpan &) = default;
};
TileSpan visibleTiles(double offset, double visibleWidth, double contentWidth, double tileWidth);

// Working memory of tile drawing, kept between tiles so a redraw allocates nothing per bin.
struct WaveformPaintBuffers {
    std::vector<QRectF> active;
    std::vector<QRectF> inactive;
    std::vector<QRectF> clips;
    std::vector<QRectF> bands;
    std::vector<QLineF> lines;
    std::vector<QLineF> halfLines;
    std::vector<QLineF> subLines;
    QPolygonF curve;
};

// The gain the waveform is drawn with at a window time, walking the slice regions forwards: a
// tile visits its bins in time order, so one cursor per tile finds each region once.
class WaveformGainCursor
{
public:
    explicit WaveformGainCursor(const WaveformGeometry &geometry) : m_geometry(geometry) {}
    // Slice gain and fades × base factor × trim fades at `t` (window seconds, increasing).
    double gainFactor(double t);
    // The trim fades alone at `t`.
    double windowFadeGain(double t) const;

private:
    const SampleProcessing::SliceRegion *regionAt(double t);

    const WaveformGeometry &m_geometry;
    std::size_t m_cursor = 0;
};

// One tile of the waveform strip: content x lower ..< upper drawn at x' = x − lower. Equality
// leaves out the geometry and detail arrays; their version numbers stand for them.
struct WaveformTile {
    int index = 0;
    double lower = 0;
    double upper = 0;
    int geometryVersion = 0;
    std::shared_ptr<const WaveformGeometry> geometry;
    double contentWidth = 0;
    double height = 0;
    WaveformColors colors;
    std::optional<LoopGrid> loopGrid;
    std::shared_ptr<const WaveformTileDetail> detail;
    int detailVersion = 0;
    double displayFactor = 1;

    double width() const { return upper - lower; }
    void draw(QPainter &painter, WaveformPaintBuffers &buffers) const;

    friend bool operator==(const WaveformTile &a, const WaveformTile &b)
    {
        return a.index == b.index && a.lower == b.lower && a.upper == b.upper &&
               a.geometryVersion == b.geometryVersion && a.contentWidth == b.contentWidth &&
               a.height == b.height && a.colors == b.colors && a.loopGrid == b.loopGrid &&
               a.detailVersion == b.detailVersion &&
               (a.detail != nullptr) == (b.detail != nullptr) && a.displayFactor == b.displayFactor;
    }

private:
    void drawBands(QPainter &painter, WaveformPaintBuffers &buffers) const;
    void drawGainGrid(QPainter &painter, WaveformPaintBuffers &buffers) const;
    void drawTempoGrid(QPainter &painter, WaveformPaintBuffers &buffers) const;
    void drawWaveform(QPainter &painter, WaveformPaintBuffers &buffers) const;
    void collectOverview(WaveformPaintBuffers &buffers) const;
    void collectDetail(WaveformPaintBuffers &buffers, QPainterPath &activeLine,
                       QPainterPath &inactiveLine) const;
    void drawFades(QPainter &painter, WaveformPaintBuffers &buffers) const;
    void drawGainLines(QPainter &painter, WaveformPaintBuffers &buffers) const;
    void drawEdgesAndMarkers(QPainter &painter, WaveformPaintBuffers &buffers) const;
    // Tile x of display time t.
    double tileX(double t) const { return stripX(t, geometry->duration, contentWidth) - lower; }
};

} // namespace quillo
