#pragma once

#include "design/M8Accessible.h"

#include <QString>

namespace quillo {

// A control that assistive technology can read and step: it is announced as a spin box, whose
// text (the value as the screen shows it, with its sign and unit) a reader speaks on each step
// where it speaks only the bare number of a slider, and offers the increase and decrease actions
// and its numeric value. A widget inherits this beside its QWidget base. GUI thread.
class M8Adjustable : public M8Accessible
{
public:
    QAccessible::Role accessibleRole() const override { return QAccessible::SpinBox; }
    // The value as announced.
    QString accessibleValueText() const override = 0;
    // One step up (+1) or down (−1).
    void accessibleAdjust(int direction) override = 0;
};

} // namespace quillo
