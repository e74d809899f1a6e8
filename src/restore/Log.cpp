#include "restore/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcRestore, "quillo.main.Restore")

} // namespace quillo
