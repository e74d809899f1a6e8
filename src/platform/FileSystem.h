#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillo::FileSystem {

// Renames `from` to `to` only when nothing exists at `to` (renameat2 with RENAME_NOREPLACE).
// On a file system that does not support that flag, checks that `to` is absent and then
// renames. Returns 0, or the errno of the failure (EEXIST when `to` exists). Any thread.
int renameExclusive(const QString &from, const QString &to);

// When the item at `path` (a link itself, not its target) was created: its birth time, else,
// on file systems that keep none, its last modification. Nothing when neither can be read.
std::optional<QDateTime> creationTime(const QString &path);

// The text stored in the symbolic link at `path`; nothing when it is no link or cannot be read.
std::optional<QString> linkText(const QString &path);

} // namespace quillo::FileSystem
