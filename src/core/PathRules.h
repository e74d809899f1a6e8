#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quillo::PathRules {

// True when `path` is `root` or lies below it, compared by text after QDir::cleanPath (so "."
// and ".." are resolved lexically and a trailing "/" does not count; links are not followed).
// The root "/" holds every absolute path; a relative path is never below it. False when
// either is empty.
bool isAtOrBelow(const QString &path, const QString &root);

// The rule for a relative path that is joined below a root and must stay inside it: not
// empty, no leading "/" or "\", no NUL, and, with "\" taken as a separator too, no component
// that is "." or ".." once spaces around it are trimmed. Empty components (doubled or
// trailing separators) stay inside and are allowed. Strict enough that a caller that turns
// backslashes into slashes or trims components cannot leave the root either.
bool isContainedRelativePath(QStringView path);

// `path` as a path below a root, with one leading "/" standing for the root itself (as songs
// and card paths write it). Absent when what remains breaks isContainedRelativePath().
std::optional<QString> rootRelative(QStringView path);

// A single path component such as a set or version folder name or a file name: not empty,
// not "." or "..", and no "/", "\" or NUL in it.
bool isPlainName(QStringView name);

// The absolute form of `path` with its symbolic links resolved as far as it exists; the
// missing tail is appended with "." and ".." removed lexically. Relative paths are taken from
// the current folder; no trailing "/". Empty for an empty path. Never throws; any thread.
QString canonicalPath(const QString &path);

} // namespace quillo::PathRules
