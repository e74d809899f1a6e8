/*
 * Constructs the lock on the first call, which C++ makes thread-safe.
 */
#include "samples/dsp/FftwPlanner.h"

namespace quillo {

std::mutex &fftwPlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace quillo
