#pragma once

#include "editor/EditorViewportMath.h"

#include <QHashFunctions>

#include <optional>

namespace quillo {

using FadeZone = EditorViewportMath::FadeZone;

// One fade of the editor: the sample's own (`slice` absent) or a slice's. A plain value.
struct FadeZoneKey {
    std::optional<int> slice;
    FadeZone zone = FadeZone::fadeIn;

    friend bool operator==(const FadeZoneKey &, const FadeZoneKey &) = default;
};

inline size_t qHash(const FadeZoneKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.slice.value_or(-1), key.slice.has_value(),
                      static_cast<int>(key.zone));
}

} // namespace quillo
