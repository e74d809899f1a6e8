#pragma once

#include "core/InstrumentInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillo {

// What the song reader takes from an M8 song file. A plain value.
struct M8SongMetadata {
    std::optional<double> tempo;       // beats per minute, 20 to 300; absent when out of range
    QList<InstrumentInfo> instruments; // used slots in slot order; empty slots left out
    // The distinct sample paths of the sampler slots (canonically equivalent texts count
    // once), ascending by code point of their precomposed form; each as the song stores it.
    QStringList samplePaths;
    // The sample paths left out of samplePaths because they could lead outside the card
    // (PathRules::rootRelative()), distinct and ordered the same way.
    QStringList rejectedSamplePaths;
};

} // namespace quillo
