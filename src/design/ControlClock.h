#pragma once

#include "core/Clock.h"

namespace quillo {

// The controls keep their own names for the shared clock.
using ControlClock = Clock;
using SteadyControlClock = SteadyClock;
using ManualControlClock = ManualClock;

} // namespace quillo
