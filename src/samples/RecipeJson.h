#pragma once

#include "samples/dsp/ClickTrack.h"
#include "samples/dsp/CompressorSettings.h"
#include "samples/dsp/DynamicsTuning.h"
#include "samples/dsp/SampleEffect.h"
#include "samples/dsp/SampleProcessing.h"
#include "samples/dsp/TapeSettings.h"

#include <QJsonObject>
#include <QJsonValue>

#include <stdexcept>

namespace quillo {

// A recipe record that could not be read from JSON (a missing or null required key, a value of
// the wrong type, a range whose lower end lies above its upper end) or written to it (a number
// that is not finite: Qt would write it as null, which reads back as a default).
class RecipeJsonError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The JSON form of the edit recipe and of the records inside it. Keys are the field names; an
// absent optional field is left out, and on reading a missing or null key gives the default.
// Readers throw RecipeJsonError and never return a partial record; unknown keys are ignored.
// Any thread.
namespace RecipeJson {

// All ten keys plus "uri" when present; "state" only when present, as Base64.
QJsonObject toJson(const SampleEffect &effect);
// "type", "subtype", "manufacturer" and "name" are required; the two gains are clamped to
// -24 … +24 dB, the target peak is taken as read.
SampleEffect sampleEffectFromJson(const QJsonValue &value);

// The five (three) plain fields always, each optional field only when present. The enumeration
// fields read leniently: a value that names no case leaves the field absent.
QJsonObject toJson(const CompressorSettings &settings);
CompressorSettings compressorSettingsFromJson(const QJsonValue &value);
QJsonObject toJson(const TapeSettings &settings);
TapeSettings tapeSettingsFromJson(const QJsonValue &value);

// The recipe: "trim" (an array [lower, upper]) is the one required key; the always-written
// fields are spelled out, the optional ones only when present. "limiterStyle" reads leniently.
// Any failure inside a nested record or a list element fails the whole recipe.
QJsonObject toJson(const SampleProcessing &recipe);
SampleProcessing sampleProcessingFromJson(const QJsonValue &value);

// The tuning: "schema", "values" (every flat key and its number) and "curves". Reading starts
// from the standard tuning; each key may be absent, unknown flat keys are ignored, values are
// taken unclamped, and a present "curves" replaces the standard curves.
QJsonObject toJson(const TuningCurve &curve);
TuningCurve tuningCurveFromJson(const QJsonValue &value);
QJsonObject toJson(const DynamicsTuning &tuning);
DynamicsTuning dynamicsTuningFromJson(const QJsonValue &value);

// "beats" and "unit", both required whole numbers.
QJsonObject toJson(const TimeSignature &signature);
TimeSignature timeSignatureFromJson(const QJsonValue &value);

} // namespace RecipeJson

} // namespace quillo
