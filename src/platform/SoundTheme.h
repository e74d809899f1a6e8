#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quillo {

// Finding sounds in the freedesktop sound theme ("sounds/freedesktop/stereo/<name>.oga" in
// the XDG data folders). Stateless; any thread; the environment is read at each call.
namespace SoundTheme {

// The theme's name for a system sound name: the classic alert names ("Glass", "Basso", …)
// map to the theme sound nearest in character; any other name is taken as a theme name.
QString themeName(const QString &systemName);

// The data folders to search, most important first: $XDG_DATA_HOME (default
// ~/.local/share), then $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
QStringList dataFolders();

// The file of the sound named `systemName` (mapped by themeName), trying ".oga", ".ogg" and
// ".wav" in each data folder in turn; nothing when no folder has one or the name is not a
// plain file name.
std::optional<QString> find(const QString &systemName);

} // namespace SoundTheme
} // namespace quillo
