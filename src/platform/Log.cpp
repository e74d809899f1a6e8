#include "platform/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcPlatform, "quillo.platform")

} // namespace quillo
