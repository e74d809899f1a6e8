/*
 * Turns the sound server's listing into device records and picks from them what the M8 playback
 * needs. The listing feeds findM8Input and isM8Output, which share one test for the M8, on uid
 * prefix or name. The buffer functions then settle a block size before the streams open, and
 * readTimings reads the real figures afterwards. Nothing is cached between calls, so each listing
 * asks the server again.
 */
#include "remote/M8AudioDevices.h"

#include "platform/AudioStream.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

const QString m8Prefix = QStringLiteral("AppleUSBAudioEngine:Dirtywave:M8:");

bool isM8(const M8AudioDevice &device)
{
    return device.uid.startsWith(m8Prefix) || M8AudioDevice::isM8Name(device.name);
}

} // namespace

std::vector<M8AudioDevice> M8AudioDevice::list()
{
    std::vector<M8AudioDevice> devices;
    std::uint32_t id = 0;
    for (const AudioDeviceEntry &entry : listAudioDevices()) {
        M8AudioDevice device;
        device.id = id++;
        device.uid = entry.name;
        device.name = entry.name;
        device.inputChannels = entry.inputChannels;
        devices.push_back(device);
    }
    return devices;
}

QString M8AudioDevice::defaultOutputName()
{
    // An entry marked as default but without output channels is passed over.
    for (const AudioDeviceEntry &entry : listAudioDevices())
        if (entry.isDefaultOutput && entry.outputChannels > 0)
            return entry.name;
    return {};
}

bool M8AudioDevice::isM8Name(const QString &name)
{
    // Accepts "hw:M8,0" but not "hw:M8,0,0".
    static const QRegularExpression alsaName(QStringLiteral("^hw:M8,\\d+$"));
    if (name.startsWith(QLatin1String("Monitor of ")))
        return false;
    return name == QLatin1String("M8") || name.startsWith(QLatin1String("M8 ")) ||
           alsaName.match(name).hasMatch();
}

std::optional<M8AudioDevice> M8AudioDevice::findM8Input(const std::vector<M8AudioDevice> &devices,
                                                        const std::optional<QString> &serial)
{
    // The pointers refer into the caller's vector; the chosen device is returned as a copy.
    std::vector<const M8AudioDevice *> candidates;
    for (const M8AudioDevice &device : devices)
        if (device.isUSB && isM8(device) && device.inputChannels >= 2)
            candidates.push_back(&device);
    if (candidates.empty())
        return std::nullopt;
    if (serial && !serial->isEmpty()) {
        // The colons make the match whole: serial "12" finds ":12:" but not ":123:".
        const QString needle = QLatin1Char(':') + *serial + QLatin1Char(':');
        for (const M8AudioDevice *device : candidates)
            if (device->uid.contains(needle))
                return *device;
    }
    // A serial that no candidate's uid holds does not fail the search; the first candidate is
    // taken.
    return *candidates.front();
}

bool M8AudioDevice::isM8Output(const M8AudioDevice &device,
                               const std::vector<M8AudioDevice> &devices)
{
    if (device.isUSB && isM8(device))
        return true;
    QStringList m8UIDs;
    for (const M8AudioDevice &other : devices)
        if (other.isUSB && isM8(other))
            m8UIDs.append(other.uid);
    return std::any_of(
        device.subDeviceUIDs.cbegin(), device.subDeviceUIDs.cend(),
        [&](const QString &uid) { return m8UIDs.contains(uid) || uid.startsWith(m8Prefix); });
}

M8AudioDevice::BufferRange M8AudioDevice::bufferFrameRange(const M8AudioDevice &)
{
    return {};
}

int M8AudioDevice::chooseBufferFrames(int preferred, BufferRange input, BufferRange output)
{
    // A maximum below its minimum is lifted to it, because std::clamp needs ordered bounds.
    input.maximum = std::max(input.maximum, input.minimum);
    output.maximum = std::max(output.maximum, output.minimum);
    // With input 14 to 4096 and output 256 to 512, low becomes 256 and high 512.
    const double low = std::clamp(input.minimum, output.minimum, output.maximum);
    const double high = std::clamp(input.maximum, output.minimum, output.maximum);
    for (const int size : M8AudioSteps::sizes)
        if (size >= preferred && low <= size && size <= high)
            return size;
    // Rounded up so that a fractional minimum is still met: 14.5 gives 15.
    return std::max(preferred,
                    static_cast<int>(std::ceil(std::max(input.minimum, output.minimum))));
}

M8AudioDevice::Timings M8AudioDevice::readTimings(const AudioStream &input,
                                                  const AudioStream &output)
{
    const auto side = [](const AudioStream &stream, double rate) {
        M8AudioTiming timing;
        timing.bufferFrames = static_cast<int>(std::max<qint64>(stream.bufferFrames(), 0));
        // The buffer is taken out of the stream's latency so that it is not counted twice: 1500
        // frames with a 512 buffer leave 988, and 300 leave 0.
        timing.latency =
            static_cast<int>(std::max<qint64>(stream.latencyFrames() - timing.bufferFrames, 0));
        timing.sampleRate = rate;
        return timing;
    };
    const double outputRate = output.config().sampleRate > 0 ? output.config().sampleRate : 48000.0;
    return {side(input, 44100.0), side(output, outputRate)};
}

} // namespace quillo
