/*
 * Asks the key store afresh on every call, so the label follows a rebound key and nothing is
 * cached here.
 */
#include "midi/MIDILearnKeyLabel.h"

#include "keys/KeyLabels.h"
#include "keys/KeyMapStore.h"

namespace quillo {

std::optional<QString> midiLearnKeyLabel(const KeyMapStore &keys, const KeyLabels &layout)
{
    if (const std::optional<KeyBinding> binding = keys.binding(AppAction::toggleLearn))
        return binding->label(layout.keys);
    return std::nullopt;
}

} // namespace quillo
