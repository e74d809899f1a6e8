#pragma once

#include "edits/staging/StagingVersionReader.h"

namespace quillo {

class BackupBrowserViewModel;

// The stage sheet's reader of `browser`'s version: its tree and sample index, asked while the
// browser lives (once it is gone the tree is empty and the songs cannot be checked). An empty
// reader without a browser. GUI thread.
StagingVersionReader stagingReader(BackupBrowserViewModel *browser);

} // namespace quillo
