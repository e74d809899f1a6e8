#pragma once

#include <QLoggingCategory>

namespace quillo {

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
// What the sound libraries report (see SoundLibraryLog.h).
Q_DECLARE_LOGGING_CATEGORY(lcSoundLibrary)

} // namespace quillo
