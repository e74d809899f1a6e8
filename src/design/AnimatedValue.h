#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

namespace quillo {

// A number that moves toward its target over time on the GUI thread, for the controls' hover,
// press, toggle and pulse looks. Owned by its control (as a QObject child); connect
// valueChanged to update().
class AnimatedValue : public QObject
{
    Q_OBJECT

public:
    // The controls' ease-out: hover, press, toggle, open and close changes.
    static constexpr int kEaseOutMs = 150;

    explicit AnimatedValue(double initial = 0.0, QObject *parent = nullptr);

    double value() const { return m_value; }
    // Where the value is heading (or rests); for a swing, its far end.
    double target() const { return m_target; }
    bool isRunning() const;

    // Jumps to `value` and stops any animation.
    void setValue(double value);
    // Moves from the current value to `target` over `durationMs` along `curve`. A target equal to
    // the running one keeps the animation going; a zero duration jumps.
    void animateTo(double target, int durationMs = kEaseOutMs,
                   const QEasingCurve &curve = easeOut());
    // animateTo() with the ease-out, but a jump while the desktop asks for reduced motion; a move
    // begun here jumps to its end when the desktop starts asking.
    void easeTo(double target, int durationMs = kEaseOutMs);
    // Swings from the current value to `to` and back, forever, each way an ease-in-out of
    // `halfPeriodMs`. While the desktop asks for reduced motion nothing repeats: the value
    // settles at `rest` with the usual ease-out instead. Returns whether it swings.
    bool swing(double to, double rest, int halfPeriodMs);
    // Jumps to the end of a one-way animation (a swing stops where it is).
    void finish();

    // The ease-out and ease-in-out curves of the look (cubic Béziers).
    static QEasingCurve easeOut();
    static QEasingCurve easeInOut();

    QVariantAnimation &animation() { return m_animation; }

Q_SIGNALS:
    void valueChanged(double value);

private:
    void apply(double value);

    QVariantAnimation m_animation;
    double m_value;
    double m_target;
    bool m_calm = false; // the running move came from easeTo()
};

} // namespace quillo
