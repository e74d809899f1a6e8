#pragma once

#include "browse/FileNode.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace quillo::BrowseLabels {

// The small texts and paths of the browse tab's rows. Pure; any thread.

// When something happened, seen at `now` in `zone`: "just now" under a minute (and for a
// date in the future), "12 min ago" under an hour, "today 09:05", "yesterday", else
// "2024-03-01".
QString relativeTimeLabel(const QDateTime &date, const QDateTime &now, const QTimeZone &zone);

// `path` below `prefix` without the leading "/": "" for the prefix itself, `path` unchanged
// outside it or for an empty prefix.
QString relativeSearchPath(const QString &path, const QString &prefix);

// The path of `file` below `folder` (both cleaned); none for the folder itself and for files
// outside it.
std::optional<QString> relativePathInFolder(const QString &file, const QString &folder);

// What a key press that opens a row does with it.
enum class RowAction { open, audition, none };
// Folders, modules and archives open, audio files are auditioned, anything else (SID and
// TFMX tunes among them) is left alone.
RowAction rowActionKind(const FileNode &node);

} // namespace quillo::BrowseLabels
