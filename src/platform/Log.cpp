/*
 * Defines the logging categories that the platform code writes to.
 */
#include "platform/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcPlatform, "quillo.platform")
Q_LOGGING_CATEGORY(lcSoundLibrary, "quillo.platform.soundlibrary")

} // namespace quillo
