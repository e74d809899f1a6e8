#include "keys/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcKeys, "quillo.keys")

} // namespace quillo
