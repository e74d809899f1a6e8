#pragma once

#include "StreamServer.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Tracker modules through libopenmpt (facts, renders, streams) and libxmp (samples).
namespace quillo::render {

// A failure with the line quillo-render ends on.
class RenderFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One instrument sample as libxmp loaded it.
struct SampleFacts {
    int index = 0; // its number in the module, from 1
    std::string name;
    long frames = 0;
    int rate = 0;
    int bits = 0; // 8 or 16
    bool loop = false;
    long loopStart = 0;
    long loopEnd = 0; // the frame after the loop
    bool pingPong = false;
    const void *data = nullptr; // frames signed values of `bits`
};

// A module's samples, alive as long as this object.
class ModuleSamples
{
public:
    // No samples when libxmp cannot load the module.
    explicit ModuleSamples(const std::vector<std::byte> &module);
    ~ModuleSamples();
    ModuleSamples(const ModuleSamples &) = delete;
    ModuleSamples &operator=(const ModuleSamples &) = delete;

    bool loaded() const { return m_context != nullptr; }
    const std::vector<SampleFacts> &samples() const { return m_samples; }

private:
    void *m_context = nullptr;
    std::vector<SampleFacts> m_samples;
};

// The module facts as one JSON object. Throws RenderFailure.
std::string moduleInfoJson(const std::vector<std::byte> &module);

struct RenderRequest {
    double start = 0;
    double length = 0;
    int rate = 44100;
    std::vector<int> mutedChannels;
};
// Writes `request.length` seconds from `request.start` as a 32-bit float stereo WAV file,
// silence after the song's end. Throws RenderFailure and then leaves no file.
void renderModule(const std::vector<std::byte> &module, const std::string &output,
                  const RenderRequest &request);

// Writes each sample as "<folder>/%02d.wav" (its index), with its loop in a "smpl" chunk.
// Throws RenderFailure.
void writeModuleSamples(const std::vector<std::byte> &module, const std::string &folder);

// A live source of the module at `rate` with 1 or 2 channels. Throws RenderFailure.
std::unique_ptr<helper::StreamSource> openModuleStream(const std::vector<std::byte> &module,
                                                       int rate, int channels);

} // namespace quillo::render
