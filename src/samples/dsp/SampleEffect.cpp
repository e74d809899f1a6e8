/*
 * Derives the key string of a plug-in and feeds the fields of an insert to the record hash.
 */
#include "samples/dsp/SampleEffect.h"

namespace quillo {

std::string SampleEffect::componentKey() const
{
    if (uri)
        return *uri;
    return std::to_string(type) + '-' + std::to_string(subtype) + '-' +
           std::to_string(manufacturer);
}

void hashInto(RecordHasher &hasher, const SampleEffect &effect)
{
    hasher.add(effect.type);
    hasher.add(effect.subtype);
    hasher.add(effect.manufacturer);
    hasher.add(std::string_view(effect.name));
    hasher.add(std::string_view(effect.manufacturerName));
    hasher.add(effect.state);
    hasher.add(effect.bypass);
    hasher.add(effect.inputGainDB);
    hasher.add(effect.outputGainDB);
    hasher.add(effect.targetPeakDB);
    // A view avoids copying the string. An absent URI feeds one 0 byte, an empty one a 1 and a
    // zero count.
    hasher.add(effect.uri ? std::optional<std::string_view>(*effect.uri) : std::nullopt);
}

} // namespace quillo
