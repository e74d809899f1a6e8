/*
 * Feeds the tape settings into a record hasher field by field, turning the two enum choices into
 * raw values first.
 */
#include "samples/dsp/TapeSettings.h"

namespace quillo {

void hashInto(RecordHasher &hasher, const TapeSettings &settings)
{
    hasher.add(settings.driveDB);
    hasher.add(settings.tone);
    hasher.add(settings.mix);
    // An unset speed is passed as nullopt, not replaced by a default; mode below likewise.
    hasher.add(settings.speed ? std::optional(rawOf(kTapeSpeeds, *settings.speed)) : std::nullopt);
    hasher.add(settings.biasDB);
    hasher.add(settings.mode ? std::optional(rawOf(kTapeModes, *settings.mode)) : std::nullopt);
    hasher.add(settings.wowFlutter);
    hasher.add(settings.hiss);
    hasher.add(settings.dropouts);
}

} // namespace quillo
