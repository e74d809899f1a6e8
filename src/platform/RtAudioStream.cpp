#include "platform/RtAudioStream.h"

#include "platform/Log.h"
#include "platform/SampleRateConverter.h"
#include "platform/SoundDeviceWatcher.h"
#include "platform/SoundLibraryLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <RtAudio.h>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

namespace quillo {

// Set once a call in the action was given up on.
struct AudioAction::Mark {
    bool gaveUp = false;
};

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

std::atomic<std::chrono::milliseconds::rep> answerLimit{2000};
std::atomic<std::chrono::milliseconds::rep> stallLimit{2000};
std::atomic<std::chrono::milliseconds::rep> stuckForGoodAfter{30000};

std::atomic<int> leftBehind{0};
std::atomic<int> givenUp{0};
std::atomic<int> onGuiThreadCalls{0};

// When each call still left behind that the audio system did not answer was given up on, and
// when the audio system last answered an ask made after calls counted as stuck for good; never
// freed, as those calls may end at exit.
struct StuckCalls {
    std::mutex mutex;
    std::multiset<std::chrono::steady_clock::time_point> since;
    std::chrono::steady_clock::time_point answeredAt;
    bool asking = false;
};
StuckCalls &stuckCalls()
{
    static auto *calls = new StuckCalls;
    return *calls;
}
using StuckEntry = std::optional<std::multiset<std::chrono::steady_clock::time_point>::iterator>;

void askAgainInBackground();

// The probe hook; never freed, as threads left behind may still read it at exit.
struct ProbeHook {
    std::mutex mutex;
    std::shared_ptr<const std::function<void()>> hook;
};
ProbeHook &probeHook()
{
    static auto *hook = new ProbeHook;
    return *hook;
}

// A probe that waited past the limit for the one before it.
struct NotAnswering : std::runtime_error {
    NotAnswering() : std::runtime_error("not answering") {}
};

// A call on its thread: whether its caller gave up on it, and when.
struct CallState {
    std::atomic<bool> abandoned{false};
    std::atomic<std::chrono::steady_clock::rep> givenUpAt{0};
};
thread_local const CallState *t_call = nullptr;

// RtAudio's PulseAudio backend keeps its device probe's main loop in one variable for the whole
// process: two probes at once quit each other's loop, and one of them then waits for ever. Every
// use of that backend that may probe (making it, listing, opening a stream) holds the probe, one
// thread at a time. A probe can also hang alone when its server ends under it: the probe stays
// held until it returns, and later ones give up on it after the limit.
class PulseProbe
{
public:
    static PulseProbe &shared()
    {
        // Never freed: threads left behind may still let it go at exit.
        static auto *probe = new PulseProbe;
        return *probe;
    }
    // False when the probe stays held for the limit, or until the caller gave up.
    bool take(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        const auto abandoned = [] { return t_call && t_call->abandoned.load(); };
        m_free.wait_for(lock, limit, [&] { return !m_holder || abandoned(); });
        if (m_holder)
            return false;
        m_holder = std::this_thread::get_id();
        m_holderCall = t_call;
        return true;
    }
    // Whether a call given up on at least `since` ago holds the probe: a probe now would wait
    // for it.
    bool heldByCallGivenUp(std::chrono::milliseconds since = {})
    {
        const std::lock_guard lock(m_mutex);
        if (!m_holder || !m_holderCall || !m_holderCall->abandoned.load())
            return false;
        const std::chrono::steady_clock::duration held =
            std::chrono::steady_clock::now().time_since_epoch() -
            std::chrono::steady_clock::duration(m_holderCall->givenUpAt.load());
        return held >= since;
    }
    // Lets the probe go if `holder` has it.
    void letGo(std::thread::id holder)
    {
        const std::lock_guard lock(m_mutex);
        if (m_holder == holder)
            m_holder.reset();
        m_free.notify_all();
    }
    void wake()
    {
        const std::lock_guard lock(m_mutex);
        m_free.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::optional<std::thread::id> m_holder;
    // The holder's state; it outlives the hold, which ends before the holder's thread does.
    const CallState *m_holderCall = nullptr;
};

// Holds the probe for its life (nothing for the other audio systems).
class ProbeHold
{
public:
    ProbeHold() = default;
    explicit ProbeHold(bool held) : m_held(held) {}
    ProbeHold(ProbeHold &&other) noexcept : m_held(std::exchange(other.m_held, false)) {}
    ProbeHold &operator=(ProbeHold &&) = delete;
    ProbeHold(const ProbeHold &) = delete;
    ProbeHold &operator=(const ProbeHold &) = delete;
    ~ProbeHold()
    {
        if (m_held)
            PulseProbe::shared().letGo(std::this_thread::get_id());
    }

private:
    bool m_held = false;
};

// Takes the probe for PulseAudio; throws NotAnswering when it stays held past the limit.
ProbeHold pulseProbeLock(RtAudio::Api api)
{
    if (api != RtAudio::LINUX_PULSE)
        return {};
    if (!PulseProbe::shared().take(audioAnswerLimit()))
        throw NotAnswering();
    ProbeHold hold(true);
    std::shared_ptr<const std::function<void()>> hook;
    {
        const std::lock_guard guard(probeHook().mutex);
        hook = probeHook().hook;
    }
    if (hook)
        (*hook)();
    return hold;
}

// Whether a call the audio system did not answer still runs and the audio system has not answered
// since: given up on less than the stuck-for-good time ago, or earlier and not answered by an ask
// since. Past that time the audio system is asked again in the background, one ask at a time.
bool unansweredCallStuck()
{
    StuckCalls &calls = stuckCalls();
    std::unique_lock lock(calls.mutex);
    const auto unanswered = calls.since.lower_bound(calls.answeredAt);
    if (unanswered == calls.since.end())
        return false;
    if (std::chrono::steady_clock::now() - *calls.since.rbegin() < audioStuckForGoodAfter())
        return true;
    if (!calls.asking) {
        calls.asking = true;
        lock.unlock();
        askAgainInBackground();
    }
    return true;
}

// Whether a call's work may be left out while the audio system is taken as stuck.
enum class Work { skippable, needed };

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The GUI thread's actions: the current event's (what it does before it is back in its event
// loop), made at its first use, and the one a scope entered. Off it each call is an action of
// its own.
thread_local std::shared_ptr<AudioAction::Mark> t_eventAction;
thread_local std::shared_ptr<AudioAction::Mark> t_enteredAction;

const std::shared_ptr<AudioAction::Mark> &eventAction()
{
    if (!t_eventAction) {
        t_eventAction = std::make_shared<AudioAction::Mark>();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { t_eventAction.reset(); }, Qt::QueuedConnection);
    }
    return t_eventAction;
}

bool actionGaveUp()
{
    return (t_eventAction && t_eventAction->gaveUp) || (t_enteredAction && t_enteredAction->gaveUp);
}

void noteGivenUpInAction()
{
    if (!onGuiThread())
        return;
    eventAction()->gaveUp = true;
    if (t_enteredAction)
        t_enteredAction->gaveUp = true;
}

// A call given up on goes on its thread: counted until it returns, and, where the audio system
// did not answer it, as a call stuck since now.
StuckEntry noteLeftBehind(bool unanswered)
{
    StuckCalls &calls = stuckCalls();
    const std::lock_guard lock(calls.mutex);
    ++leftBehind;
    if (!unanswered)
        return std::nullopt;
    return calls.since.insert(std::chrono::steady_clock::now());
}

// A call given up on returned; the last one tells that the audio system answers again.
void noteReturned(StuckEntry entry)
{
    StuckCalls &calls = stuckCalls();
    bool last = false;
    {
        const std::lock_guard lock(calls.mutex);
        if (entry)
            calls.since.erase(*entry);
        last = --leftBehind == 0;
    }
    if (last)
        AudioConfigurationEvents::shared().postAnsweringAgain();
}

// Runs `work` on a thread of its own and waits for it up to the answer limit. Past it the thread
// is left to finish on its own and hands what it made to `orphaned` instead; it touches only what
// the two functions hold. No call waits the limit again behind one given up on: after one in the
// same action, while one given up on holds the probe, or while one the audio system did not
// answer runs and is not yet stuck for good, skippable work (opening, listing) fails at once;
// after one in the same action, or while any still runs, needed work (freeing a device) is left
// to its thread at once.
template <class Result>
std::optional<Result> answerWithinLimit(std::function<Result()> work,
                                        std::function<void(Result &)> orphaned, Work kind)
{
    routeSoundLibraryMessages();
    if (onGuiThread())
        ++onGuiThreadCalls;
    const bool inActionGivenUp = actionGaveUp();
    if (kind == Work::skippable &&
        (inActionGivenUp || PulseProbe::shared().heldByCallGivenUp() || unansweredCallStuck()))
        return std::nullopt;
    const bool stuck = kind == Work::needed && (inActionGivenUp || leftBehind.load() > 0);
    struct Handoff {
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<Result> result;
        CallState call;
        StuckEntry stuckEntry;
    };
    const auto handoff = std::make_shared<Handoff>();
    std::thread worker([handoff, work = std::move(work), orphaned = std::move(orphaned)] {
        pthread_setname_np(pthread_self(), "quillo.audiocall");
        t_call = &handoff->call;
        Result result = work();
        std::unique_lock lock(handoff->mutex);
        if (handoff->call.abandoned.load()) {
            lock.unlock();
            orphaned(result);
            noteReturned(handoff->stuckEntry);
            return;
        }
        handoff->result = std::move(result);
        handoff->answered.notify_all();
    });
    worker.detach();
    std::unique_lock lock(handoff->mutex);
    const auto limit = stuck ? std::chrono::milliseconds(0) : audioAnswerLimit();
    if (!handoff->answered.wait_for(lock, limit, [&] { return handoff->result.has_value(); })) {
        // A call left at once only because one of another action still runs tells nothing of
        // the audio system: it marks no action and keeps no later call from asking.
        const bool unanswered = !stuck || inActionGivenUp;
        handoff->stuckEntry = noteLeftBehind(unanswered);
        handoff->call.givenUpAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
        handoff->call.abandoned.store(true);
        if (!stuck)
            ++givenUp;
        lock.unlock();
        if (unanswered)
            noteGivenUpInAction();
        // Wakes the thread if it waits for the probe: it need not wait any more.
        PulseProbe::shared().wake();
        return std::nullopt;
    }
    return std::move(handoff->result);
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
    std::atomic<std::uint64_t> renders{0}; // output callbacks so far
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

// Stops and closes the device; the errors the audio system reported. PulseAudio's blocking write
// can hold the stream for good with its server gone, and RtAudio's abort waits on it.
QStringList closeDevice(RtAudioStream::Device &device)
{
    device.enabled.store(false);
    QStringList errors;
    try {
        if (device.audio->isStreamRunning())
            device.audio->abortStream();
    } catch (const std::exception &error) {
        errors.append(QString::fromLocal8Bit(error.what()));
    }
    try {
        if (device.audio->isStreamOpen())
            device.audio->closeStream();
    } catch (const std::exception &error) {
        errors.append(QString::fromLocal8Bit(error.what()));
    }
    while (device.busy.load() > 0)
        std::this_thread::yield();
    return errors;
}

// A device made by an open, or why there is none.
struct Opened {
    std::shared_ptr<RtAudioStream::Device> device;
    QString reason;
};

// Closes a device whose open was given up on, on the thread that made it.
void dropOpened(Opened &opened)
{
    if (opened.device)
        closeDevice(*opened.device);
    opened.device.reset();
}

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
    device.renders.fetch_add(1, std::memory_order_relaxed);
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

// Opens an output stream on the first audio system that has a device.
Opened openOutput(const AudioStreamConfig &config, const AudioRenderCallback &render)
{
    QString reason = QStringLiteral("No audio output is available.");
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    for (const SystemChoice &system : systems) {
        if (std::find(compiled.cbegin(), compiled.cend(), system.api) == compiled.cend())
            continue;
        auto device = std::make_shared<RtAudioStream::Device>();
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
        } catch (const NotAnswering &) {
            return {nullptr, audioSystemNotAnswering()};
        } catch (const std::exception &error) {
            reason = QStringLiteral("%1: %2").arg(QLatin1String(system.name),
                                                  QString::fromLocal8Bit(error.what()));
            continue;
        }
        return {std::move(device), {}};
    }
    return {nullptr, reason};
}

// Opens a capture stream on the device listed under `deviceName`.
Opened openInput(const QString &deviceName, const AudioStreamConfig &config,
                 const AudioCaptureCallback &capture)
{
    QString reason = QStringLiteral("No audio device is named \"%1\".").arg(deviceName);
    const QByteArray wantedName = deviceName.toUtf8();
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    for (const SystemChoice &system : systems) {
        if (system.api == RtAudio::UNIX_JACK ||
            std::find(compiled.cbegin(), compiled.cend(), system.api) == compiled.cend())
            continue;
        auto device = std::make_shared<RtAudioStream::Device>();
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
        } catch (const NotAnswering &) {
            return {nullptr, audioSystemNotAnswering()};
        } catch (const std::exception &error) {
            reason = QStringLiteral("%1: %2").arg(QLatin1String(system.name),
                                                  QString::fromLocal8Bit(error.what()));
            continue;
        }
        return {std::move(device), {}};
    }
    return {nullptr, reason};
}

// Takes the device an open made; false, with `whyNot` set, when there is none.
bool adopt(std::optional<Opened> opened, std::shared_ptr<RtAudioStream::Device> &into,
           QString *whyNot)
{
    if (!opened)
        qCWarning(lcPlatform) << "An audio open failed: the audio system is not answering";
    if (!opened || !opened->device) {
        if (whyNot)
            *whyNot = opened ? opened->reason : audioSystemNotAnswering();
        return false;
    }
    into = std::move(opened->device);
    return true;
}

// False, with `whyNot` set, for settings no stream can run at.
bool validSettings(const AudioStreamConfig &config, QString *whyNot)
{
    if (config.sampleRate > 0 && config.channels >= 1 && config.blockFrames >= 1)
        return true;
    if (whyNot)
        *whyNot = QStringLiteral("The audio stream settings are not valid.");
    return false;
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
    if (!validSettings(config, whyNot))
        return false;
    if (!adopt(answerWithinLimit<Opened>(
                   [config, render = std::move(render)] { return openOutput(config, render); },
                   dropOpened, Work::skippable),
               m_device, whyNot))
        return false;
    m_config = config;
    return true;
}

bool RtAudioStream::openCapture(const QString &deviceName, const AudioStreamConfig &config,
                                AudioCaptureCallback capture, QString *whyNot)
{
    const std::lock_guard lock(m_control);
    closeLocked();
    if (!validSettings(config, whyNot))
        return false;
    if (!adopt(answerWithinLimit<Opened>(
                   [deviceName, config, capture = std::move(capture)] {
                       return openInput(deviceName, config, capture);
                   },
                   dropOpened, Work::skippable),
               m_device, whyNot))
        return false;
    m_config = config;
    return true;
}

bool RtAudioStream::start(QString *whyNot)
{
    if (onGuiThread())
        ++onGuiThreadCalls;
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
    m_rendersSeen = m_device->renders.load();
    m_rendersSeenAt = std::chrono::steady_clock::now();
    return true;
}

void RtAudioStream::stop()
{
    const std::lock_guard lock(m_control);
    if (!m_device)
        return;
    const std::shared_ptr<Device> device = m_device;
    device->enabled.store(false);
    m_running = false;
    const std::optional<QString> stopped = answerWithinLimit<QString>(
        [device] {
            try {
                if (device->audio->isStreamRunning())
                    device->audio->abortStream();
            } catch (const std::exception &error) {
                return QString::fromLocal8Bit(error.what());
            }
            return QString();
        },
        // A stop given up on leaves the device to that thread, which closes it.
        [device](QString &) { closeDevice(*device); }, Work::needed);
    if (!stopped) {
        qCWarning(lcPlatform) << "Audio device" << device->systemName
                              << "did not stop; it is left to close on its own";
        m_device.reset();
    } else if (!stopped->isEmpty()) {
        qCDebug(lcPlatform) << "Audio output:" << *stopped;
    }
    while (device->busy.load() > 0)
        std::this_thread::yield();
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
    m_running = false;
    const std::shared_ptr<Device> device = std::move(m_device);
    device->enabled.store(false);
    const std::optional<QStringList> errors = answerWithinLimit<QStringList>(
        [device] { return closeDevice(*device); }, [](QStringList &) {}, Work::needed);
    if (!errors) {
        qCWarning(lcPlatform) << "Audio device" << device->systemName
                              << "did not close; it is left to close on its own";
        return;
    }
    for (const QString &error : *errors)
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
    const char *cause = nullptr;
    if (m_device->failed.load())
        cause = "the audio system reported an error";
    else if (!m_device->audio->isStreamOpen())
        cause = "the stream closed (cause unknown)";
    else if (m_running && !m_device->audio->isStreamRunning())
        cause = "the stream stopped (cause unknown)";
    const bool stalled = !cause && outputStalled();
    if (stalled)
        cause = "it took no audio for the stall limit (the server is not answering)";
    if (!cause)
        return false;
    qCInfo(lcPlatform).nospace() << "Audio output lost: " << m_device->systemName << ": " << cause;
    // A stream that takes no audio would not answer its close either.
    if (stalled)
        noteGivenUpInAction();
    closeLocked();
    lock.unlock();
    Q_EMIT lost();
    AudioConfigurationEvents::shared().post();
    return true;
}

bool RtAudioStream::outputStalled()
{
    if (!m_running || !m_device->render)
        return false;
    const std::uint64_t renders = m_device->renders.load();
    const auto now = std::chrono::steady_clock::now();
    if (renders != m_rendersSeen) {
        m_rendersSeen = renders;
        m_rendersSeenAt = now;
        return false;
    }
    return now - m_rendersSeenAt >= audioStallLimit();
}

namespace {

// The devices of the first audio system that lists any; throws NotAnswering.
std::vector<AudioDeviceEntry> probeDevices()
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
        } catch (const NotAnswering &) {
            throw;
        } catch (const std::exception &error) {
            qCDebug(lcPlatform) << "Audio devices:" << error.what();
            entries.clear();
        }
        if (!entries.empty())
            return entries;
    }
    return {};
}

// Asks the audio system for its devices on a thread of its own. Until it returns it counts as a
// call given up on (it holds the probe while the server does not answer); an answer forgives the
// calls stuck before it and tells that the audio system answers again.
void askAgainInBackground()
{
    StuckCalls &calls = stuckCalls();
    {
        const std::lock_guard lock(calls.mutex);
        ++leftBehind;
    }
    const auto asked = std::chrono::steady_clock::now();
    qCInfo(lcPlatform) << "A call to the audio system counts as stuck for good; asking it again";
    std::thread([asked] {
        pthread_setname_np(pthread_self(), "quillo.audioask");
        CallState call;
        call.givenUpAt.store(asked.time_since_epoch().count());
        call.abandoned.store(true);
        t_call = &call;
        bool answered = true;
        try {
            probeDevices();
        } catch (const NotAnswering &) {
            answered = false;
        }
        t_call = nullptr;
        StuckCalls &stuck = stuckCalls();
        bool others = false;
        {
            const std::lock_guard lock(stuck.mutex);
            stuck.asking = false;
            if (answered)
                stuck.answeredAt = std::max(stuck.answeredAt, asked);
            others = leftBehind.load() > 1;
        }
        if (answered)
            qCInfo(lcPlatform) << "The audio system answers again";
        // The last call left behind tells so itself.
        if (answered && others)
            AudioConfigurationEvents::shared().postAnsweringAgain();
        noteReturned(std::nullopt);
    }).detach();
}

} // namespace

std::vector<AudioDeviceEntry> listAudioDevices()
{
    using Listing = std::optional<std::vector<AudioDeviceEntry>>;
    const std::optional<Listing> listing = answerWithinLimit<Listing>(
        []() -> Listing {
            try {
                return probeDevices();
            } catch (const NotAnswering &) {
                return std::nullopt;
            }
        },
        [](Listing &) {}, Work::skippable);
    if (!listing || !*listing) {
        qCWarning(lcPlatform) << "Audio devices:" << audioSystemNotAnswering();
        throw AudioSystemNotAnsweringError();
    }
    return **listing;
}

AudioAction AudioAction::current()
{
    if (!onGuiThread())
        return {};
    return AudioAction(t_enteredAction ? t_enteredAction : eventAction());
}

AudioAction::Scope::Scope(const AudioAction &action)
    : m_previous(std::exchange(t_enteredAction, action.m_mark))
{}

AudioAction::Scope::~Scope()
{
    t_enteredAction = std::move(m_previous);
}

std::chrono::milliseconds audioAnswerLimit()
{
    return std::chrono::milliseconds(answerLimit.load());
}

void setAudioAnswerLimit(std::chrono::milliseconds limit)
{
    answerLimit.store(limit.count());
}

std::chrono::milliseconds audioStallLimit()
{
    return std::chrono::milliseconds(stallLimit.load());
}

void setAudioStallLimit(std::chrono::milliseconds limit)
{
    stallLimit.store(limit.count());
}

std::chrono::milliseconds audioStuckForGoodAfter()
{
    return std::chrono::milliseconds(stuckForGoodAfter.load());
}

void setAudioStuckForGoodAfter(std::chrono::milliseconds after)
{
    stuckForGoodAfter.store(after.count());
}

int audioCallsLeftBehind()
{
    return leftBehind.load();
}

bool audioProbeStuckForGood()
{
    return PulseProbe::shared().heldByCallGivenUp(audioStuckForGoodAfter());
}

int audioCallsGivenUp()
{
    return givenUp.load();
}

int audioCallsOnGuiThread()
{
    return onGuiThreadCalls.load();
}

void setAudioProbeHook(std::function<void()> hook)
{
    const std::lock_guard guard(probeHook().mutex);
    probeHook().hook =
        hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
}

AudioStreamFactory defaultAudioStreamFactory()
{
    // Device changes are watched once streams are made on the GUI thread.
    if (auto *app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        SoundDeviceWatcher::startShared();
    return [] { return std::unique_ptr<AudioStream>(std::make_unique<RtAudioStream>()); };
}

} // namespace quillo
