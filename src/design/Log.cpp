/*
 * Defines two logging categories, which logging rules can filter by name.
 */
#include "design/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcDesign, "quillo.design")
Q_LOGGING_CATEGORY(lcFocus, "quillo.design.focus")

} // namespace quillo
