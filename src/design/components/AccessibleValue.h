#pragma once

#include <QAccessible>
#include <QString>

namespace quillo {

// A widget that assistive technology reads as one element with a role and a value text (its
// accessible name is the label). A widget inherits this beside its QWidget base. GUI thread.
class AccessibleValue
{
public:
    AccessibleValue();
    virtual ~AccessibleValue() = default;

    virtual QString accessibleValueText() const = 0;
    virtual QAccessible::Role accessibleRole() const = 0;
    // Whether the element offers the press action, and what it does.
    virtual bool accessiblePressable() const { return false; }
    virtual void accessiblePress() {}
};

} // namespace quillo
