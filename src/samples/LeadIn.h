#pragma once

#include "platform/AudioFile.h"
#include "samples/dsp/Compressor.h"
#include "samples/dsp/SampleProcessing.h"
#include "samples/dsp/TapeSaturator.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The lead-in of a render: source stretches pushed through the compressor and tape before the
// first written frame, so their states start settled; nothing of it reaches the output.
namespace quillo::SampleProcessor {

struct FramePlan;

// How long the compressor needs to settle, in seconds.
double leadInSeconds(const CompressorSettings &settings, const DynamicsTuning &tuning);
// The pre-roll in frames: 0.1 s without a compressor.
std::int64_t leadInFrames(const std::optional<CompressorSettings> &settings, double rate);

// The largest absolute sample of all channels from `start` to `end` seconds. Throws the read's
// AudioFileError, or Error::bufferAlloc. Moves the read position.
float peakInRange(AudioFile &file, double start, double end);
// The same over a buffer holding the whole source at `rate`.
float peakInBuffer(const AudioBuffer &buffer, double rate, double start, double end);

// Where a warm-up reads its source: an open file or a buffer holding the whole source.
struct LeadInSource {
    double rate = 0;
    int channels = 0;
    std::int64_t length = 0;
    // Reads up to `count` frames from `first` into `out` (interleaved); gives the frames read.
    std::function<std::int64_t(std::int64_t first, std::int64_t count, float *out)> read;
    // The largest magnitude from `start` to `end` seconds.
    std::function<float(double start, double end)> peak;

    static LeadInSource of(AudioFile &file);
    static LeadInSource of(const AudioBuffer &buffer, double rate);
};

// Settles `compressor` and `tape` (either may be null) on the pre-roll that ends at plan frame
// `playhead`: the plan frames before it (source × plan gain, within the pre-roll length), preceded
// by the last frames of the lead-in stretches when the pre-roll reaches back past frame 0. The
// tape sees only the last 0.1 s, at positions plan frame + `positionOffset`. Read errors
// propagate; a buffer that cannot be made skips the warm-up.
void warmUp(const LeadInSource &source, const std::vector<SampleLeadIn::Stretch> &stretches,
            const FramePlan *plan, std::int64_t playhead, Compressor *compressor,
            TapeSaturator *tape, std::int64_t positionOffset, float normalization);

// Runs the last pre-roll frames of the stretches through `compressor` and `tape` (each may be
// absent), the tape over the last 0.1 s at positions just before `positionOffset`. Read errors
// propagate; a buffer that cannot be made skips the warm-up.
void warmUpLeadIn(const std::vector<SampleLeadIn::Stretch> &stretches, AudioFile &file,
                  std::optional<Compressor> &compressor, std::optional<TapeSaturator> &tape,
                  std::int64_t positionOffset, float normalization);

} // namespace quillo::SampleProcessor
