/*
 * Draws a picture of an SD card from fixed shapes in one design space, which paintControl moves to
 * the control's bounds and scales as a whole. Static functions give the parts in design
 * coordinates, and the painting lays them down back to front, from the body to the light. The
 * setters ignore an unchanged value and otherwise ask for a repaint; a new scale also tells the
 * layout that the size hint changed.
 */
#include "design/components/SDCardIcon.h"

#include "design/Theme.h"
#include "design/components/M8RunePixels.h"

#include <QPainter>

#include <cmath>

namespace quillo {

namespace {

constexpr double kRuneSize = 21;

void fillAndStroke(QPainter &painter, const QRectF &rect, const QColor &fill, const QColor &line,
                   double width)
{
    painter.fillRect(rect, fill);
    // Without this, drawRect would fill the rectangle again with whatever brush the painter
    // carries.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(line, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawRect(rect);
}

} // namespace

QPainterPath SDCardBodyShape::path(const QRectF &)
{
    QPainterPath path(QPointF(14, 1));
    path.lineTo(74, 1);
    path.lineTo(87, 14);
    path.lineTo(87, 100);
    // Quarter circles of radius 3 (arcTo counts angles anticlockwise with y up, so negative
    // sweeps turn clockwise on screen).
    path.arcTo(QRectF(81, 97, 6, 6), 0, -90);
    path.lineTo(4, 103);
    // Around the centre (4, 100), from (4, 103) at -90° to (1, 100) at -180°, where the left edge
    // goes on.
    path.arcTo(QRectF(1, 97, 6, 6), -90, -90);
    path.lineTo(1, 14);
    path.closeSubpath();
    return path;
}

QVector<QRectF> SDCardIcon::contactRects()
{
    QVector<QRectF> rects;
    // Contacts 6 wide at a pitch of 12 leave gaps of 6; the last ends at x = 74.
    for (const double x : {20, 32, 44, 56, 68})
        rects.append(QRectF(x, 8, 6, 14));
    return rects;
}

QRectF SDCardIcon::runeRect()
{
    const QRectF label = labelRect();
    // The label's centre is (44, 72), so the rune's square starts at (33.5, 61.5).
    return {label.center() - QPointF(kRuneSize, kRuneSize) / 2, QSizeF(kRuneSize, kRuneSize)};
}

const QList<QRectF> &SDCardIcon::runePixels()
{
    // Pixels are 2 × 2, and neighbours in a row are merged: the full row is one 10 × 2 rectangle.
    static const QList<QRectF> pixels = {{0, 0, 2, 2}, {8, 0, 2, 2}, {0, 2, 2, 2},
                                         {4, 2, 2, 2}, {8, 2, 2, 2}, {0, 4, 10, 2},
                                         {2, 6, 2, 2}, {6, 6, 2, 2}, {2, 8, 6, 2}};
    return pixels;
}

QColor SDCardIcon::lightColour(std::optional<Signal> signal, bool connected,
                               const M8Theme::Palette &palette)
{
    // `connected` counts only here; any signal overrides it.
    if (!signal)
        return connected ? palette.ok : palette.ink3;
    switch (*signal) {
    case Signal::ok:
        return palette.ok;
    case Signal::changes:
        return palette.warn;
    case Signal::checking:
        return palette.ink2;
    case Signal::off:
        break;
    }
    return palette.ink3;
}

SDCardIcon::SDCardIcon(bool connected, double scale, std::optional<Signal> signal, QWidget *parent)
    : M8Control(parent), m_connected(connected), m_scale(scale), m_signal(signal)
{
    setAttribute(Qt::WA_Hover, false);
}

void SDCardIcon::setConnected(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    update();
}

void SDCardIcon::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    updateGeometry();
    update();
}

void SDCardIcon::setSignal(std::optional<Signal> signal)
{
    if (signal == m_signal)
        return;
    m_signal = signal;
    update();
}

QSize SDCardIcon::boundsSizeHint() const
{
    // Rounded up so that a fractional scale does not cut the drawing: at 0.3, 26.4 × 31.2 becomes
    // 27 × 32.
    return {int(std::ceil(kWidth * m_scale)), int(std::ceil(kHeight * m_scale))};
}

void SDCardIcon::paintControl(QPainter &painter)
{
    const Theme &t = theme();
    const M8Theme::Palette &p = t.m8Palette();
    const QRectF area = bounds();

    painter.save();
    painter.translate(area.topLeft());
    painter.scale(m_scale, m_scale);

    const QPainterPath body = SDCardBodyShape::path();
    painter.fillPath(body, p.bg2);
    // The pen is centred on an outline 1 in from the design edge, so its outer half still fits
    // inside the design space.
    painter.strokePath(body, QPen(p.border0, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.fillRect(lockRect(), p.bgLCD);
    for (const QRectF &contact : contactRects())
        fillAndStroke(painter, contact, p.bgLCD, p.border0, 0.5);
    fillAndStroke(painter, labelRect(), p.bgLCD, p.border0, 0.5);

    M8RunePixels::draw(painter, runeRect(), t.m8Accent(), runePixels());

    const QColor light = lightColour(m_signal, m_connected, p);
    QPainterPath lamp;
    lamp.addEllipse(lightRect());
    QColor glow = light;
    // Multiplied rather than set, so a translucent light colour keeps its own alpha in the glow.
    glow.setAlphaF(glow.alphaF() * float(kLightGlowOpacity));
    glowCache().draw(painter, lamp, kLightGlowRadius, glow);
    painter.fillPath(lamp, light);
    painter.restore();
}

} // namespace quillo
