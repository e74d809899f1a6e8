/*
 * Carries sound from a capture stream through a shared ring and a rate converter to an output
 * stream, and keeps that path alive while it is wanted. A start lists the devices, checks them,
 * opens both streams and begins a tick that passes the drift control's rate to the output and may
 * enlarge the buffers. Stream losses, configuration events and polls meet in one delayed restart,
 * which begins again from a full teardown. What was learned about buffer steps and the ring target
 * outlives such restarts and is cleared by a start from the unwanted state.
 */
#include "remote/M8AudioMonitor.h"

#include "platform/SampleRateConverter.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace quillo {

namespace {

Q_LOGGING_CATEGORY(lcRemoteAudio, "quillo.remote.audio")

constexpr auto tickInterval = std::chrono::milliseconds(100);
constexpr auto restartDelay = std::chrono::milliseconds(100);
constexpr auto pollInterval = std::chrono::seconds(1);

// What a poll compares: the devices' names and the default output.
std::pair<QStringList, QString> deviceListing(const std::vector<M8AudioDevice> &devices,
                                              const QString &output)
{
    QStringList names;
    for (const M8AudioDevice &device : devices)
        names.append(device.name);
    return {names, output};
}
const QString couldNotStart = QStringLiteral("M8 AUDIO COULD NOT START");

} // namespace

// The output thread's side: the ring read through the variable-rate stage, then the volume.
// Made before the output starts; the render allocates nothing.
struct M8AudioMonitor::Playback {
    static constexpr int chunk = 64; // the smallest I/O block: the stage reads ahead by one
    // Larger requests are rendered in pieces of this size, for which the converted buffer has
    // room.
    static constexpr int maxBlock = 4096;
    // Frames over which the volume glides to a new value.
    static constexpr float glideFrames = 2048.0f;

    // The converter's callback holds this, so the object must stay at one address. The sample
    // buffers are built after the converter, so it must not pull before the constructor is done.
    explicit Playback(std::shared_ptr<M8AudioRing> source)
        : ring(std::move(source)),
          converter(2, [this](float **frames) { return pullRing(frames); }), left(chunk),
          right(chunk), interleaved(chunk * 2), converted(maxBlock * 2)
    {}

    // Hands the converter one interleaved block from the ring's two separate channels. The block
    // is overwritten by the next pull.
    long pullRing(float **frames)
    {
        float *l = left.data();
        float *r = right.data();
        float *both = interleaved.data();
        ring->read(l, r, chunk);
        for (int i = 0; i < chunk; ++i) {
            both[2 * i] = l[i];
            both[2 * i + 1] = r[i];
        }
        *frames = both;
        return chunk;
    }

    // Runs on the output's audio thread and fills each requested frame of the first two channels,
    // with silence where the converter has nothing.
    void render(float *const *channels, int channelCount, int frames) noexcept
    {
        if (channelCount < 1)
            return;
        const float target = volume.load(std::memory_order_relaxed);
        // The converter takes the inverse of the playback rate: a rate of 1.25 becomes a ratio of
        // 0.8.
        const double ratio = 1.0 / rate.load(std::memory_order_relaxed);
        float *outLeft = channels[0];
        float *outRight = channelCount > 1 ? channels[1] : nullptr;
        float *in = converted.data();
        int done = 0;
        while (done < frames) {
            // A request of 10000 frames is served as 4096, 4096 and 1808.
            const int n = std::min(frames - done, maxBlock);
            qint64 got = 0;
            // The function is noexcept, so an exception that left it would end the process; a
            // failed read becomes a silent piece instead.
            try {
                got = converter.read(in, n, ratio);
            } catch (const std::exception &) {
                got = 0;
            }
            for (int i = 0; i < n; ++i) {
                // The gain moves by 1/2048 a frame and stops exactly at the target, so going from
                // 1.0 to 0.5 takes 1024 frames. It also moves during silence.
                if (gain != target) {
                    const float glide = 1.0f / glideFrames;
                    gain = gain < target ? std::min(target, gain + glide)
                                         : std::max(target, gain - glide);
                }
                const bool have = i < got;
                const float l = have ? in[2 * i] * gain : 0.0f;
                const float r = have ? in[2 * i + 1] * gain : 0.0f;
                outLeft[done + i] = l;
                if (outRight)
                    outRight[done + i] = r;
            }
            done += n;
        }
    }

    std::shared_ptr<M8AudioRing> ring;
    SampleRateConverter converter;
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> interleaved;
    std::vector<float> converted;
    // The GUI thread writes rate and volume while the audio thread reads them, hence the atomics.
    std::atomic<double> rate{1.0};
    std::atomic<float> volume{1.0f};
    // Not atomic: it is set before the streams open and belongs to the render from then on.
    float gain = 1.0f;
};

M8AudioMonitor::M8AudioMonitor(QObject *parent) : M8AudioMonitor(Operations{}, parent)
{}

M8AudioMonitor::M8AudioMonitor(Operations operations, QObject *parent)
    : QObject(parent), m_ops(std::move(operations)),
      m_clock(m_ops.clock ? m_ops.clock : &Clock::steady()),
      m_ring(std::make_shared<M8AudioRing>(ringCapacity))
{}

M8AudioMonitor::~M8AudioMonitor()
{
    // The callbacks are dropped first so that the teardown cannot call into an owner that may be
    // going away. Clearing the wanted flag makes tearDown remove the listeners too.
    onStatus = nullptr;
    onLatency = nullptr;
    m_wanted = false;
    m_clock->cancel(m_restartCall);
    tearDown();
}

float M8AudioMonitor::clampedVolume(double volume)
{
    // Checked before the clamp, which would let NaN through and turn infinity into 1.
    if (!std::isfinite(volume))
        return 0.0f;
    return static_cast<float>(std::clamp(volume, 0.0, 1.0));
}

void M8AudioMonitor::setVolume(double volume)
{
    // Kept here as well, since each live start copies it into a new Playback.
    m_volume = clampedVolume(volume);
    if (m_playback)
        m_playback->volume.store(m_volume);
}

double M8AudioMonitor::playbackRate() const
{
    return m_playback ? m_playback->rate.load() : m_control.drift.currentRate;
}

double M8AudioMonitor::uptime() const
{
    return std::chrono::duration<double>(m_clock->now().time_since_epoch()).count();
}

void M8AudioMonitor::setStatus(const M8AudioStatus &status)
{
    if (status == m_status)
        return;
    // Stored before the observers are told, so that status() already gives them the new value.
    m_status = status;
    if (onStatus)
        onStatus(status);
    Q_EMIT statusChanged(status);
}

// Sets the flag alone; nothing starts or stops until another call reads it.
void M8AudioMonitor::setWanted(bool wanted)
{
    m_wanted = wanted;
}

void M8AudioMonitor::start(const std::optional<QString> &serial)
{
    m_serial = serial;
    // A start while already wanted keeps the learned buffer steps and extra target; one from the
    // unwanted state begins afresh.
    if (!m_wanted) {
        m_control = M8AudioControl{};
        m_extraTarget = 0;
        m_earlierUnderruns = 0;
    }
    m_wanted = true;
    attemptStart();
}

void M8AudioMonitor::stop()
{
    // Cleared before tearDown, which keeps the listeners while the flag is set.
    m_wanted = false;
    m_clock->cancel(m_restartCall);
    m_restartCall = 0;
    m_restartForced = false;
    tearDown();
    setStatus({M8AudioStatus::Kind::off, {}});
}

void M8AudioMonitor::stopIO()
{
    // While wanted, the device watch and a pending restart survive this, so audio may start again
    // later.
    tearDown();
    if (!m_wanted) {
        m_clock->cancel(m_restartCall);
        m_restartCall = 0;
        m_restartForced = false;
        setStatus({M8AudioStatus::Kind::off, {}});
    }
}

// Tears down whatever runs, then tries once and leaves the outcome in the status. Every path past
// the wanted check ends with the listeners installed, so a failed attempt can be followed by
// another when the devices change.
void M8AudioMonitor::attemptStart()
{
    tearDown();
    m_running.reset();
    if (!m_wanted)
        return;
    std::vector<M8AudioDevice> devices;
    QString output;
    try {
        devices = m_ops.devices();
        output = m_ops.defaultOutput();
    } catch (const AudioSystemNotAnsweringError &error) {
        setStatus({M8AudioStatus::Kind::failed, QString::fromStdString(error.what())});
        installListeners();
        return;
    }
    // Polls compare with what this attempt saw: a change it acted on is no change, and the M8
    // coming back after it is one, even when no poll saw it gone.
    if (m_polled)
        m_polled = deviceListing(devices, output);
    const std::optional<M8AudioDevice> input = M8AudioDevice::findM8Input(devices, m_serial);
    if (!input) {
        setStatus({M8AudioStatus::Kind::deviceNotFound, {}});
    } else {
        // An output name that is missing from the list does not stop the start.
        const auto outputDevice =
            std::find_if(devices.cbegin(), devices.cend(),
                         [&](const M8AudioDevice &d) { return d.name == output; });
        if (outputDevice != devices.cend() && M8AudioDevice::isM8Output(*outputDevice, devices)) {
            setStatus({M8AudioStatus::Kind::outputIsM8, {}});
        } else {
            setStatus({M8AudioStatus::Kind::starting, {}});
            // Counts attempts, including those that fail.
            ++m_ioStarts;
            m_refusal.clear();
            // An operation that fails may set its own status first; the general failure below
            // replaces only `starting`.
            const bool started = m_ops.startIO ? m_ops.startIO(*this, *input) : startLiveIO(*input);
            if (started) {
                setStatus({M8AudioStatus::Kind::playing, {}});
                m_running = IOPair{input->name, output};
            } else if (m_status.kind == M8AudioStatus::Kind::starting) {
                // An audio system that does not answer says so; other failures are alike.
                setStatus({M8AudioStatus::Kind::failed, notAnsweringOr(m_refusal, couldNotStart)});
            }
        }
    }
    installListeners();
}

// Opens both streams or leaves neither open. m_playback must be set beforehand, because the output
// callback calls through it without a check.
bool M8AudioMonitor::openStreams(const M8AudioDevice &device, int frames)
{
    const AudioStreamConfig config{M8AudioRing::kSampleRate, 2, frames};
    QString whyNot;
    // The audio callbacks own their shared pointers and do not touch the monitor, so the ring and
    // the playback last as long as a callback holds them.
    std::shared_ptr<M8AudioRing> ring = m_ring;
    if (!m_ops.streams)
        m_ops.streams = defaultAudioStreamFactory();
    m_input = m_ops.streams();
    if (!m_input->openCapture(
            device.name, config,
            [ring](const float *const *channels, int count, int n) {
                // A capture with one channel is written to both sides of the ring.
                ring->write(channels[0], channels[count > 1 ? 1 : 0], n);
            },
            &whyNot)) {
        qCInfo(lcRemoteAudio) << "REMOTE audio: capture did not open:" << whyNot;
        m_refusal = whyNot;
        closeStreams();
        return false;
    }
    std::shared_ptr<Playback> playback = m_playback;
    m_output = m_ops.streams();
    if (!m_output->open(
            config,
            [playback](float *const *channels, int count, int n) {
                playback->render(channels, count, n);
            },
            &whyNot)) {
        qCInfo(lcRemoteAudio) << "REMOTE audio: output did not open:" << whyNot;
        m_refusal = whyNot;
        closeStreams();
        return false;
    }
    // A stream that fails or goes away forces a restart.
    for (AudioStream *stream : {m_input.get(), m_output.get()})
        connect(stream, &AudioStream::lost, this, [this] { scheduleRestart(true); });
    // Read after both opens, because the figures come from the streams as opened, not from the
    // requested config.
    m_timings = M8AudioDevice::readTimings(*m_input, *m_output);
    return true;
}

void M8AudioMonitor::closeStreams()
{
    if (m_input) {
        // Disconnected before the close, so that a loss signalled while closing does not ask for a
        // restart.
        m_input->disconnect(this);
        m_input->close();
    }
    if (m_output) {
        m_output->disconnect(this);
        m_output->close();
    }
    m_input.reset();
    m_output.reset();
}

// Starts the path in a fixed order: playback, streams, ring target, then output before capture. A
// failure undoes what was set up and returns false, leaving the status to the caller.
bool M8AudioMonitor::startLiveIO(const M8AudioDevice &device)
{
    const int preferred = m_control.steps.frames();
    const int frames = M8AudioDevice::chooseBufferFrames(
        preferred, M8AudioDevice::bufferFrameRange(device), M8AudioDevice::BufferRange{});
    try {
        m_playback = std::make_shared<Playback>(m_ring);
    } catch (const std::exception &error) {
        qCInfo(lcRemoteAudio) << "REMOTE audio:" << error.what();
        return false;
    }
    m_playback->volume.store(m_volume);
    // The gain starts at the volume itself, otherwise a quiet setting would begin loud and glide
    // down.
    m_playback->gain = m_volume;
    if (!openStreams(device, frames)) {
        m_playback.reset();
        return false;
    }

    // The ring's underrun count starts again with the reset, so the finished run is added first: 3
    // earlier and 2 now make 5.
    m_earlierUnderruns += m_ringUnderruns;
    m_ringUnderruns = 0;
    m_ring->reset(M8AudioTiming::ringBaseTarget(m_timings->input, m_timings->output) +
                      m_extraTarget,
                  m_timings->input.bufferFrames);
    // The drift control starts anew with the refilled ring, while the steps keep all but their
    // seen count.
    m_control.drift = M8DriftControl{};
    m_control.highTicks = 0;
    m_control.steps.seen = 0;

    // The output plays silence from the unprimed ring before capture begins.
    QString whyNot;
    if (!m_output->start(&whyNot) || !m_input->start(&whyNot)) {
        qCInfo(lcRemoteAudio) << "REMOTE audio: did not start:" << whyNot;
        closeStreams();
        m_playback.reset();
        // Cleared so that a later tearDown does not take this failed start for a run to learn
        // from.
        m_timings.reset();
        return false;
    }
    scheduleTick();
    qCInfo(lcRemoteAudio).noquote()
        << QStringLiteral("REMOTE audio: buffers %1/%2 frames, ring target %3, output %4 Hz")
               .arg(m_timings->input.bufferFrames)
               .arg(m_timings->output.bufferFrames)
               .arg(m_ring->target())
               .arg(m_timings->output.sampleRate, 0, 'f', 6);
    return true;
}

// May be called when nothing runs; each part is then skipped or has no effect.
void M8AudioMonitor::tearDown()
{
    m_clock->cancel(m_tickCall);
    m_tickCall = 0;
    // Keeps how far the ring target rose above its base: a base of 300 raised to 450 gives 150,
    // which the next live start adds to its own base. The figure does not shrink here, and it
    // needs the timings that are reset next.
    if (m_timings)
        m_extraTarget = std::max(
            m_extraTarget,
            m_ring->target() - M8AudioTiming::ringBaseTarget(m_timings->input, m_timings->output));
    m_timings.reset();
    if (m_latencyMS) {
        m_latencyMS.reset();
        if (onLatency)
            onLatency(std::nullopt);
    }
    closeStreams();
    m_playback.reset();
    // While wanted the listeners stay, since they are what notices the M8 coming back.
    if (!m_wanted)
        removeListeners();
}

void M8AudioMonitor::installListeners()
{
    if (m_listening)
        return;
    m_listening = true;
    m_soundEvents = connect(&AudioConfigurationEvents::shared(),
                            &AudioConfigurationEvents::configurationChanged, this,
                            [this] { scheduleRestart(false); });
    // Without an earlier listing the first poll finds no change and serves as the baseline.
    m_polled.reset();
    if (m_ops.pollDevices)
        schedulePoll();
}

void M8AudioMonitor::removeListeners()
{
    if (!m_listening)
        return;
    m_listening = false;
    disconnect(m_soundEvents);
    // A listing may still be under way on a worker; the new number makes its answer void.
    // Otherwise a quick stop and start would leave two poll chains running.
    ++m_pollGeneration;
    m_clock->cancel(m_pollCall);
    m_pollCall = 0;
}

// Each poll is scheduled after the previous answer has been handled, so a slow listing delays the
// next one and they do not pile up.
void M8AudioMonitor::schedulePoll()
{
    m_pollCall = m_clock->callAfter(pollInterval, this, [this] {
        m_pollCall = 0;
        if (!m_listening)
            return;
        // The worker only lists; the answer is judged back on this thread.
        using Listing = std::optional<std::pair<QStringList, QString>>;
        // The worker gets copies of the two operations and does not touch the monitor's members.
        m_workers.run(
            [devices = m_ops.devices,
             defaultOutput = m_ops.defaultOutput](std::stop_token) -> Listing {
                try {
                    return deviceListing(devices(), defaultOutput());
                } catch (const AudioSystemNotAnsweringError &) {
                    return std::nullopt;
                }
            },
            [this, generation = m_pollGeneration](const Listing &seen) {
                if (generation != m_pollGeneration)
                    return;
                // An unanswered listing tells no change, but brings the words up to date.
                if (seen) {
                    judgePoll(seen->first, seen->second);
                } else if (m_listening) {
                    if (startUnanswered())
                        setStatus({M8AudioStatus::Kind::failed, audioSystemNotAnswering()});
                    schedulePoll();
                }
            });
    });
}

void M8AudioMonitor::judgePoll(const QStringList &names, const QString &output)
{
    if (!m_listening)
        return;
    auto seen = std::make_pair(names, output);
    // A start the audio system did not answer is tried again once it answers.
    if ((m_polled && *m_polled != seen) || startUnanswered())
        scheduleRestart(false);
    m_polled = std::move(seen);
    schedulePoll();
}

// Told by the failure text, so a start that failed for another reason waits for a real device
// change.
bool M8AudioMonitor::startUnanswered() const
{
    return m_status.kind == M8AudioStatus::Kind::failed &&
           isAudioSystemNotAnswering(m_status.failureText);
}

void M8AudioMonitor::scheduleRestart(bool force)
{
    if (!m_wanted)
        return;
    // Requests within the delay merge into one, and a forced one makes it forced: a plain request
    // at 0 ms and a forced one at 60 ms give one forced restart at 100 ms.
    m_restartForced = m_restartForced || force;
    if (m_restartCall != 0)
        return;
    // The restart goes on with the action that asked for it (a loss, buffers that did not grow).
    m_restartAction = AudioAction::current();
    m_restartCall = m_clock->callAfter(restartDelay, this, [this] {
        // Cleared before the restart runs, so that a stream lost during it can ask for another.
        m_restartCall = 0;
        const AudioAction::Scope restarting(std::exchange(m_restartAction, {}));
        performRestart();
    });
}

void M8AudioMonitor::performRestart()
{
    const bool forced = m_restartForced;
    m_restartForced = false;
    if (!m_wanted)
        return;
    // A forced restart skips the comparison below, because a lost stream needs reopening even when
    // the devices are the same.
    if (forced || !m_running) {
        attemptStart();
        return;
    }
    try {
        const std::optional<M8AudioDevice> input =
            M8AudioDevice::findM8Input(m_ops.devices(), m_serial);
        // With the same input and output the running audio is left uninterrupted.
        if (input && input->name == m_running->input && m_ops.defaultOutput() == m_running->output)
            return;
    } catch (const AudioSystemNotAnsweringError &) {
        // The start lists again and says so.
    }
    attemptStart();
}

void M8AudioMonitor::scheduleTick()
{
    m_tickCall = m_clock->callAfter(tickInterval, this, [this] {
        m_tickCall = 0;
        driftTick();
        // Observers called from driftTick may have started the audio again, which schedules its
        // own tick; the check keeps it to one chain.
        if (m_playback && m_tickCall == 0)
            scheduleTick();
    });
}

void M8AudioMonitor::driftTick()
{
    if (!m_playback)
        return;
    const M8AudioControl::Tick tick = m_control.tick(*m_ring, uptime());
    m_playback->rate.store(tick.rate);
    // The ring's count is cumulative, so a rise since the last tick marks new underruns.
    if (const int underruns = m_ring->underruns(); underruns > m_ringUnderruns) {
        m_ringUnderruns = underruns;
        qCInfo(lcRemoteAudio).noquote()
            << QStringLiteral("REMOTE audio: underrun %1, ring target now %2")
                   .arg(m_earlierUnderruns + underruns)
                   .arg(m_ring->target());
    }
    // Growing comes before the latency update, so that the reported value uses the new streams'
    // figures.
    if (tick.bufferFrames)
        growBuffers(*tick.bufferFrames);
    updateLatency();
}

// Replaces the streams under the same Playback, so the converter and the gain go on where they
// were.
void M8AudioMonitor::growBuffers(int frames)
{
    if (!m_input || !m_output || !m_running)
        return;
    const int size = M8AudioDevice::chooseBufferFrames(frames, M8AudioDevice::BufferRange{},
                                                       M8AudioDevice::BufferRange{});
    // The streams reopen with the larger block; the ring keeps its frames.
    closeStreams();
    M8AudioDevice device;
    // The name is the one field openStreams reads.
    device.name = m_running->input;
    QString whyNot;
    if (!openStreams(device, size) || !m_output->start(&whyNot) || !m_input->start(&whyNot)) {
        qCInfo(lcRemoteAudio) << "REMOTE audio: buffers did not grow:" << whyNot;
        // Forced, because the devices are unchanged and a plain restart would do nothing.
        scheduleRestart(true);
        return;
    }
    m_ring->raiseTarget(M8AudioTiming::ringBaseTarget(m_timings->input, m_timings->output),
                        m_timings->input.bufferFrames);
    qCInfo(lcRemoteAudio).noquote()
        << QStringLiteral("REMOTE audio: buffers up to %1/%2 frames, ring target %3")
               .arg(m_timings->input.bufferFrames)
               .arg(m_timings->output.bufferFrames)
               .arg(m_ring->target());
}

void M8AudioMonitor::updateLatency()
{
    if (!m_timings) {
        if (m_latencyMS) {
            m_latencyMS.reset();
            if (onLatency)
                onLatency(std::nullopt);
        }
        return;
    }
    // Until the drift control has a smoothed fill, the ring's target stands in for it.
    const double fill = m_control.drift.smoothedFill.value_or(double(m_ring->target()));
    const double value = M8AudioTiming::totalLatencyMS(fill, m_timings->input, m_timings->output);
    // Compared with the last reported value, so slow changes add up: after 20.0 ms, 20.3 is held
    // back and 20.6 is reported.
    if (m_latencyMS && std::abs(value - *m_latencyMS) < 0.5)
        return;
    m_latencyMS = value;
    if (onLatency)
        onLatency(value);
}

} // namespace quillo
