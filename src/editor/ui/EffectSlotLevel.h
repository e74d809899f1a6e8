#pragma once

#include "design/components/M8LevelDot.h"

#include <optional>

namespace quillo {

class SampleEditorEffectMeters;

// The level dot of one side of an effect slot: the slot's input or output peak from the
// editor's effect meters, latched while that side clipped, unavailable while the meters have no
// levels. A click on a latched dot clears both of the slot's clip latches. GUI thread.
class EffectSlotLevel : public M8LevelDot
{
public:
    // The reading shown for a peak: none for no slot reading or a value that is not a number.
    static std::optional<float> reading(const SampleEditorEffectMeters &meters, int slot,
                                        Side::Kind side);

    EffectSlotLevel(SampleEditorEffectMeters &meters, int slot, const Side &side,
                    QWidget *parent = nullptr);

    int slot() const { return m_slot; }
    void clearClip();

private:
    void followLevels();
    void followClips();

    SampleEditorEffectMeters &m_meters;
    int m_slot;
};

} // namespace quillo
