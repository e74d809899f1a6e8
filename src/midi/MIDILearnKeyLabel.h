#pragma once

#include <QString>

#include <optional>

namespace quillo {

class KeyMapStore;
struct KeyLabels;

// The label of the key that turns MIDI learn on and off ("editor.toggleLearn") under the
// store's effective keys, a physical key printed as `layout` labels it; none while that action
// has no key. What the learn button's help text names. GUI thread.
std::optional<QString> midiLearnKeyLabel(const KeyMapStore &keys, const KeyLabels &layout);

} // namespace quillo
