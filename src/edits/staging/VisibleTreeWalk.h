#pragma once

#include <QString>

#include <sys/stat.h>

#include <functional>

namespace quillo {

// Calls `visit` with the "/"-separated path below `folder` and the status (links not followed)
// of every visible entry in the tree (a name that is not UTF-8 as PathRules::pathComponent()
// keeps it), a folder before its contents. Names starting with "."
// are hidden and not entered; links are reported as links and never followed; a folder that
// cannot be read adds nothing. `visit` answers false to stop the walk. Blocking; any thread.
using TreeVisitor = std::function<bool(const QString &relativePath, const struct stat &status)>;
void walkVisibleTree(const QString &folder, const TreeVisitor &visit);

} // namespace quillo
