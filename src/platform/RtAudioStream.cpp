#include "platform/RtAudioStream.h"

#include "platform/Log.h"
#include "platform/SampleRateConverter.h"
#include "platform/SoundDeviceWatcher.h"

#include <QCoreApplication>
#include <QThread>

#include <RtAudio.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quillo {

namespace {

constexpr unsigned int numberOfBuffers = 4;

struct SystemChoice {
    RtAudio::Api api;
    const char *name;
};

constexpr SystemChoice systems[] = {
    {RtAudio::LINUX_PULSE, "PulseAudio"},
    {RtAudio::LINUX_ALSA, "ALSA"},
    {RtAudio::UNIX_JACK, "JACK"},
};

// How long a close waits for the device before leaving it to its own thread.
constexpr std::chrono::seconds kCloseWait{2};

// RtAudio's PulseAudio backend keeps its device probe's main loop in one variable for the whole
// process: two probes at once quit each other's loop, and one of them then waits for ever. Every
// use of that backend that may probe (making it, listing, opening a stream) holds this lock.
std::unique_lock<std::mutex> pulseProbeLock(RtAudio::Api api)
{
    static std::mutex probing;
    return api == RtAudio::LINUX_PULSE ? std::unique_lock(probing) : std::unique_lock<std::mutex>();
}

} // namespace

// Everything the audio thread touches, made before the stream starts.
struct RtAudioStream::Device {
    std::unique_ptr<RtAudio> audio;
    const char *systemName = "";
    AudioRenderCallback render;
    AudioCaptureCallback capture;
    int callbackChannels = 2;
    int deviceChannels = 2;
    int block = 512;
    double deviceRate = 48000;
    unsigned int bufferFrames = 512;
    unsigned int buffers = numberOfBuffers;

    std::vector<std::vector<float>> planar; // one block per callback channel
    std::vector<float *> pointers;
    std::vector<const float *> captured; // per channel, into the captured block

    // Rate conversion, where the device runs at another rate.
    std::unique_ptr<SampleRateConverter> converter;
    std::vector<float> convertIn; // one interleaved block at the configured rate
    std::vector<float> converted; // interleaved frames at the device rate
    qint64 convertedRead = 0;
    qint64 convertedEnd = 0;

    std::atomic<bool> enabled{false};
    std::atomic<int> busy{0};
    std::atomic<bool> failed{false};

    void allocate()
    {
        planar.assign(static_cast<size_t>(callbackChannels),
                      std::vector<float>(static_cast<size_t>(block)));
        pointers.resize(planar.size());
        for (size_t c = 0; c < planar.size(); ++c)
            pointers[c] = planar[c].data();
        if (converter) {
            convertIn.assign(static_cast<size_t>(block * callbackChannels), 0.0f);
            const auto room = static_cast<qint64>(std::ceil(block * converter->ratio())) * 2 + 64;
            converted.assign(static_cast<size_t>(room * callbackChannels), 0.0f);
        }
    }

    void renderBlock(int frames)
    {
        for (auto &channel : planar)
            std::fill_n(channel.begin(), frames, 0.0f);
        render(pointers.data(), callbackChannels, frames);
    }

    const float *source(int deviceChannel) const
    {
        return planar[static_cast<size_t>(std::min(deviceChannel, callbackChannels - 1))].data();
    }

    // Refills `converted` with the next block, converted to the device rate.
    void convertBlock()
    {
        renderBlock(block);
        for (int f = 0; f < block; ++f)
            for (int c = 0; c < callbackChannels; ++c)
                convertIn[static_cast<size_t>(f * callbackChannels + c)] =
                    planar[static_cast<size_t>(c)][static_cast<size_t>(f)];
        convertedRead = 0;
        convertedEnd = 0;
        const qint64 capacity = static_cast<qint64>(converted.size()) / callbackChannels;
        qint64 used = 0;
        while (used < block && convertedEnd < capacity) {
            const auto step = converter->process(
                convertIn.data() + used * callbackChannels, block - used,
                converted.data() + convertedEnd * callbackChannels, capacity - convertedEnd, false);
            used += step.consumed;
            convertedEnd += step.produced;
            if (step.consumed == 0 && step.produced == 0)
                break;
        }
    }

    void fill(float *out, unsigned int frames)
    {
        const auto total = static_cast<qint64>(frames);
        qint64 done = 0;
        while (done < total) {
            qint64 count = 0;
            if (!converter) {
                count = std::min<qint64>(total - done, block);
                renderBlock(static_cast<int>(count));
                for (int c = 0; c < deviceChannels; ++c)
                    std::memcpy(out + c * total + done, source(c),
                                static_cast<size_t>(count) * sizeof(float));
            } else {
                if (convertedRead == convertedEnd)
                    convertBlock();
                count = std::min(total - done, convertedEnd - convertedRead);
                for (qint64 f = 0; f < count; ++f) {
                    const float *frame = converted.data() + (convertedRead + f) * callbackChannels;
                    for (int c = 0; c < deviceChannels; ++c)
                        out[c * total + done + f] = frame[std::min(c, callbackChannels - 1)];
                }
                convertedRead += count;
            }
            done += count;
        }
    }
};

namespace {

// The stream whose callback runs on this thread: the error callback has no user data, and the
// audio systems report a failed write on the callback's own thread.
thread_local RtAudioStream::Device *t_rendering = nullptr;
// Where a control call on this thread takes the error the audio system reports to the callback
// instead of throwing it (RtAudio does so once a stream is open: JACK failing to activate or to
// connect a port, ALSA failing to prepare the device).
thread_local QString *t_refusal = nullptr;

int onAudio(void *output, void *input, unsigned int frames, double, RtAudioStreamStatus, void *user)
{
    auto &device = *static_cast<RtAudioStream::Device *>(user);
    t_rendering = &device;
    device.busy.fetch_add(1);
    int answer = 0;
    if (device.capture) {
        if (device.failed.load(std::memory_order_relaxed)) {
            answer = 2;
        } else if (device.enabled.load() && input) {
            const auto *in = static_cast<const float *>(input);
            for (size_t c = 0; c < device.captured.size(); ++c)
                device.captured[c] = in + c * frames;
            device.capture(device.captured.data(), device.callbackChannels,
                           static_cast<int>(frames));
        }
        device.busy.fetch_sub(1);
        return answer;
    }
    auto *out = static_cast<float *>(output);
    if (device.failed.load(std::memory_order_relaxed)) {
        answer = 2;
        std::fill_n(out, static_cast<size_t>(frames) * device.deviceChannels, 0.0f);
    } else if (!device.enabled.load()) {
        std::fill_n(out, static_cast<size_t>(frames) * device.deviceChannels, 0.0f);
    } else {
        try {
            device.fill(out, frames);
        } catch (const std::exception &) {
            device.failed.store(true);
            std::fill_n(out, static_cast<size_t>(frames) * device.deviceChannels, 0.0f);
        }
    }
    device.busy.fetch_sub(1);
    return answer;
}

void onError(RtAudioError::Type type, const std::string &text)
{
    if (type == RtAudioError::DEBUG_WARNING)
        return;
    if (t_rendering) {
        t_rendering->failed.store(true);
        return;
    }
    qCDebug(lcPlatform) << "Audio output:" << text.c_str();
    if (t_refusal && t_refusal->isEmpty())
        *t_refusal = QString::fromLocal8Bit(text.c_str());
}

} // namespace

RtAudioStream::RtAudioStream(QObject *parent) : AudioStream(parent)
{
    m_watchdog.setInterval(250);
    connect(&m_watchdog, &QTimer::timeout, this, [this] { checkForLoss(); });
    // Only a thread with an event loop can run the watchdog; others poll isRunning().
    if (thread()->eventDispatcher())
        m_watchdog.start();
}

RtAudioStream::~RtAudioStream()
{
    const std::lock_guard lock(m_control);
    closeLocked();
}

bool RtAudioStream::open(const AudioStreamConfig &config, AudioRenderCallback render,
                         QString *whyNot)
{
    const std::lock_guard lock(m_control);
    closeLocked();
    QString reason = QStringLiteral("No audio output is available.");
    if (!(config.sampleRate > 0) || config.channels < 1 || config.blockFrames < 1) {
        if (whyNot)
            *whyNot = QStringLiteral("The audio stream settings are not valid.");
        return false;
    }
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    for (const SystemChoice &system : systems) {
        if (std::find(compiled.cbegin(), compiled.cend(), system.api) == compiled.cend())
            continue;
        auto device = std::make_unique<Device>();
        device->systemName = system.name;
        device->render = render;
        device->callbackChannels = config.channels;
        device->block = config.blockFrames;
        try {
            const auto probing = pulseProbeLock(system.api);
            device->audio = std::make_unique<RtAudio>(system.api);
            device->audio->showWarnings(false);
            if (device->audio->getDeviceCount() == 0) {
                reason = QStringLiteral("%1: no output device").arg(QLatin1String(system.name));
                continue;
            }
            RtAudio::StreamParameters parameters;
            parameters.deviceId = device->audio->getDefaultOutputDevice();
            const RtAudio::DeviceInfo info = device->audio->getDeviceInfo(parameters.deviceId);
            if (!info.probed || info.outputChannels == 0) {
                reason = QStringLiteral("%1: no output device").arg(QLatin1String(system.name));
                continue;
            }
            device->deviceChannels = static_cast<int>(
                std::min<unsigned int>(std::max(config.channels, 2), info.outputChannels));
            parameters.nChannels = static_cast<unsigned int>(device->deviceChannels);

            // The configured rate where the device offers it, else the device's own rate.
            const auto wanted = static_cast<unsigned int>(std::lround(config.sampleRate));
            const bool offered = std::find(info.sampleRates.cbegin(), info.sampleRates.cend(),
                                           wanted) != info.sampleRates.cend();
            unsigned int rate = wanted;
            if (!offered && info.preferredSampleRate > 0)
                rate = info.preferredSampleRate;
            else if (!offered && !info.sampleRates.empty())
                rate = info.sampleRates.back();

            RtAudio::StreamOptions options;
            options.flags = RTAUDIO_NONINTERLEAVED;
            if (system.api == RtAudio::LINUX_ALSA)
                options.flags |= RTAUDIO_ALSA_USE_DEFAULT;
            options.numberOfBuffers = numberOfBuffers;
            options.streamName = "Quillo";
            device->bufferFrames = static_cast<unsigned int>(config.blockFrames);
            device->audio->openStream(&parameters, nullptr, RTAUDIO_FLOAT32, rate,
                                      &device->bufferFrames, &onAudio, device.get(), &options,
                                      &onError);
            device->buffers = std::max(options.numberOfBuffers, 1u);
            device->deviceRate = device->audio->getStreamSampleRate();
            if (device->deviceRate <= 0)
                device->deviceRate = rate;
            if (std::abs(device->deviceRate - config.sampleRate) > 1e-6)
                device->converter = std::make_unique<SampleRateConverter>(
                    config.channels, config.sampleRate, device->deviceRate,
                    SampleRateConverter::Mode::streaming);
            device->allocate();
        } catch (const std::exception &error) {
            reason = QStringLiteral("%1: %2").arg(QLatin1String(system.name),
                                                  QString::fromLocal8Bit(error.what()));
            continue;
        }
        m_device = std::move(device);
        m_config = config;
        return true;
    }
    if (whyNot)
        *whyNot = reason;
    return false;
}

bool RtAudioStream::openCapture(const QString &deviceName, const AudioStreamConfig &config,
                                AudioCaptureCallback capture, QString *whyNot)
{
    const std::lock_guard lock(m_control);
    closeLocked();
    if (!(config.sampleRate > 0) || config.channels < 1 || config.blockFrames < 1) {
        if (whyNot)
            *whyNot = QStringLiteral("The audio stream settings are not valid.");
        return false;
    }
    QString reason = QStringLiteral("No audio device is named \"%1\".").arg(deviceName);
    const QByteArray wantedName = deviceName.toUtf8();
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    for (const SystemChoice &system : systems) {
        if (system.api == RtAudio::UNIX_JACK ||
            std::find(compiled.cbegin(), compiled.cend(), system.api) == compiled.cend())
            continue;
        auto device = std::make_unique<Device>();
        device->systemName = system.name;
        device->capture = capture;
        device->callbackChannels = config.channels;
        device->block = config.blockFrames;
        try {
            const auto probing = pulseProbeLock(system.api);
            device->audio = std::make_unique<RtAudio>(system.api);
            device->audio->showWarnings(false);
            const unsigned int count = device->audio->getDeviceCount();
            std::optional<unsigned int> found;
            for (unsigned int i = 0; i < count && !found; ++i) {
                const RtAudio::DeviceInfo info = device->audio->getDeviceInfo(i);
                if (info.probed && info.name == wantedName.toStdString() &&
                    info.inputChannels >= static_cast<unsigned int>(config.channels))
                    found = i;
            }
            if (!found)
                continue;
            RtAudio::StreamParameters parameters;
            parameters.deviceId = *found;
            parameters.nChannels = static_cast<unsigned int>(config.channels);
            RtAudio::StreamOptions options;
            options.flags = RTAUDIO_NONINTERLEAVED;
            options.numberOfBuffers = numberOfBuffers;
            options.streamName = "Quillo capture";
            device->bufferFrames = static_cast<unsigned int>(config.blockFrames);
            device->audio->openStream(nullptr, &parameters, RTAUDIO_FLOAT32,
                                      static_cast<unsigned int>(std::lround(config.sampleRate)),
                                      &device->bufferFrames, &onAudio, device.get(), &options,
                                      &onError);
            device->buffers = std::max(options.numberOfBuffers, 1u);
            device->deviceRate = device->audio->getStreamSampleRate();
            if (device->deviceRate <= 0)
                device->deviceRate = config.sampleRate;
            device->captured.assign(static_cast<size_t>(config.channels), nullptr);
        } catch (const std::exception &error) {
            reason = QStringLiteral("%1: %2").arg(QLatin1String(system.name),
                                                  QString::fromLocal8Bit(error.what()));
            continue;
        }
        m_device = std::move(device);
        m_config = config;
        return true;
    }
    if (whyNot)
        *whyNot = reason;
    return false;
}

bool RtAudioStream::start(QString *whyNot)
{
    const std::lock_guard lock(m_control);
    if (!m_device) {
        if (whyNot)
            *whyNot = QStringLiteral("The stream is not open.");
        return false;
    }
    if (m_running)
        return true;
    QString refusal;
    bool threw = false;
    t_refusal = &refusal;
    try {
        m_device->enabled.store(true);
        if (!m_device->audio->isStreamRunning())
            m_device->audio->startStream();
    } catch (const std::exception &error) {
        refusal = QString::fromLocal8Bit(error.what());
        threw = true;
    }
    t_refusal = nullptr;
    // A start the audio system refused through the error callback returns normally.
    if (threw || !m_device->audio->isStreamRunning()) {
        m_device->enabled.store(false);
        if (whyNot)
            *whyNot =
                refusal.isEmpty() ? QStringLiteral("The audio stream did not start.") : refusal;
        return false;
    }
    m_running = true;
    return true;
}

void RtAudioStream::stop()
{
    const std::lock_guard lock(m_control);
    if (!m_device)
        return;
    m_device->enabled.store(false);
    try {
        if (m_device->audio->isStreamRunning())
            m_device->audio->abortStream();
    } catch (const std::exception &error) {
        qCDebug(lcPlatform) << "Audio output:" << error.what();
    }
    while (m_device->busy.load() > 0)
        std::this_thread::yield();
    m_running = false;
}

void RtAudioStream::close()
{
    const std::lock_guard lock(m_control);
    closeLocked();
}

void RtAudioStream::closeLocked()
{
    if (!m_device)
        return;
    m_device->enabled.store(false);
    m_running = false;
    // With its server gone, PulseAudio's blocking read can hold the stream for ever, and RtAudio's
    // abort waits on it. The device closes on a thread of its own, joined once it has closed; one
    // that does not close in time is left to that thread instead of freezing the caller.
    const std::shared_ptr<Device> device(m_device.release());
    auto closed = std::make_shared<std::promise<QStringList>>();
    std::future<QStringList> done = closed->get_future();
    // Touches only the device and the promise it shares: it may outlive this stream.
    std::thread closer([device, closed] {
        QStringList errors;
        try {
            if (device->audio->isStreamRunning())
                device->audio->abortStream();
        } catch (const std::exception &error) {
            errors.append(QString::fromLocal8Bit(error.what()));
        }
        try {
            if (device->audio->isStreamOpen())
                device->audio->closeStream();
        } catch (const std::exception &error) {
            errors.append(QString::fromLocal8Bit(error.what()));
        }
        while (device->busy.load() > 0)
            std::this_thread::yield();
        closed->set_value(errors);
    });
    if (done.wait_for(kCloseWait) == std::future_status::timeout) {
        qCWarning(lcPlatform) << "Audio device" << device->systemName
                              << "did not close; it is left to close on its own";
        // A driver call that never returns cannot be joined.
        closer.detach();
        return;
    }
    closer.join();
    for (const QString &error : done.get())
        qCDebug(lcPlatform) << "Audio output:" << error;
}

bool RtAudioStream::isOpen() const
{
    const std::lock_guard lock(m_control);
    return m_device != nullptr;
}

bool RtAudioStream::isRunning() const
{
    const std::lock_guard lock(m_control);
    return m_device && m_running && !m_device->failed.load() && m_device->audio->isStreamRunning();
}

AudioStreamConfig RtAudioStream::config() const
{
    const std::lock_guard lock(m_control);
    return m_config;
}

double RtAudioStream::deviceSampleRate() const
{
    const std::lock_guard lock(m_control);
    return m_device ? m_device->deviceRate : 0.0;
}

qint64 RtAudioStream::latencyFrames() const
{
    const std::lock_guard lock(m_control);
    if (!m_device)
        return 0;
    long latency = 0;
    try {
        latency = m_device->audio->getStreamLatency();
    } catch (const std::exception &) {
        latency = 0;
    }
    // The PulseAudio backend reports 0: count the buffering asked for.
    if (latency <= 0)
        latency = static_cast<long>(m_device->bufferFrames * m_device->buffers);
    const double deviceFrames = static_cast<double>(latency) + m_device->bufferFrames;
    return static_cast<qint64>(
        std::lround(deviceFrames * m_config.sampleRate / m_device->deviceRate));
}

qint64 RtAudioStream::bufferFrames() const
{
    const std::lock_guard lock(m_control);
    return m_device ? static_cast<qint64>(m_device->bufferFrames) : 0;
}

QString RtAudioStream::systemName() const
{
    const std::lock_guard lock(m_control);
    return m_device ? QString::fromLatin1(m_device->systemName) : QString();
}

bool RtAudioStream::checkForLoss()
{
    std::unique_lock lock(m_control, std::try_to_lock);
    if (!lock.owns_lock() || !m_device)
        return false;
    const bool gone = m_device->failed.load() || !m_device->audio->isStreamOpen() ||
                      (m_running && !m_device->audio->isStreamRunning());
    if (!gone)
        return false;
    qCInfo(lcPlatform) << "Audio output lost:" << m_device->systemName;
    closeLocked();
    lock.unlock();
    Q_EMIT lost();
    AudioConfigurationEvents::shared().post();
    return true;
}

std::vector<AudioDeviceEntry> listAudioDevices()
{
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    for (const RtAudio::Api api : {RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA}) {
        if (std::find(compiled.cbegin(), compiled.cend(), api) == compiled.cend())
            continue;
        std::vector<AudioDeviceEntry> entries;
        try {
            const auto probing = pulseProbeLock(api);
            RtAudio audio(api);
            audio.showWarnings(false);
            const unsigned int count = audio.getDeviceCount();
            for (unsigned int i = 0; i < count; ++i) {
                const RtAudio::DeviceInfo info = audio.getDeviceInfo(i);
                if (!info.probed)
                    continue;
                entries.push_back({QString::fromStdString(info.name),
                                   static_cast<int>(info.inputChannels),
                                   static_cast<int>(info.outputChannels), info.isDefaultOutput});
            }
        } catch (const std::exception &error) {
            qCDebug(lcPlatform) << "Audio devices:" << error.what();
            entries.clear();
        }
        if (!entries.empty())
            return entries;
    }
    return {};
}

AudioStreamFactory defaultAudioStreamFactory()
{
    // Device changes are watched once streams are made on the GUI thread.
    if (auto *app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        SoundDeviceWatcher::startShared();
    return [] { return std::unique_ptr<AudioStream>(std::make_unique<RtAudioStream>()); };
}

} // namespace quillo
