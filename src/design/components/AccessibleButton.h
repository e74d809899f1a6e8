#pragma once

#include <QAccessible>
#include <QString>

#include <optional>

namespace quillo {

// A component that assistive technology sees as one pressable element (a button, or a check box
// when it has an on/off state) named by the widget's accessible name, with an optional value
// text and a press action that does what a click does. A widget inherits this beside its
// QWidget base. GUI thread.
class AccessibleButton
{
public:
    AccessibleButton();
    virtual ~AccessibleButton() = default;

    virtual QAccessible::Role accessibleRole() const { return QAccessible::Button; }
    // The value as announced; empty for none.
    virtual QString accessibleValue() const { return {}; }
    // The on/off state of a check box; none for a plain button.
    virtual std::optional<bool> accessibleChecked() const { return std::nullopt; }
    // What a click does.
    virtual void accessiblePress() = 0;
};

} // namespace quillo
