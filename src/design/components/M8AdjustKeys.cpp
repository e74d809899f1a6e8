/*
 * Maps a key press to a step size and direction, or to an end of the range, and leaves applying it
 * to the caller.
 */
#include "design/components/M8AdjustKeys.h"

#include <QKeyEvent>

namespace quillo {

std::optional<M8AdjustKey> M8AdjustKey::of(const QKeyEvent &event)
{
    // Matters to the arrows alone. Other modifiers are not looked at, so Ctrl+Up is a plain step.
    const Move step = event.modifiers().testFlag(Qt::ShiftModifier) ? Move::coarseStep : Move::step;
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        return M8AdjustKey{step, +1};
    case Qt::Key_Down:
    case Qt::Key_Left:
        return M8AdjustKey{step, -1};
    case Qt::Key_PageUp:
        return M8AdjustKey{Move::coarseStep, +1};
    case Qt::Key_PageDown:
        return M8AdjustKey{Move::coarseStep, -1};
    case Qt::Key_Home:
        return M8AdjustKey{Move::toLower, 0};
    case Qt::Key_End:
        return M8AdjustKey{Move::toUpper, 0};
    default:
        return std::nullopt;
    }
}

} // namespace quillo
