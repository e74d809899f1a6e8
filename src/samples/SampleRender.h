#pragma once

#include "core/Clock.h"
#include "platform/AudioFile.h"
#include "samples/dsp/SampleProcessing.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

namespace quillo {

// The throttled progress of one render: growing fractions only, at most one call per 100 ms
// (the first passes at once). The handler runs on the render's thread; the reporter itself
// belongs to one render at a time.
class RenderProgress
{
public:
    using Handler = std::function<void(double fraction)>;

    explicit RenderProgress(Handler handler = {}, const Clock &clock = Clock::steady());

    void report(double fraction);
    double reported() const { return m_reported; }

private:
    Handler m_handler;
    const Clock &m_clock;
    std::optional<Clock::TimePoint> m_last;
    double m_reported = -1;
};

namespace SampleProcessor {

// What a render writes: the file settings, whether the samples are integers, and their bits.
struct OutputSettings {
    AudioFileSettings settings;
    bool integerOutput = true;
    int bitsPerSample = 16;
    friend bool operator==(const OutputSettings &, const OutputSettings &) = default;
};

// Float sources keep 32 or 64-bit float, integer PCM keeps 8, 16, 24 or 32 bits, anything else
// (compressed, FLAC) becomes 16-bit integer; always a WAV file.
OutputSettings outputSettings(const AudioFileFormat &source, int channelCount, double sampleRate);

// Renders `recipe` applied to `source` into `destination`, replacing it atomically: the card's
// format (44.1 kHz, 16-bit, at most 2 channels) when `cardFormat`, else the source's format
// and rate (192 kHz at most); `dither` on a 16-bit integer output. Blocking: run it on a
// worker. Throws Error, Cancelled (checked before every block), the export's and the chunk
// writer's errors; on any failure the destination is as it was and no temporary file is left.
void render(const QString &source, bool cardFormat, const SampleProcessing &recipe, bool dither,
            const QString &destination, RenderProgress &progress, std::stop_token stop = {});

} // namespace SampleProcessor
} // namespace quillo
