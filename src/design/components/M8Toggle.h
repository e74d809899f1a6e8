#pragma once

#include "design/M8ThemePalette.h"
#include "design/components/M8PressableButton.h"

#include <QColor>
#include <QRectF>

namespace quillo {

// The on/off switch: a rounded 34 × 18 track with a square knob that sits at the leading end
// when off and slides to the trailing end, lighting the track in the accent, when on. A click
// (or Space) flips the value and emits toggled(); the knob slides and the colours cross-fade over
// 0.15 s. setOn() from the owner jumps unless asked to animate. It has no caption of its own: the
// owner places a label beside it. GUI thread.
class M8Toggle : public M8PressableButton
{
    Q_OBJECT

public:
    static constexpr double kTrackWidth = 34;
    static constexpr double kTrackHeight = 18;
    static constexpr double kKnobSize = 14;
    static constexpr double kGlowRadius = 10;

    // Everything the switch draws, for `bounds` and the on-amount `on` (0 off ... 1 on; between
    // while it slides).
    struct Look {
        QRectF track;
        double trackRadius;
        QColor trackFill;
        QColor trackBorder;  // 1 pt inside the track's edge
        QColor glow;         // shadow of kGlowRadius around the track: the accent at 25 %
        double glowStrength; // how much of it shows: 0 when off
        QRectF knob;
        double knobRadius;
        QColor knobFill;
    };
    static Look look(const QRectF &bounds, double on, const M8Theme::Palette &palette,
                     const QColor &accent);

    explicit M8Toggle(QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);

    // 0...1: where the knob is and how far the colours have turned.
    double onAmount() const { return m_onAmount.value(); }
    AnimatedValue &onAnimation() { return m_onAmount; }

    QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
    std::optional<bool> accessibleChecked() const override { return m_on; }
    // Without a name of its own: the label its caller placed beside it.
    QString accessibleFallbackName() const override { return accessibleWordsBeside(this); }

Q_SIGNALS:
    // The user flipped the switch.
    void toggled(bool on);

protected:
    QSize boundsSizeHint() const override;
    void paintLabel(QPainter &painter) override;
    void click() override;

private:
    bool m_on = false;
    AnimatedValue m_onAmount{0.0};
};

} // namespace quillo
