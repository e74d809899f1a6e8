#include "midi/Log.h"

namespace quillo {

Q_LOGGING_CATEGORY(lcMidi, "quillo.midi")

} // namespace quillo
