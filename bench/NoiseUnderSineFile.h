// The waveform benchmarks' long file: noise under a 220 Hz sine, stereo, made once per run.
#pragma once

#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <sndfile.h>
#include <vector>

namespace quillo::bench {

// What the right channel holds: the left inverted, or noise alone.
enum class RightChannel { inverted, noiseOnly };

// Writes `frames` frames at `rate` in `format` (a WAV subtype) to `path`, unless it exists.
inline QString noiseUnderSineFile(const QString &path, int rate, sf_count_t frames, int format,
                                  RightChannel right)
{
    if (QFile::exists(path))
        return path;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    std::vector<float> block(2 * 65536);
    std::uint32_t state = 1;
    for (sf_count_t done = 0; done < frames;) {
        const sf_count_t count = std::min<sf_count_t>(65536, frames - done);
        for (sf_count_t i = 0; i < count; ++i) {
            state = state * 1664525u + 1013904223u;
            const double noise = static_cast<double>(state >> 8) / (1u << 23) - 1;
            const double t = static_cast<double>(done + i) / rate;
            const auto left =
                static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 220 * t) + 0.2 * noise);
            block[2 * i] = left;
            block[2 * i + 1] =
                right == RightChannel::inverted ? -left : static_cast<float>(0.3 * noise);
        }
        sf_writef_float(file, block.data(), count);
        done += count;
    }
    sf_close(file);
    return path;
}

} // namespace quillo::bench
