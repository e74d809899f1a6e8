#pragma once

#include <mutex>

namespace quillo {

// FFTW's planner is not thread-safe: every plan in the process is made and destroyed holding
// this lock. Executing a plan needs no lock.
std::mutex &fftwPlannerMutex();

} // namespace quillo
