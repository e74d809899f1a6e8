#pragma once

#include <QString>

#include <exception>

namespace quillo {

// The text of a caught exception for log lines and warnings: what() of a std::exception,
// else "Unknown error.".
QString describeException(const std::exception_ptr &error);

} // namespace quillo
