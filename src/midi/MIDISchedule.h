#pragma once

#include <functional>

namespace quillo {

// Runs a call after a delay in seconds on the GUI thread. The default uses a single-shot timer;
// tests pass one they advance by hand.
using MIDISchedule = std::function<void(double seconds, std::function<void()> call)>;

MIDISchedule defaultMIDISchedule();

} // namespace quillo
