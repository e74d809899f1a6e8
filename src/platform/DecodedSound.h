#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace quillo {

// A short sound read whole into memory: interleaved float samples in [-1, 1].
struct DecodedSound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;

    qsizetype frames() const
    {
        return channels > 0 ? static_cast<qsizetype>(samples.size()) / channels : 0;
    }

    // Decodes the audio file at `path` (WAV, Ogg Vorbis, FLAC, … as libsndfile reads them).
    // Nothing, with `whyNot` set, when it cannot be read or holds no audio.
    static std::optional<DecodedSound> read(const QString &path, QString *whyNot = nullptr);
};

} // namespace quillo
