#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillo {

// The facts about one audio file that the screens show. Built by the sample analyzer; a plain
// value, any thread.
struct SampleMetadata {
    QString url;                // absolute path of the file described
    double durationSeconds = 0; // readable frames / sampleRate; 0 when the rate is not positive
    double sampleRate = 0;
    int channelCount = 0;
    std::optional<int> bitDepth; // absent for compressed formats
    qint64 fileSize = 0;         // 0 when unreadable
    QString formatName;          // "WAV", "AIFF", …
    std::optional<QDateTime> modifiedDate;

    // The duration text of the previews and the editor header: "12.345s" below a minute,
    // "1:05.250" below an hour, "1:02:05.25" above, with `decimals` digits after the point.
    // A negative or not-a-number duration shows as 0; one that is not finite as well.
    static QString formatDuration(int decimals, double seconds);
    // The sample rate in kHz with one decimal: "44.1 kHz".
    static QString rateText(double sampleRate);
    // The bit depth: "16-bit".
    static QString depthText(int bitDepth);
    // "Mono", "Stereo", else the count and " ch".
    static QString channelsText(int channels);
    // The facts a screen reader hears with a sample's first stop, as one sentence: "WAV,
    // 44.1 kHz, 16-bit, Mono, 0.500s." (the bit depth only when known).
    QString spokenFacts() const;

    friend bool operator==(const SampleMetadata &, const SampleMetadata &) = default;
};

} // namespace quillo
