/*
 * Defines the logging category for edits and logs the exception currently being handled, which is
 * available only inside a catch block.
 */
#include "edits/Log.h"

#include "core/ErrorText.h"

#include <exception>

namespace quillo {

Q_LOGGING_CATEGORY(lcEdits, "quillo.edits")

void logDroppedFailure(const char *step)
{
    qCWarning(lcEdits).noquote() << step
                                 << "failed:" << describeException(std::current_exception());
}

} // namespace quillo
