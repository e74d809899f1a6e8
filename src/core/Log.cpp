#include "core/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcCore, "quillo.main.core")

} // namespace quillo
