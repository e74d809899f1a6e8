#pragma once

#include "design/M8ThemePalette.h"
#include "remote/ui/M8MonitorLayout.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

class QPainter;

namespace quillo {

class GlowCache;

// The drawn M8's fixed layers, painted in logical pixels.
namespace M8MonitorPaint {

// The stipple's shade (0, the faintest, to 3) at `t` along the case's gradient line; -1: no dot.
int stippleShade(double t);

// The case: shadow, rim, banded body with its edges, stipple, wear and groove, the recess with
// its bezel, and with the tube look the sheen over the glass. Nothing for an empty case.
void paintCase(QPainter &painter, const M8Theme::Monitor &monitor, const M8MonitorLayout &layout);
// The glass's depth over (0, 0, `size`): sheen and inner shadow (LCD), or hotspot, sheen,
// vignette, scan lines and inner shadow (CRT). Blurs go through `blurs`.
void paintGlassEffects(QPainter &painter, const M8Theme::Monitor &monitor, const QSizeF &size,
                       GlowCache &blurs);
// The reflections over (0, 0, `size`), cut off at `picture`.
void paintGlare(QPainter &painter, const QSizeF &size, const std::optional<QRectF> &picture);

} // namespace M8MonitorPaint
} // namespace quillo
