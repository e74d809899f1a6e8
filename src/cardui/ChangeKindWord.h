#pragma once

#include "core/FileDiff.h"

#include <QString>

namespace quillo {

// A change's kind as the change lists name it: "added", "modified", "deleted".
QString changeKindWord(FileDiff::Kind kind);

} // namespace quillo
