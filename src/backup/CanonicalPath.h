#pragma once

#include <QString>

namespace quillo {

// The absolute path with its symbolic links resolved and without "." or ".." components;
// the part below the deepest existing folder is kept as written, only cleaned. The form in
// which version folders are compared. Never throws; any thread.
QString canonicalPath(const QString &path);

} // namespace quillo
