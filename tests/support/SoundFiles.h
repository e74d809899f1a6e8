#pragma once

#include <QString>

#include <vector>

namespace quillo::test {

// Interleaved test audio: channel c of frame i is a sine of 441 × (c + 1) Hz at 0.5 × (c + 1) /
// channels, so each channel differs.
std::vector<float> toneFrames(int channels, int rate, long frames);

// Writes `interleaved` to `path` with libsndfile in `format` (SF_FORMAT_* major | subtype).
// Fails the calling test (and returns false) when libsndfile refuses.
bool writeSoundFile(const QString &path, int format, int rate, int channels,
                    const std::vector<float> &interleaved);

} // namespace quillo::test
