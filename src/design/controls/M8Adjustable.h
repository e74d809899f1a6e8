#pragma once

#include <QString>

namespace quillo {

// A control that assistive technology can read and step: it is announced as a slider with its
// value's text, and offers the increase and decrease actions. A widget inherits this beside its
// QWidget base. GUI thread.
class M8Adjustable
{
public:
    M8Adjustable();
    virtual ~M8Adjustable() = default;

    // The value as announced.
    virtual QString accessibleValueText() const = 0;
    // One step up (+1) or down (−1).
    virtual void accessibleAdjust(int direction) = 0;
};

} // namespace quillo
