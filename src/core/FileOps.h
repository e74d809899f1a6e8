#pragma once

#include <QString>

namespace quillo::FileOps {

// Removes the file, the symbolic link itself (never what it points to) or the folder with
// all its contents at `path`. Every error, including nothing being there, is ignored.
// Any thread.
void removeItemIgnoringErrors(const QString &path);

// The user's private temporary folder: "$XDG_RUNTIME_DIR/quillo" when that runtime folder is
// set and exists, else "/tmp/quillo-<uid>". Created with mode 0700 when missing; an existing
// one must be a real folder (not a link) owned by this user, and loses any group or other
// permissions. Throws std::system_error when it cannot be created, opened or is not ours.
// Any thread.
QString privateTemporaryFolder();

} // namespace quillo::FileOps
