#pragma once

#include "design/AnimatedValue.h"
#include "design/M8Control.h"

#include <QColor>

namespace quillo {

// A small status dot: a circle in its colour with a soft glow of the same colour (radius 0.6 ×
// size). A steady dot is drawn at 0.9 of its size. A pulsing dot breathes between 0.9 of its
// size at 60 % opacity and 1.1 of its size at full opacity, 0.7 s each way, eased in and out,
// while it is shown (with reduced motion it rests at the full look). GUI thread.
class M8Dot : public M8Control
{
public:
    static constexpr int kSwingMs = 700;

    // How the dot is drawn for a pulse state and the breathing amount `on` (0...1).
    struct Look {
        double diameter;
        double opacity;
        double glowRadius;

        bool operator==(const Look &) const = default;
    };
    static Look look(double size, bool pulse, double on);

    explicit M8Dot(const QColor &color = Qt::white, double size = 8, bool pulse = false,
                   QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    double dotSize() const { return m_size; }
    void setDotSize(double size);
    bool pulse() const { return m_pulse; }
    void setPulse(bool pulse);

    // The breathing amount, 0 (dim, small) ... 1 (full, large).
    double onAmount() const { return m_on.value(); }
    AnimatedValue &onAnimation() { return m_on; }
    Look currentLook() const { return look(m_size, m_pulse, m_on.value()); }

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateMotion();

    QColor m_color;
    double m_size;
    bool m_pulse;
    AnimatedValue m_on{0.0};
};

} // namespace quillo
