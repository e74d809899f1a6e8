/*
 * Ties a level dot to one side of one effect slot. The meters' signals lead to a fresh read of the
 * peak, the clip latch or the availability, and the dot's own clear request goes back to the
 * meters. The dot keeps no copy of the readings, only a reference, so the meters must outlive it.
 */
#include "editor/ui/EffectSlotLevel.h"

#include "editor/SampleEditorEffectMeters.h"

#include <cmath>

namespace quillo {

std::optional<float> EffectSlotLevel::reading(const SampleEditorEffectMeters &meters, int slot,
                                              Side::Kind side)
{
    const auto &levels = meters.levels();
    // A slot number beyond the current levels counts as having no reading, so the dot may exist
    // for a slot the meters do not list.
    if (slot < 0 || slot >= static_cast<int>(levels.size()))
        return std::nullopt;
    const std::optional<SampleEditorEffectMeters::Levels> &level =
        levels[static_cast<std::size_t>(slot)];
    if (!level)
        return std::nullopt;
    const float peak = side == Side::Kind::input ? level->inputPeakDB : level->outputPeakDB;
    // A plug-in that puts out NaN or infinities gives no reading rather than a poisoned hold.
    if (!std::isfinite(peak))
        return std::nullopt;
    return peak;
}

EffectSlotLevel::EffectSlotLevel(SampleEditorEffectMeters &meters, int slot, const Side &side,
                                 QWidget *parent)
    : M8LevelDot(side, parent), m_meters(meters), m_slot(slot)
{
    connect(&meters, &SampleEditorEffectMeters::levelsChanged, this,
            &EffectSlotLevel::followLevels);
    connect(&meters, &SampleEditorEffectMeters::clipsChanged, this, &EffectSlotLevel::followClips);
    connect(&meters, &SampleEditorEffectMeters::availableChanged, this,
            [this] { setAvailable(m_meters.available()); });
    connect(this, &M8LevelDot::clearRequested, this, &EffectSlotLevel::clearClip);
    // Read, not focused: a click still clears a latch, as does the accessible press.
    setFocusPolicy(Qt::NoFocus);
    // The signals tell only of later changes, so the present state is read once here.
    setAvailable(meters.available());
    followLevels();
    followClips();
}

void EffectSlotLevel::clearClip()
{
    // The latch is not touched here: the dot follows when the meters report clipsChanged.
    m_meters.clearClip(m_slot);
}

void EffectSlotLevel::followLevels()
{
    setPeakDB(reading(m_meters, m_slot, side().kind));
}

void EffectSlotLevel::followClips()
{
    const auto &clipped =
        side().kind == Side::Kind::input ? m_meters.inputClipped() : m_meters.outputClipped();
    // Clips are held as a set of slot numbers for each side, so this both sets and releases the
    // latch.
    setLatched(clipped.contains(m_slot));
}

} // namespace quillo
