#pragma once

#include "design/M8ThemePalette.h"

#include <QSizeF>

#include <chrono>
#include <optional>
#include <span>

class QPainter;

namespace quillo {
class GlowCache;
}

namespace quillo::M8MonitorPower {

// Switching the screen off (`down`) or on (`up`).
enum class Transition { down, up };

// One keyframe; a missing width or height stands for the full one of the area.
struct Key {
    double at;
    std::optional<double> width;
    std::optional<double> height;
    double wash;
    double glowRadius;
    double glow;
};

// What the power cover draws at one moment: the lit window centred in the area, the white wash
// over it and its glow (the tube look), and the dark cover's opacity (the LCD look).
struct Frame {
    QSizeF window;
    double wash = 0;
    double glow = 0;
    double glowRadius = 0;
    double cover = 0;

    bool operator==(const Frame &) const = default;
};

// A frozen moment of a transition.
struct Still {
    Transition transition;
    double progress;

    bool operator==(const Still &) const = default;
};

// The keyframes of the tube look for a transition.
std::span<const Key> keys(Transition transition);

// The cubic Bézier timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1) at `t`: x solved by
// 40 halvings.
double curve(double x1, double y1, double x2, double y2, double t);
double easeOut(double t);
double easeIn(double t);

// The frame of `transition` at `progress` (clamped to 0...1) over an area of `width` × `height`.
Frame frame(Transition transition, M8Theme::Monitor::Kind kind, double progress, double width,
            double height);
// The frame while no transition runs and no still is shown.
Frame staticFrame(M8Theme::Monitor::Kind kind, bool isOn, const QSizeF &area);
// How long a transition runs.
std::chrono::nanoseconds duration(M8Theme::Monitor::Kind kind, Transition transition);

// True when the cover of `frame` over `area` paints nothing.
bool coversNothing(M8Theme::Monitor::Kind kind, const Frame &frame, const QSizeF &area);
// Paints the cover of `frame` over the area (0, 0, `area`); the glow is blurred through `glows`.
void paintCover(QPainter &painter, const M8Theme::Monitor &monitor, const Frame &frame,
                const QSizeF &area, GlowCache &glows);

} // namespace quillo::M8MonitorPower
