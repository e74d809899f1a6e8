#include "design/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcDesign, "quillo.design")

} // namespace quillo
