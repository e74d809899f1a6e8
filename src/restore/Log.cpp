/*
 * Defines the logging category that the restore code writes its messages to.
 */
#include "restore/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcRestore, "quillo.restore")

} // namespace quillo
