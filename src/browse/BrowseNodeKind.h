#pragma once

#include "browse/FileNode.h"

#include <QString>

namespace quillo::BrowseNodeKind {

// How the browse tab opens a row, tested in this order: a folder, an archive (by its
// extension), a tracker module (by its name), else a plain file. Pure; any thread.
enum class Kind { folder, archive, module, file };

Kind of(const FileNode &node);
// A folder, archive or module: something entered like a folder.
bool isContainer(const FileNode &node);
// A file with one of the audio extensions the browse tab plays.
bool isAudioFile(const FileNode &node);
// A file the chip-tune helpers play: a tracker module, a SID tune or a TFMX tune.
bool isChipTune(const FileNode &node);
// The name's extension in lower case; empty when it has none.
QString lowerExtension(const QString &name);

} // namespace quillo::BrowseNodeKind
