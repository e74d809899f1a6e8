/*
 * Provides the bus style's choices, the static curve, the default hold and the hashing of the
 * settings. The stored fields may hold any value, so the curve and the hold clamp what they read
 * and leave the fields as they are.
 */
#include "samples/dsp/CompressorSettings.h"

#include <algorithm>
#include <cmath>

namespace quillo {
namespace {

constexpr std::array<double, 4> kBusRatios{1.5, 2, 4, 10};
constexpr std::array<double, 6> kBusAttacksMS{0.1, 0.3, 1, 3, 10, 30};

} // namespace

std::span<const double> CompressorSettings::busRatios()
{
    return kBusRatios;
}

std::span<const double> CompressorSettings::busAttacksMS()
{
    return kBusAttacksMS;
}

double CompressorSettings::clampedCurve(double levelDB) const noexcept
{
    const double threshold = std::clamp(thresholdDB, -60.0, 0.0);
    const double clampedRatio = std::clamp(ratio, 1.0, 20.0);
    const double knee = std::clamp(kneeDB, 0.0, 12.0);
    const double d = levelDB - threshold;
    if (2 * d <= -knee)
        return 0;
    const double slope = 1 - 1 / clampedRatio;
    // With threshold -18, ratio 4 and knee 6, a level of -18 dBFS gives 0.75 * 9 / 12, about 0.56
    // dB. A zero knee skips this branch and its division.
    if (knee > 0 && 2 * std::abs(d) < knee)
        return slope * (d + knee / 2) * (d + knee / 2) / (2 * knee);
    return slope * d;
}

double CompressorSettings::effectiveHoldMS() const noexcept
{
    if (holdMS)
        return std::clamp(*holdMS, 0.0, 50.0);
    // An absent style compares unequal to bus and so gets the clean style's 20 ms.
    return style == CompressorStyle::bus ? 0.0 : 20.0;
}

void hashInto(RecordHasher &hasher, const CompressorSettings &settings)
{
    hasher.add(settings.thresholdDB);
    hasher.add(settings.ratio);
    hasher.add(settings.attackMS);
    hasher.add(settings.releaseMS);
    hasher.add(settings.kneeDB);
    hasher.add(settings.makeupDB);
    // An absent style is hashed as absent, not as clean, in keeping with operator==, which tells
    // the two apart.
    hasher.add(settings.style ? std::optional(rawOf(kCompressorStyles, *settings.style))
                              : std::nullopt);
    hasher.add(settings.holdMS);
    hasher.add(settings.sidechainHPFHz);
    hasher.add(settings.mix);
    hasher.add(settings.busRelease
                   ? std::optional(rawOf(kCompressorBusReleases, *settings.busRelease))
                   : std::nullopt);
}

} // namespace quillo
