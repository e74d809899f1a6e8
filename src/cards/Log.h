/*
 * Declares the logging category that the cards code writes to.
 */
#pragma once

#include <QLoggingCategory>

namespace quillo {

Q_DECLARE_LOGGING_CATEGORY(lcCards)

} // namespace quillo
