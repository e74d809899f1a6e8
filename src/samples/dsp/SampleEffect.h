#pragma once

#include "samples/dsp/RecordHasher.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillo {

// One plug-in insert of an edit recipe: which plug-in, its saved state, bypass flag and gains.
// Inserts made here are LV2 plug-ins named by `uri` (their codes are 0, 0, 0); an insert made
// on a Mac carries Audio Unit codes and no URI. A plain value; any thread.
struct SampleEffect {
    std::uint32_t type = 0;
    std::uint32_t subtype = 0;
    std::uint32_t manufacturer = 0;
    std::string name; // UTF-8
    std::string manufacturerName;
    // The plug-in's saved state, opaque here: lilv state text for an LV2 insert.
    std::optional<std::vector<std::uint8_t>> state;
    bool bypass = false;
    double inputGainDB = 0;
    double outputGainDB = 0;
    double targetPeakDB = -12;
    std::optional<std::string> uri;

    // The stable key of the plug-in: its URI when present, else the three codes in decimal
    // joined by "-" ("1-2-3").
    std::string componentKey() const;

    friend bool operator==(const SampleEffect &, const SampleEffect &) = default;
};

void hashInto(RecordHasher &hasher, const SampleEffect &effect);

} // namespace quillo

template <> struct std::hash<quillo::SampleEffect> {
    std::size_t operator()(const quillo::SampleEffect &effect) const noexcept
    {
        quillo::RecordHasher hasher;
        quillo::hashInto(hasher, effect);
        return static_cast<std::size_t>(hasher.value());
    }
};
