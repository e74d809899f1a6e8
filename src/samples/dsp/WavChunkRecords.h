#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The values read from and written to the metadata chunks of WAV files ("cue ", "smpl", "acid",
// "fmt "). Plain values; any thread. The file operations are in samples/WavCueChunk.h.
namespace quillo::WavCueChunk {

struct Acid {
    bool oneShot = false;
    int meterNumerator = 0;
    int meterDenominator = 0;
    double tempo = 0; // beats per minute, as stored
    friend bool operator==(const Acid &, const Acid &) = default;
};

// The first sampler loop; `end` is the last frame played.
struct FileLoop {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool isPingPong = false;
    friend bool operator==(const FileLoop &, const FileLoop &) = default;
};

struct FormatInfo {
    bool isPCM = false; // integer PCM (the resolved format tag is 1)
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    bool hasSampler = false; // a "smpl" chunk anywhere
    bool hasData = false;    // a "data" chunk anywhere
    friend bool operator==(const FormatInfo &, const FormatInfo &) = default;
};

struct Markers {
    std::vector<std::uint64_t> cuePoints; // unique, ascending
    std::optional<Acid> acid;
    friend bool operator==(const Markers &, const Markers &) = default;
};

// What the sampler chunk of a written file says.
struct SamplerInfo {
    struct Range {
        std::int64_t lower = 0;
        std::int64_t upper = 0; // the last frame played
        friend bool operator==(const Range &, const Range &) = default;
    };
    double sampleRate = 0;
    std::int64_t frameCount = 0;
    std::optional<Range> loop; // absent: the whole file
    friend bool operator==(const SamplerInfo &, const SamplerInfo &) = default;
};

} // namespace quillo::WavCueChunk
