/*
 * Decides whether a metronome click sounds at a given frame, and renders the tone for it.
 * ClickTrack::beat returns an offset into the click, and clickTone sizes its buffer by the same
 * trunc(sampleRate × 0.03). At equal rates the offset thus stays within the tone, so change both
 * lengths together.
 */
#include "samples/dsp/ClickTrack.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillo {

const std::array<TimeSignature, 8> &TimeSignature::choices() noexcept
{
    static constexpr std::array<TimeSignature, 8> kChoices{
        {{4, 4}, {3, 4}, {2, 4}, {5, 4}, {6, 8}, {7, 8}, {9, 8}, {12, 8}}};
    return kChoices;
}

std::optional<ClickBeat> ClickTrack::beat(std::int64_t frame, double sampleRate) const noexcept
{
    // The negated comparisons also reject NaN.
    if (!enabled || !(bpmQuarter > 0) || beatsPerBar < 1 || unit < 1 || !(sampleRate > 0) ||
        frame < 0)
        return std::nullopt;
    // A whole note's frames over the note value.
    const double beatFrames = sampleRate * 60 / bpmQuarter * 4 / unit;
    if (!(beatFrames >= 1))
        return std::nullopt;
    const double index = std::trunc(static_cast<double>(frame) / beatFrames);
    // Derived from the index, so fractional beat lengths add no drift. At 48,000 Hz, 120 bpm and
    // unit 4 a beat is 24,000 frames: frame 24,100 gives index 1 and offset 100.
    const double start = std::trunc(beatFrames * index);
    const double offset = static_cast<double>(frame) - start;
    if (offset < 0)
        return std::nullopt;
    const double clickFrames = std::trunc(sampleRate * 0.03);
    if (clickFrames >= 1 ? offset >= clickFrames : offset != 0)
        return std::nullopt;
    const bool downbeat = std::fmod(index, static_cast<double>(beatsPerBar)) == 0;
    return ClickBeat{static_cast<std::int64_t>(offset), downbeat};
}

std::vector<float> clickTone(double frequency, double sampleRate)
{
    constexpr double kPeak = 0.7079457843841379; // −3 dBFS
    const double length = std::trunc(sampleRate * 0.03);
    const auto count = std::isfinite(length) && length > 1 ? static_cast<std::size_t>(length) : 1;
    std::vector<double> tone(count);
    double largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        tone[i] = std::sin(2 * std::numbers::pi * frequency * t) * std::exp(-t / 0.006);
        largest = std::max(largest, std::abs(tone[i]));
    }
    std::vector<float> result(count, 0.0f);
    // A one-sample tone is sin(0) = 0; without this test the scale would divide by zero.
    if (largest > 0) {
        const double scale = kPeak / largest;
        for (std::size_t i = 0; i < count; ++i)
            result[i] = static_cast<float>(scale * tone[i]);
    }
    return result;
}

} // namespace quillo
