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

// The extensions of TFMX song files (and Hippel's, which share them).
const QSet<QString> &tfmxExtensions();
// Whether a file name is that of a TFMX song: a TFMX extension, or "mdat.<title>" that is no
// ".info" file.
bool isTFMXName(const QString &fileName);

} // namespace quillo
