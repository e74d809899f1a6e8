#pragma once

#include <QLoggingCategory>

namespace quillo {

Q_DECLARE_LOGGING_CATEGORY(lcDesign)
// Each move of the program's own focus (QApplication::focusChanged), as a drive counts them.
Q_DECLARE_LOGGING_CATEGORY(lcFocus)

} // namespace quillo
