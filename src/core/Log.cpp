#include "core/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcCore, "quillo.core")

} // namespace quillo
