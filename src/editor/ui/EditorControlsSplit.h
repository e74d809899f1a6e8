#pragma once

#include <optional>

// The movable split between the editor's waveform (above) and its controls (below). Heights
// are points; `area` is the height the waveform, the handle and the controls share.
namespace quillo::EditorControlsSplit {

inline constexpr double kReservedHeight = 219; // the controls never take more than area − this
inline constexpr double kMinimumControls = 60;
inline constexpr double kSnapDistance = 8;

// The controls' height: the stored preference when above 0, else the natural height, kept
// within area − 219 and then raised to at least 60.
double controlsHeight(double preference, double natural, double area);

// One step of a handle drag that began at `start` and moved `translation` (down positive):
// the preference to store, 0 (natural) when the new height lies within 8 of the natural one.
double draggedPreference(double start, double translation, double natural, double area);

} // namespace quillo::EditorControlsSplit
