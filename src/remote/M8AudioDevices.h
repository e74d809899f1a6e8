#pragma once

#include "remote/M8DriftControl.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillo {

class AudioStream;

// One audio device as the sound server lists it. Here `id` is its place in the list and `uid`
// its name (the names hold no serial number); every device counts as USB and none has
// sub-devices, so the aggregate rules stay idle.
struct M8AudioDevice {
    // A device buffer size range in frames.
    struct BufferRange {
        double minimum = 14;
        double maximum = 4096;

        friend bool operator==(const BufferRange &, const BufferRange &) = default;
    };

    std::uint32_t id = 0;
    QString uid;
    QString name;
    bool isUSB = true;
    int inputChannels = 0;
    QStringList subDeviceUIDs;

    friend bool operator==(const M8AudioDevice &, const M8AudioDevice &) = default;

    // The sound server's devices (PulseAudio or PipeWire, else ALSA), in its order. Both throw
    // AudioSystemNotAnsweringError when the listing is not answered.
    static std::vector<M8AudioDevice> list();
    // The name of the default output; empty when there is none.
    static QString defaultOutputName();

    // The M8's audio: named "M8", "M8 …" or "hw:M8,<n>", never a sink's monitor.
    static bool isM8Name(const QString &name);
    // The M8 input to capture: the first USB candidate with two inputs or more; with a serial,
    // the first whose uid holds ":<serial>:".
    static std::optional<M8AudioDevice> findM8Input(const std::vector<M8AudioDevice> &devices,
                                                    const std::optional<QString> &serial);
    // True when `device` is the M8, or an aggregate holding it.
    static bool isM8Output(const M8AudioDevice &device, const std::vector<M8AudioDevice> &devices);
    // The sound server names no range: the fallback 14 to 4096 frames.
    static BufferRange bufferFrameRange(const M8AudioDevice &device);
    // The first table size at least `preferred` that both ranges allow, else
    // max(preferred, the larger minimum).
    static int chooseBufferFrames(int preferred, BufferRange input, BufferRange output);
    // The figures of two open streams: capture (44100 Hz) and output.
    struct Timings {
        M8AudioTiming input;
        M8AudioTiming output;

        friend bool operator==(const Timings &, const Timings &) = default;
    };
    static Timings readTimings(const AudioStream &input, const AudioStream &output);
};

} // namespace quillo
