/*
 * Defines the logging category for the backup code's messages.
 */
#include "backup/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcBackup, "quillo.backup")

} // namespace quillo
