#include "audio/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcAudio, "quillo.audio")

} // namespace quillo
