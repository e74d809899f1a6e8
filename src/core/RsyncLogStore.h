#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillo {

// rsync run logs: one UTF-8 file per saved run, named "rsync-" + UTC time stamp
// + ".log", in $XDG_STATE_HOME/Quillo/logs. Safe from any thread.
namespace RsyncLogStore {

// $XDG_STATE_HOME/Quillo/logs, or ~/.local/state/Quillo/logs when that variable
// is unset or not absolute (the temporary folder when there is no home either).
// Not created by asking.
QString logsDirectory();

// `moment` in UTC as "yyyyMMdd-HHmmss-SSS" (zero-padded, milliseconds last).
QString fileTimestamp(const QDateTime &moment);

// Reads a time stamp made by fileTimestamp() back; nothing when it does not parse.
std::optional<QDateTime> dateFromFileTimestamp(const QString &timestamp);

// Writes `text` as a new log named from the current time and returns its path.
// The file is complete or absent. Two writes in one millisecond share a name;
// the later replaces the earlier. Throws std::filesystem::filesystem_error when
// the folder cannot be created or the file cannot be written.
QString write(const QString &text);

// write(), with a failure logged and given back as nothing. Blocking.
std::optional<QString> save(const QString &text);

// Removes the logs ("rsync-*.log", hidden ones left alone) last modified more
// than `olderThanDays` whole days ago. Never fails: whatever cannot be read or
// removed stays.
void prune(int olderThanDays);

} // namespace RsyncLogStore

} // namespace quillo
