#pragma once

#include "core/Clock.h"
#include "editor/FadeZoneKey.h"
#include "editor/WaveformGeometry.h"
#include "editor/ui/waveform/WaveformColors.h"

#include <QPolygonF>

#include <limits>
#include <optional>
#include <vector>

class QPainter;

namespace quillo {

// Extrapolates the playhead between the transport's reports: a report seen for the first time
// starts the clock; the position then runs on by at most 13/300 s and waits for the next one.
// Steady time, so a change of the wall clock neither freezes nor jumps the line.
struct PlayheadClock {
    static constexpr double kMaxLead = 13.0 / 300.0;

    double tick = -std::numeric_limits<double>::infinity();
    Clock::TimePoint tickAt{};

    // The output time to draw for the reported `playbackTime` at `now`.
    double advance(double playbackTime, Clock::TimePoint now);
};

// Threshold lines: two dashed lines at ±threshold over the trim window, dashes fixed to the
// content. Compared by value; the offset is read when drawn.
struct ThresholdLines {
    double thresholdDB = 0; // already corrected for the display zoom
    double startX = 0;      // content x of the trim window's edges
    double endX = 0;
    QColor color;

    // The y of the upper and lower line in a view `height` high, on pixel centres.
    static std::pair<double, double> rows(double thresholdDB, double height);
    void draw(QPainter &painter, double offset, double width, double height) const;

    friend bool operator==(const ThresholdLines &, const ThresholdLines &) = default;
};

// The snap tick: a short line with a ring where the last zero-crossing snap put a point.
void drawSnapTick(QPainter &painter, double contentX, double offset, double width, double height,
                  const QColor &colour);
// Whether a snap tick at visible x shows in a view `width` wide.
inline bool snapTickShows(double visibleX, double width)
{
    return visibleX >= -4 && visibleX <= width + 4;
}

// The playhead line at visible x: 2 pt in `colour` while playing, else 1.5 pt at 0.55.
void drawPlayhead(QPainter &painter, double x, double height, bool playing, const QColor &colour);
// Whether a playhead at visible x is drawn in a view `width` wide.
inline bool playheadShows(double x, double width)
{
    return x >= -2 && x <= width + 2;
}

// The bold gain curve of the hot fade. Compared without the geometry: its version stands for it.
struct FadeHighlight {
    std::optional<FadeZoneKey> hotFade;
    int geometryVersion = 0;
    const WaveformGeometry *geometry = nullptr;
    double contentWidth = 0;
    double height = 0;
    WaveformColors colors;

    // The curve's points in view coordinates; empty when nothing is drawn.
    QPolygonF curve(double offset, double width) const;
    void draw(QPainter &painter, double offset, double width) const;

    friend bool operator==(const FadeHighlight &a, const FadeHighlight &b)
    {
        return a.hotFade == b.hotFade && a.geometryVersion == b.geometryVersion &&
               a.contentWidth == b.contentWidth && a.height == b.height && a.colors == b.colors;
    }
};

// Where an item spanning content x … x + width shows when only the content within 64 pt of the
// visible area is laid out: its visible part in view x, or a 1 pt sliver for a kept item out
// of reach, or nothing.
struct ViewportSpan {
    double x = 0; // view x of the entry's left edge
    double width = 0;
    bool sliver = false;
    friend bool operator==(const ViewportSpan &, const ViewportSpan &) = default;
};
std::optional<ViewportSpan> viewportSpan(double x, double width, bool kept, double offset,
                                         double visibleWidth);

} // namespace quillo
