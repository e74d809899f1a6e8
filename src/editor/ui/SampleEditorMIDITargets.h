#pragma once

#include "editor/FadeZoneKey.h"
#include "midi/MIDIEditorRouter.h"
#include "samples/dsp/CompressorSettings.h"
#include "samples/dsp/SampleProcessing.h"
#include "samples/dsp/TapeSettings.h"

#include <QString>

#include <functional>
#include <optional>
#include <span>

namespace quillo {

class SampleEditorSheet;

// What every MIDI control id of the sample editor drives: a knob, a switch or an action, built
// from the sheet and its model at the moment of the call, nothing kept between calls. GUI
// thread.
namespace SampleEditorMIDITargets {

// The target for `controlID`; none when it names nothing that can be driven on this sample now.
std::optional<MIDIEditorRouter::Target> resolve(SampleEditorSheet &sheet, const QString &controlID);

// The recipe's compressor or tape settings, or their defaults while the section is unset.
CompressorSettings compressorSettings(const SampleProcessing &recipe);
TapeSettings tapeSettings(const SampleProcessing &recipe);

// The selected slice while it names a slice of the recipe.
std::optional<int> selectedSliceIndex(const SampleEditorSheet &sheet);

// One fade's parts: the sample's trim fade (no slice) or a slice's.
struct FadeParts {
    double length = 0;
    double maximum = 0;
    double curve = 0;
    std::function<void(double)> setLength; // clamped so the two fades never overlap
    std::function<void(double)> setCurve;  // clamped to −1 … 1
};
// None for a slice that does not exist or has no playback span.
std::optional<FadeParts> fadeParts(SampleEditorSheet &sheet, const FadeZoneKey &key);

// An index knob's entry: `value` rounded half away from zero, clamped to the list.
int indexAtPosition(double value, int count);
double tableValueAtPosition(std::span<const double> table, double value);

} // namespace SampleEditorMIDITargets

} // namespace quillo
