#pragma once

#include "core/FileDiff.h"

#include <QList>
#include <QString>

namespace quillo {

// A change's kind as the change lists name it: "added", "modified", "deleted".
QString changeKindWord(FileDiff::Kind kind);

// A change as a list reads it aloud: "Added, Songs/a.m8s".
QString spokenChange(const FileDiff &diff);
// What a list of changes holds, read aloud: "3 files: 2 added, 0 modified, 1 deleted".
QString spokenChangeCounts(const QList<FileDiff> &diffs);

} // namespace quillo
