/*
 * Defines the logging category under which link messages can be filtered.
 */
#include "remote/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcRemoteLink, "quillo.remote.link")

} // namespace quillo
