#pragma once

#include <QString>

#include <exception>
#include <system_error>

namespace quillo {

// The text of a caught exception for log lines and warnings: what() of a std::exception,
// else "Unknown error.".
QString describeException(const std::exception_ptr &error);

// Why `folder` could not be written, in the user's words, from the system's error: a sentence
// without its full stop, naming the folder as the user sees it.
QString folderWriteFailureText(const QString &folder, const std::error_code &code);

} // namespace quillo
