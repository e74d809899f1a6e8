/*
 * Works out how high the editor's controls are, both for a stored preference and during a drag of
 * the split handle.
 */
#include "editor/ui/EditorControlsSplit.h"

#include <algorithm>
#include <cmath>

namespace quillo::EditorControlsSplit {

namespace {

double clampedControls(double wanted, double area)
{
    // The minimum is applied last and so wins in a small area: 200 − 219 is negative, and the
    // result is 60.
    return std::max(std::min(area - kReservedHeight, wanted), kMinimumControls);
}

} // namespace

double controlsHeight(double preference, double natural, double area)
{
    return clampedControls(preference > 0 ? preference : natural, area);
}

double draggedPreference(double start, double translation, double natural, double area)
{
    // Dragging down shrinks the controls, which lie below the handle: 300 moved by 50 wants 250,
    // and with a natural height of 245 that stores 0.
    const double wanted = start - translation;
    if (std::abs(wanted - natural) < kSnapDistance)
        return 0;
    return clampedControls(wanted, area);
}

} // namespace quillo::EditorControlsSplit
