#pragma once

#include "core/SDCard.h"

#include <functional>

namespace quillo {

// Asks the backup tab for a backup of `card` (with its confirmation), from a screen that offers
// BACKUP NOW without owning the backup workflow; the app shell makes it. Empty where no backup
// may be asked for. GUI thread.
using BackupNowRequest = std::function<void(const SDCard &card)>;

} // namespace quillo
