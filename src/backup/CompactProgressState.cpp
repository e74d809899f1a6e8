/*
 * Switches the state to the strip by setting subject and frame together, or neither.
 */
#include "backup/CompactProgressState.h"

namespace quillo {

bool CompactProgressState::enter(const QList<CompactProgressSubject> &subjects, const QRect &frame)
{
    if (shown || subjects.isEmpty())
        return false;
    shown = subjects.first();
    savedFrame = frame;
    return true;
}

} // namespace quillo
