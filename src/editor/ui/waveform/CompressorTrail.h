#pragma once

#include "audio/EditorEngineTypes.h"

#include <QPolygonF>

#include <span>
#include <vector>

class QPainter;

namespace quillo {

// The compressor's gain-reduction trail over the visible strip: a band hanging from the top
// edge, a quarter of the height at 24 dB, drawn up to the play position.
namespace CompressorTrail {

// Polylines in view coordinates of the trail points up to `limit` seconds: split at breaks,
// cut at the view's edges (keeping one point beyond each), at most one point per pixel column
// (the deepest). Points that are not finite are skipped.
std::vector<QPolygonF> trailSegments(std::span<const GRTrailPoint> points, double viewWidth,
                                     double contentWidth, double duration, double scrollOffset,
                                     double height, double limit);

// Fills each segment of two or more points down from the top edge and strokes its lower edge.
void draw(QPainter &painter, const std::vector<QPolygonF> &segments, const QColor &colour);

} // namespace CompressorTrail

} // namespace quillo
