#pragma once

#include "design/M8Accessible.h"
#include "design/M8Control.h"
#include "design/M8ThemePalette.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QVector>

#include <optional>

namespace quillo {

// The outline of the SD card: both top corners cut at 45°, the bottom corners rounded, a 1 pt
// margin to the 88 × 104 design space on every side. Always the same path in design coordinates,
// whatever rectangle it is asked for.
struct SDCardBodyShape {
    static QPainterPath path(const QRectF &rect = {});
};

// A drawn SD card: body, lock block, five contacts, a label with the pixel rune in the accent and
// a small status light whose colour tells the owner's view of the card. Drawn in a fixed
// 88 × 104 design space and scaled as a whole, so at scale 0.5 it takes 44 × 52. No interaction,
// no animation. GUI thread.
class SDCardIcon : public M8Control, public M8Accessible
{
    Q_OBJECT

public:
    enum class Signal { off, ok, changes, checking };

    static constexpr double kWidth = 88;
    static constexpr double kHeight = 104;
    static constexpr double kLightGlowRadius = 3;
    static constexpr double kLightGlowOpacity = 0.6;

    // The design: every part in design coordinates.
    static QRectF lockRect() { return {1, 26, 12, 8}; }
    static QVector<QRectF> contactRects();
    static QRectF labelRect() { return {8, 48, 72, 48}; }
    static QRectF runeRect();
    static QRectF lightRect() { return {70, 52, 6, 6}; }
    // The rune on its 10 × 10 grid: (x, y, width, height) per pixel, in drawing order.
    static const QList<QRectF> &runePixels();

    // The light: the signal's colour, or ok / ink3 by `connected` when there is no signal.
    static QColor lightColour(std::optional<Signal> signal, bool connected,
                              const M8Theme::Palette &palette);

    explicit SDCardIcon(bool connected = false, double scale = 1.0,
                        std::optional<Signal> signal = std::nullopt, QWidget *parent = nullptr);

    bool isConnected() const { return m_connected; }
    void setConnected(bool connected);
    double scale() const { return m_scale; }
    void setScale(double scale);
    std::optional<Signal> signal() const { return m_signal; }
    void setSignal(std::optional<Signal> signal);

    // A picture named "SD card" unless given a name.
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
    QString accessibleFallbackName() const override { return QStringLiteral("SD card"); }

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    bool m_connected;
    double m_scale;
    std::optional<Signal> m_signal;
};

} // namespace quillo
