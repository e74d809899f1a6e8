#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillo {

// An LV2 plug-in that cannot be loaded: not installed, a port layout other than stereo or mono
// audio with control ports, or a required feature the host lacks.
class Lv2Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One LV2 effect run in-process on two channels: a stereo plug-in as one instance, a mono one as
// two. The process shares one plug-in world (honouring LV2_PATH). Control inputs start at their
// defaults; the latency comes from the control output that reports it. Loading is blocking and
// serialised; `run` is real-time safe. One thread at a time.
class Lv2Plugin
{
public:
    // Loads the plug-in `uri` at `sampleRate` for blocks of at most `maximumFrames`. Throws
    // Lv2Error.
    static std::unique_ptr<Lv2Plugin> load(const std::string &uri, double sampleRate,
                                           std::uint32_t maximumFrames);
    ~Lv2Plugin();
    Lv2Plugin(const Lv2Plugin &) = delete;
    Lv2Plugin &operator=(const Lv2Plugin &) = delete;

    const std::string &uri() const;
    const std::string &name() const;

    // Restores a state saved by `saveState`; false when the text does not parse.
    bool restoreState(const std::string &text);
    // The control values and the plug-in's own state as lilv state text.
    std::string saveState();

    // Processes `frames` (at most maximumFrames) of `left` and `right` in place.
    void run(float *left, float *right, std::uint32_t frames) noexcept;
    // The latency the plug-in reports, in frames (0 when it reports none).
    double latencyFrames() const noexcept;
    // Deactivates and activates again: clears the plug-in's history.
    void reset() noexcept;
    // Deactivates the instances; `run` must not be called afterwards.
    void deactivate() noexcept;

    struct Impl;

private:
    explicit Lv2Plugin(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace quillo
