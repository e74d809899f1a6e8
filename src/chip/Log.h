/*
 * Lets the sources that include it log to the lcChip category.
 */
#pragma once

#include <QLoggingCategory>

namespace quillo {

Q_DECLARE_LOGGING_CATEGORY(lcChip)

} // namespace quillo
