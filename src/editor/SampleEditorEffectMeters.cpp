/*
 * Turns the chain's linear peaks into dB levels and times the clip indicators. Each update
 * replaces the levels and stamps overs in a map per side; the clipped sets shown to the screens
 * are derived from those maps. Clearing must empty both, or the next update would light the
 * indicator again from the old stamp.
 */
#include "editor/SampleEditorEffectMeters.h"

#include <algorithm>
#include <cmath>

namespace quillo {
namespace {

// Full scale 1.0 gives 0 dB and 0.5 about -6 dB. Zero, negative and NaN peaks skip the logarithm
// and give the -160 floor.
float peakDB(float peak)
{
    return peak > 0 ? std::max(20.0f * std::log10(peak), -160.0f) : -160.0f;
}

std::set<int> keys(const std::map<int, double> &times)
{
    std::set<int> slots;
    for (const auto &entry : times)
        slots.insert(entry.first);
    return slots;
}

} // namespace

SampleEditorEffectMeters::SampleEditorEffectMeters(QObject *parent) : QObject(parent)
{}

void SampleEditorEffectMeters::setAvailable(bool available)
{
    if (m_available == available)
        return;
    m_available = available;
    Q_EMIT availableChanged();
}

void SampleEditorEffectMeters::update(
    const std::vector<std::optional<EffectChain::SlotMeter>> &readings, double now)
{
    m_levels.clear();
    m_levels.reserve(readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const auto &reading = readings[i];
        if (!reading) {
            m_levels.push_back(std::nullopt);
            continue;
        }
        m_levels.push_back(Levels{peakDB(reading->inputPeak), peakDB(reading->outputPeak)});
        const int slot = static_cast<int>(i);
        if (reading->inputClipped)
            m_lastInputOver[slot] = now;
        if (reading->outputClipped)
            m_lastOutputOver[slot] = now;
    }
    Q_EMIT levelsChanged();
    // An over stamped at 10.0 s still shows at 11.5 s and goes with the first update after that;
    // with no updates it stays lit.
    for (auto *times : {&m_lastInputOver, &m_lastOutputOver})
        std::erase_if(*times,
                      [now](const auto &entry) { return now - entry.second > kClipHoldSeconds; });
    setClipped(keys(m_lastInputOver), keys(m_lastOutputOver));
}

void SampleEditorEffectMeters::reset()
{
    if (!m_levels.empty()) {
        m_levels.clear();
        Q_EMIT levelsChanged();
    }
    clearClips();
}

void SampleEditorEffectMeters::clearClips()
{
    m_lastInputOver.clear();
    m_lastOutputOver.clear();
    setClipped({}, {});
}

void SampleEditorEffectMeters::clearClip(int slot)
{
    m_lastInputOver.erase(slot);
    m_lastOutputOver.erase(slot);
    // Edited as copies: setClipped compares with the members, so erasing from them directly would
    // suppress the signal.
    std::set<int> input = m_inputClipped;
    std::set<int> output = m_outputClipped;
    input.erase(slot);
    output.erase(slot);
    setClipped(std::move(input), std::move(output));
}

void SampleEditorEffectMeters::setClipped(std::set<int> input, std::set<int> output)
{
    if (input == m_inputClipped && output == m_outputClipped)
        return;
    m_inputClipped = std::move(input);
    m_outputClipped = std::move(output);
    Q_EMIT clipsChanged();
}

} // namespace quillo
