/*
 * Computes and paints the cover that hides or reveals the drawn screen while it is switched on or
 * off. The tube look blends a lit window, a white wash and a glow between keyframes; the LCD look
 * fades a single layer. A progress value goes through frame(), a resting state through
 * staticFrame(), and the Frame that results feeds coversNothing() and paintCover(). No state is
 * kept between calls, so the caller has to run the clock over duration().
 */
#include "remote/ui/M8MonitorPower.h"

#include "design/GlowCache.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace quillo::M8MonitorPower {

using MonitorKind = M8Theme::Monitor::Kind;

namespace {

// Key lists glowRadius before glow while Frame has them the other way round, so take care when
// copying by position. `at` must rise from 0 to 1, because frame() looks for the first key that is
// not before the progress.
constexpr std::array<Key, 3> kUp{{
    {0, 2.0, 2.0, 1.0, 10, 0.6},
    {0.35, std::nullopt, 2.0, 0.9, 14, 0.55},
    {1.0, std::nullopt, std::nullopt, 0, 0, 0},
}};

constexpr std::array<Key, 4> kDown{{
    {0, std::nullopt, std::nullopt, 0, 0, 0},
    {0.45, std::nullopt, 2.0, 0.9, 14, 0.55},
    {0.8, 3.0, 2.0, 1.0, 10, 0.6},
    {1.0, 2.0, 2.0, 0, 0, 0},
}};

// One coordinate of a cubic Bézier from 0 to 1; the start point's term is zero and is left out.
double bezier(double a, double b, double s)
{
    return 3 * (1 - s) * (1 - s) * s * a + 3 * (1 - s) * s * s * b + s * s * s;
}

double lerp(double from, double to, double t)
{
    return from + (to - from) * t;
}

QRectF litRect(const Frame &frame, const QSizeF &area)
{
    const double w = frame.window.width();
    const double h = frame.window.height();
    return QRectF((area.width() - w) / 2, (area.height() - h) / 2, w, h);
}

} // namespace

std::span<const Key> keys(Transition transition)
{
    if (transition == Transition::up)
        return kUp;
    return kDown;
}

double curve(double x1, double y1, double x2, double y2, double t)
{
    double lo = 0;
    double hi = 1;
    double s = 0.5;
    // Halving needs x to rise with s, which holds while x1 and x2 lie in 0...1. After 40 steps s
    // is within about 1e-12 of the solution.
    for (int step = 0; step < 40; ++step) {
        s = (lo + hi) / 2;
        if (bezier(x1, x2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return bezier(y1, y2, s);
}

double easeOut(double t)
{
    return curve(0, 0, 0.58, 1, t);
}

double easeIn(double t)
{
    return curve(0.42, 0, 1, 1, t);
}

Frame frame(Transition transition, MonitorKind kind, double progress, double width, double height)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    if (kind == MonitorKind::lcd) {
        const double cover =
            transition == Transition::up ? (1 - easeOut(p)) * 0.94 : easeIn(p) * 0.94;
        return {QSizeF(width, height), 0, 0, 0, cover};
    }
    const std::span<const Key> table = keys(transition);
    const auto found =
        std::find_if(table.begin(), table.end(), [p](const Key &key) { return key.at >= p; });
    // At progress 0 the first key itself is found, and there is no earlier one to blend from.
    if (found == table.begin() || found == table.end()) {
        const Key &first = table.front();
        return {QSizeF(first.width.value_or(width), first.height.value_or(height)), first.wash,
                first.glow, first.glowRadius, 0};
    }
    const Key &prev = *(found - 1);
    const Key &cur = *found;
    // Easing restarts in each segment. Going down at p = 0.625, between the keys at 0.45 and 0.8,
    // x is 0.5 and easeIn gives about 0.315, so a 403 wide window has shrunk towards 3 to about
    // 277.
    const double x = (p - prev.at) / (cur.at - prev.at);
    const double t = transition == Transition::up ? easeOut(x) : easeIn(x);
    return {QSizeF(lerp(prev.width.value_or(width), cur.width.value_or(width), t),
                   lerp(prev.height.value_or(height), cur.height.value_or(height), t)),
            lerp(prev.wash, cur.wash, t), lerp(prev.glow, cur.glow, t),
            lerp(prev.glowRadius, cur.glowRadius, t), 0};
}

Frame staticFrame(MonitorKind kind, bool isOn, const QSizeF &area)
{
    Frame frame;
    frame.window = kind == MonitorKind::lcd || isOn ? area : QSizeF(0, 0);
    frame.cover = kind == MonitorKind::lcd && !isOn ? 0.94 : 0;
    return frame;
}

std::chrono::nanoseconds duration(MonitorKind kind, Transition transition)
{
    using std::chrono::milliseconds;
    if (kind == MonitorKind::lcd)
        return milliseconds(500);
    // The keys are fractions of this: going up, the line reaches full width at 0.35 × 600 = 210
    // ms.
    return transition == Transition::up ? milliseconds(600) : milliseconds(450);
}

bool coversNothing(MonitorKind kind, const Frame &frame, const QSizeF &area)
{
    if (kind == MonitorKind::lcd)
        return !(frame.cover > 0);
    return litRect(frame, area).contains(QRectF(QPointF(0, 0), area)) && !(frame.wash > 0) &&
           !(frame.glow > 0);
}

void paintCover(QPainter &painter, const M8Theme::Monitor &monitor, const Frame &frame,
                const QSizeF &area, GlowCache &glows)
{
    const QRectF canvas(QPointF(0, 0), area);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (monitor.kind == MonitorKind::lcd) {
        if (frame.cover > 0) {
            painter.setOpacity(frame.cover);
            painter.fillRect(canvas, monitor.offCover);
        }
        painter.restore();
        return;
    }
    const QRectF lit = litRect(frame, area);
    // With the odd-even rule the lit window becomes a hole in the cover. A 0 × 0 window, the tube
    // at rest while off, leaves no hole.
    if (!(lit.contains(canvas) && !(frame.wash > 0))) {
        QPainterPath cut;
        cut.setFillRule(Qt::OddEvenFill);
        cut.addRect(canvas);
        cut.addRect(lit);
        painter.fillPath(cut, monitor.offCover);
    }
    // The halo goes over the dark cover, reaching 3 pixels beyond the window, and the wash comes
    // last.
    if (frame.glow > 0) {
        QPainterPath halo;
        halo.addRect(lit.adjusted(-3, -3, 3, 3));
        const QColor white = M8Theme::rgb(1, 1, 1, 0.6 * std::min(frame.glow, 1.0));
        glows.draw(painter, halo, frame.glowRadius * 0.5, white);
        painter.fillPath(halo, white);
    }
    if (frame.wash > 0)
        painter.fillRect(lit, M8Theme::rgb(1, 1, 1, std::min(frame.wash, 1.0)));
    painter.restore();
}

} // namespace quillo::M8MonitorPower
