#include "remote/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcRemoteLink, "quillo.main.remote.link")

} // namespace quillo
