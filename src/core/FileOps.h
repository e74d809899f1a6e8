#pragma once

#include <QString>

namespace quillo::FileOps {

// Removes the file, the symbolic link itself (never what it points to) or the folder with
// all its contents at `path`. Every error, including nothing being there, is ignored.
// Any thread.
void removeItemIgnoringErrors(const QString &path);

} // namespace quillo::FileOps
