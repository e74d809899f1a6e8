#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillo::FileSystem {

// FileOps::renameExclusive(): renames only when nothing exists at `to`; 0 or an errno.
int renameExclusive(const QString &from, const QString &to);

// When the item at `path` (a link itself, not its target) was created: its birth time, else,
// on file systems that keep none, its last modification. Nothing when neither can be read.
std::optional<QDateTime> creationTime(const QString &path);

// The text stored in the symbolic link at `path`; nothing when it is no link or cannot be read.
std::optional<QString> linkText(const QString &path);

} // namespace quillo::FileSystem
