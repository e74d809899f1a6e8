/*
 * Defines the logging category lcSamples, which filter rules address as "quillo.samples".
 */
#include "samples/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcSamples, "quillo.samples")

} // namespace quillo
