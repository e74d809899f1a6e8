#include "chip/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcChip, "quillo.chip")

} // namespace quillo
