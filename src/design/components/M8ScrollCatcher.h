#pragma once

#include "design/WheelAccumulator.h"

#include <QObject>

class QWidget;

namespace quillo {

// What the wheel does over a knob or fader: always work the control, or leave the wheel to the
// enclosing scroll view unless the control has keyboard focus or Alt is held.
enum class M8KnobWheel { control, scrollViewFirst };

// Sets the wheel policy for every control inside `container` (a screen area); controls outside any
// such area use `control`.
void setKnobWheel(QWidget *container, M8KnobWheel policy);
// The policy in force for `widget`: set on it or on its nearest ancestor that has one.
M8KnobWheel knobWheel(const QWidget *widget);

// Takes a control's wheel events under the wheel policy in force and turns them into whole steps:
// one per notch of a wheel (a high-resolution wheel's fractions add up), one per 8 pixels of a
// touchpad. Only events over the control count (for an M8Control: over its bounds, not its
// overhang); the focus that counts is the watched widget's own. Events it does not take go on to
// the enclosing widgets unchanged (a scroll view then scrolls); events it takes go no further,
// even when they make no step. Shared by the faders and the knobs. Owned by the control it
// watches. GUI thread.
class M8ScrollCatcher : public QObject
{
    Q_OBJECT

public:
    explicit M8ScrollCatcher(QWidget *target);

    // Whether a wheel event goes to the control rather than to the scroll view around it.
    static bool takes(M8KnobWheel policy, bool focused, bool altHeld);

Q_SIGNALS:
    // `steps` ≠ 0: positive for scrolling up or away; `shift` while Shift is held.
    void scrolled(int steps, bool shift);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_target;
    WheelAccumulator m_wheel;
};

} // namespace quillo
