#pragma once

#include <QLoggingCategory>

namespace quillo {

// The serial link to the M8: why a port could not be opened, why a link ended.
Q_DECLARE_LOGGING_CATEGORY(lcRemoteLink)

} // namespace quillo
