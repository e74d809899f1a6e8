#pragma once

#include <QSet>
#include <QString>

namespace quillo {

// Lower-case file name extensions, compared exactly. Built once; any thread.

// The extensions of the archives the browse tab opens like folders.
const QSet<QString> &archiveExtensions();
// The extensions (or Amiga name prefixes) of tracker modules.
const QSet<QString> &moduleExtensions();
// Name endings that make "mod.<ending>" something other than a module.
const QSet<QString> &notModuleSuffixes();
// The extensions of the audio files the browse tab plays.
const QSet<QString> &audioFileExtensions();

} // namespace quillo
