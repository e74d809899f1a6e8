#pragma once

#include <QLoggingCategory>

namespace quillo {

Q_DECLARE_LOGGING_CATEGORY(lcEdits)

// Call in a catch block: logs the exception being handled as the failure of `step`, which the
// caller then drops (a cleanup whose failure leaves the result standing).
void logDroppedFailure(const char *step);

} // namespace quillo
