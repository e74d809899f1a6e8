#pragma once

#include "core/UserFacingError.h"
#include "platform/AudioFile.h"
#include "samples/SampleMetadata.h"
#include "samples/SampleWaveform.h"
#include "samples/dsp/OnsetDetector.h"

#include <QString>

#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quillo {

class WaveformPeakCache;

// Reads audio files for the screens: facts, the peak overview (in parallel segments, through
// the peak cache), per-frame extremes, raw frames, the edges and the onsets. Stateless; every
// operation blocks and runs on the caller's worker (never the GUI thread). Operations that take
// a stop token throw Cancelled when it fires, checked before each read.
namespace SampleAnalyzer {

class Error : public UserFacingError
{
public:
    enum class Kind { unreadable, bufferAlloc };

    // "Could not read audio file at <file name>"
    static Error unreadable(const QString &path);
    // "Could not allocate audio buffer"
    static Error bufferAlloc();

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }

private:
    Error(Kind kind, QString path, QString text);

    Kind m_kind;
    QString m_path;
};

// What one segment scan found: bins firstBin … endBin − 1 with their extremes (lows +∞ and
// highs −∞ while no frame reached a bin) and the segment's largest absolute sample.
struct BinExtremes {
    qint64 firstBin = 0;
    qint64 endBin = 0;
    std::vector<float> peaks;
    std::vector<float> lows;
    std::vector<float> highs;
    float globalMax = 0;
};

// Frames of one range, one array per channel.
using Channels = std::vector<std::vector<float>>;

struct FrameRange {
    qint64 start = 0; // the clamped first frame
    Channels channels;
};

struct Edges {
    Channels head;
    Channels tail;
};

// The file's facts; the duration from its readable length. Throws Error::unreadable.
SampleMetadata loadMetadata(const QString &path, std::stop_token stop = {});

// "WAV", "AIFF" (aif, aiff), "MP3", "FLAC", "M4A", "OGG", "CAF" by extension, ignoring case;
// any other extension upper-cased; empty without one.
QString formatName(const QString &path);

// How many segments scan a file of `frames` readable frames: 1 for compressed files; else
// `parallelism` when given, or 1 below 4,194,304 frames and otherwise the smallest of 8,
// `processors` and frames / 4,194,304; always 1 … frames.
qint64 segmentCount(AudioEncoding encoding, qint64 frames, std::optional<int> parallelism,
                    int processors);

// The overview of `binCount` (≥ 1) bins: from `cache` when it holds it, else scanned in
// segments as parts of the caller's task (at most min(8, ideal thread count) at once), stored in
// `cache`, and returned with lows and highs. Normalised overviews divide by the loudest sample
// (at least 0.0001). A file without frames gives empty arrays and is not stored. Throws
// Error::unreadable, AudioFileError of a segment or a read, Cancelled (nothing stored).
SampleWaveform loadWaveform(const QString &path, int binCount, WaveformPeakCache *cache,
                            bool normalize, std::optional<int> parallelism = std::nullopt,
                            std::stop_token stop = {});

// Scans frames start … end − 1 of a file of `totalFrames` frames into `binCount` bins.
BinExtremes scanSegment(AudioFile &file, qint64 start, qint64 end, int binCount, qint64 totalFrames,
                        std::stop_token stop = {});

// The smallest and largest sample over the channels of every frame from … to − 1, clamped to
// -1 … 1; frames outside the file read 0. Throws Error::bufferAlloc, AudioFileError, Cancelled.
std::pair<std::vector<float>, std::vector<float>>
frameEnvelope(AudioFile &file, qint64 from, qint64 to, std::stop_token stop = {});

// The frames first … end − 1 clamped to the file. Throws Error::bufferAlloc, AudioFileError.
FrameRange readFrameRange(AudioFile &file, qint64 first, qint64 end);

// `count` frames from `start`, as many as can be read. Throws Error::bufferAlloc, AudioFileError.
Channels readChannels(qint64 start, AudioFile &file, qint64 count);

// The first and last min(readable length, maxFrames) frames of a linear-PCM or FLAC file;
// nothing for other formats or an empty file. Throws Error::unreadable, Error::bufferAlloc,
// AudioFileError.
std::optional<Edges> loadEdges(const QString &path, qint64 maxFrames);

// The onsets of the file's channel mean. Throws Error::unreadable, Error::bufferAlloc,
// AudioFileError, Cancelled.
std::vector<OnsetDetector::Onset> detectOnsets(const QString &path, std::stop_token stop = {});

} // namespace SampleAnalyzer
} // namespace quillo
