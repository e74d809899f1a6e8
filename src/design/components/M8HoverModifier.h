#pragma once

#include "design/AnimatedValue.h"

#include <QObject>

namespace quillo {

// Whether the pointer is over one part of a control (a segment, a tab, a row), for that part's
// hover look. The flag is written only when the pointer enters or leaves the part: it becomes
// true on entering while the part is enabled and false on leaving or entering while disabled.
// Disabling the part clears the flag at once; enabling it writes nothing, so a part enabled under
// the pointer stays un-hovered until the pointer leaves and comes back. amount() follows the
// flag with the 0.15 s ease-out. GUI thread.
class M8HoverModifier : public QObject
{
    Q_OBJECT

public:
    explicit M8HoverModifier(QObject *parent = nullptr);

    bool isHovering() const { return m_hovering; }
    // 0...1, easing toward isHovering().
    double amount() const { return m_amount.value(); }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    bool isPointerInside() const { return m_inside; }
    // Where the pointer now is; only a change of side counts as entering or leaving.
    void setPointerInside(bool inside);

    // Jumps to the end of the hover animation.
    void finish() { m_amount.finish(); }

Q_SIGNALS:
    void hoveringChanged(bool hovering);
    // amount() moved: repaint.
    void amountChanged();

private:
    void write(bool hovering);

    bool m_enabled = true;
    bool m_inside = false;
    bool m_hovering = false;
    AnimatedValue m_amount;
};

} // namespace quillo
