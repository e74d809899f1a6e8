#pragma once

#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillo {

// An LV2 plug-in that cannot be loaded: not installed, a port layout other than stereo or mono
// audio with control and atom ports, or a required feature or option the host lacks (anything
// beyond URID map and unmap, log, options and bounded blocks; fixed or power-of-two blocks
// included).
class Lv2Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A named value of a control port.
struct Lv2ScalePoint {
    std::string label;
    float value = 0;
};

// A control port of a plug-in, as its description gives it.
struct Lv2ControlPort {
    std::uint32_t index = 0;
    std::string symbol;
    std::string name;
    float minimum = 0;
    float maximum = 1;
    float defaultValue = 0;
    bool input = true;
    bool toggled = false;
    bool integer = false;
    bool enumeration = false;
    bool logarithmic = false;
    // The unit's symbol ("dB", "Hz"), empty without a unit.
    std::string unit;
    // Ordered by value.
    std::vector<Lv2ScalePoint> scalePoints;
};

// An interface a plug-in declares for itself, with the files that hold it.
struct Lv2PluginUI {
    std::string uri;
    std::string type; // the UI class, e.g. http://lv2plug.in/ns/extensions/ui#X11UI
    std::string bundlePath;
    std::string binaryPath;
};

// An installed plug-in as the plug-in world describes it.
struct Lv2PluginInfo {
    std::string uri;
    std::string name;
    std::string author;
    std::uint32_t audioInputs = 0;
    std::uint32_t audioOutputs = 0;
    bool instrument = false;
};

// One LV2 effect run in-process on two channels: a stereo plug-in as one instance, a mono one as
// two. The process shares one plug-in world (honouring LV2_PATH). Control inputs start at their
// defaults; the latency comes from the control output that reports it. Loading is blocking and
// serialised; `run` is real-time safe and runs on one thread at a time. Control writes, MIDI and
// live state restores come from one other thread (the owner's) and reach the plug-in through
// rings that `run` drains before it processes.
class Lv2Plugin
{
public:
    // Loads the plug-in `uri` at `sampleRate` for blocks of at most `maximumFrames`. Throws
    // Lv2Error.
    static std::unique_ptr<Lv2Plugin> load(const std::string &uri, double sampleRate,
                                           std::uint32_t maximumFrames);
    // Loads the bundles that appeared in `searchFolders` since the world was made, then lists
    // every plug-in of the world.
    static std::vector<Lv2PluginInfo> installed();
    // LV2_PATH split at ':' (a relative folder taken from the working folder), else the usual
    // system and user folders.
    static std::vector<std::string> searchFolders();

    ~Lv2Plugin();
    Lv2Plugin(const Lv2Plugin &) = delete;
    Lv2Plugin &operator=(const Lv2Plugin &) = delete;

    const std::string &uri() const;
    const std::string &name() const;
    double sampleRate() const;

    // Restores a state saved by `saveState`, ports and the plug-in's own state; false when the
    // text does not parse. Not while `run` may execute.
    bool restoreState(const std::string &text);
    enum class Restored { nothing, controlsOnly, whole };
    // While `run` may execute: the state's control values go through the control ring; the
    // plug-in's own state is restored too when `restoresWhileRunning`, else left for
    // `restoreState` (controlsOnly). Nothing when the text does not parse.
    Restored restoreStateLive(const std::string &text);
    // True when the plug-in keeps no state of its own or declares thread-safe restore.
    bool restoresWhileRunning() const;
    // The control values and the plug-in's own state as lilv state text: the same state gives
    // the same bytes. Empty when the plug-in cannot be saved.
    std::string saveState();

    const std::vector<Lv2ControlPort> &controlPorts() const;
    // The plug-in's own interfaces, in the order its description lists them.
    const std::vector<Lv2PluginUI> &uis() const;

    // The process's URID map and unmap and its log, shared with plug-in interfaces.
    static LV2_URID_Map *uridMap();
    static LV2_URID_Unmap *uridUnmap();
    static LV2_Log_Log *log();
    // Queues a value for the control input `port`; false for another port or a full ring.
    bool setControl(std::uint32_t port, float value) noexcept;
    // The value last queued for a control input, or last reported by a control output.
    float control(std::uint32_t port) const noexcept;
    // True once after `setControl` or after a control input changed its value.
    bool takeEdited() noexcept;

    // Whether the plug-in has an atom input that takes MIDI events.
    bool acceptsMIDI() const;
    // Queues one three-byte MIDI message for the next run; false without a MIDI input or when
    // the queue is full.
    bool sendMIDI(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept;

    // Processes `frames` (at most maximumFrames) of `left` and `right` in place.
    void run(float *left, float *right, std::uint32_t frames) noexcept;
    // The latency the plug-in reports, in frames (0 when it reports none).
    double latencyFrames() const noexcept;
    // Deactivates and activates again: clears the plug-in's history. Not while `run` may execute.
    void reset() noexcept;
    // Deactivates the instances; `run` must not be called afterwards.
    void deactivate() noexcept;

    struct Impl;

private:
    explicit Lv2Plugin(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace quillo
