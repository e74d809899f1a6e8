#pragma once

#include <QString>

#include <optional>
#include <sndfile.h>
#include <vector>

namespace quillo::test {

// Interleaved test audio: channel c of frame i is a sine of 441 × (c + 1) Hz at 0.5 × (c + 1) /
// channels, so each channel differs.
std::vector<float> toneFrames(int channels, int rate, long frames);

// Writes `interleaved` to `path` with libsndfile in `format` (SF_FORMAT_* major | subtype).
// Fails the calling test (and returns false) when libsndfile refuses.
bool writeSoundFile(const QString &path, int format, int rate, int channels,
                    const std::vector<float> &interleaved);

// A sound file as libsndfile reads it: its rate, channels, interleaved samples and its sampler
// facts (loops), if it has them.
struct SoundFileContents {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved
    std::optional<SF_INSTRUMENT> instrument;

    long frames() const { return channels ? long(samples.size()) / channels : 0; }
};

// Reads `path` whole; fails the calling test (and returns nothing read) when libsndfile cannot.
SoundFileContents readSoundFile(const QString &path);

} // namespace quillo::test
