#pragma once

#include <QString>

namespace quillo {

// Where rsync programs are looked for. Quillo ships no rsync of its own; the
// "Homebrew" choice is a locally built rsync.
inline constexpr const char *kSystemRsyncPath = "/usr/bin/rsync";

// The bundled rsync: always empty here (no program ships with Quillo).
QString rsyncBuiltInURL();

// The first executable of "/usr/local/bin/rsync" and
// "/home/linuxbrew/.linuxbrew/bin/rsync", or empty.
QString rsyncHomebrewURL();

// True for a regular file (after following links) that this user may execute.
bool isExecutableFile(const QString &path);

} // namespace quillo
