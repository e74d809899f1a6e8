#pragma once

#include <QString>

#include <stop_token>

namespace quillo {

struct DecodedSound;

// The default audio output of this machine, through the default audio stream.
namespace AudioOutput {

// Plays `sound` on the default output device and returns when it has been played, when
// `stop` is requested, or when the device stops taking samples. False, with `whyNot` set,
// when there is no output device or no stream could be opened on it.
bool playToEnd(const DecodedSound &sound, std::stop_token stop, QString *whyNot = nullptr);

} // namespace AudioOutput
} // namespace quillo
