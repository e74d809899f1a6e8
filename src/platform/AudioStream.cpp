/*
 * Holds the parts of the audio layer that need no sound library: the wording for an audio system
 * that does not answer, a stream driven by its caller, and the posting of configuration events.
 * The pulled stream moves from open to running to closed, and runs its callback inside pull(),
 * pullInto() or push(). The events go through the application thread's queue, whichever thread
 * posts them.
 */
#include "platform/AudioStream.h"

#include "platform/RtAudioStream.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace quillo {

namespace {

// Both forms of the message start with this text, and isAudioSystemNotAnswering() recognises them
// by that prefix alone. Text added to the message must therefore go after it.
const QString notAnswering = QStringLiteral("The audio system is not answering");

} // namespace

QString audioSystemNotAnswering()
{
    if (audioProbeStuckForGood())
        return notAnswering + QStringLiteral("; restarting Quillo brings audio back");
    return notAnswering;
}

bool isAudioSystemNotAnswering(const QString &why)
{
    return why.startsWith(notAnswering);
}

QString notAnsweringOr(const QString &why, const QString &otherwise)
{
    return isAudioSystemNotAnswering(why) ? why : otherwise;
}

AudioSystemNotAnsweringError::AudioSystemNotAnsweringError()
    : std::runtime_error(audioSystemNotAnswering().toStdString())
{}

bool AudioStream::openCapture(const QString &, const AudioStreamConfig &, AudioCaptureCallback,
                              QString *whyNot)
{
    if (whyNot)
        *whyNot = QStringLiteral("This stream cannot capture.");
    return false;
}

bool PullAudioStream::beginOpen(QString *whyNot)
{
    // Closing first means that a refused open leaves the stream closed, not on its earlier
    // callback.
    close();
    if (m_failOpen.isEmpty())
        return true;
    if (whyNot)
        *whyNot = m_failOpen;
    // The failure is used up here, so the open after this one succeeds.
    m_failOpen.clear();
    return false;
}

bool PullAudioStream::open(const AudioStreamConfig &config, AudioRenderCallback render,
                           QString *whyNot)
{
    if (!beginOpen(whyNot))
        return false;
    m_config = config;
    m_render = std::move(render);
    m_open = true;
    return true;
}

bool PullAudioStream::openCapture(const QString &deviceName, const AudioStreamConfig &config,
                                  AudioCaptureCallback capture, QString *whyNot)
{
    if (!beginOpen(whyNot))
        return false;
    m_config = config;
    m_capture = std::move(capture);
    m_captureDevice = deviceName;
    m_open = true;
    return true;
}

bool PullAudioStream::start(QString *whyNot)
{
    if (!m_open) {
        if (whyNot)
            *whyNot = QStringLiteral("The stream is not open.");
        return false;
    }
    m_running = true;
    return true;
}

void PullAudioStream::stop()
{
    m_running = false;
}

void PullAudioStream::close()
{
    m_running = false;
    m_open = false;
    m_render = nullptr;
    m_capture = nullptr;
    m_captureDevice.clear();
}

std::vector<std::vector<float>> PullAudioStream::pull(qint64 frames)
{
    const int channels = std::max(m_config.channels, 1);
    std::vector<std::vector<float>> out(static_cast<size_t>(channels));
    // The caller still gets one vector per channel, each of them empty.
    if (!m_running || !m_render || frames <= 0)
        return out;
    for (auto &channel : out)
        channel.assign(static_cast<size_t>(frames), 0.0f);
    std::vector<float *> pointers(static_cast<size_t>(channels));
    const qint64 block = std::max(m_config.blockFrames, 1);
    // With blocks of 512, a pull of 1200 frames calls back with 512, 512 and 176. The running flag
    // is read again before each block because the callback may stop the stream; the frames left
    // then stay zero.
    for (qint64 at = 0; at < frames && m_running; at += block) {
        const auto count = static_cast<int>(std::min(block, frames - at));
        for (int c = 0; c < channels; ++c)
            pointers[static_cast<size_t>(c)] = out[static_cast<size_t>(c)].data() + at;
        m_render(pointers.data(), channels, count);
    }
    return out;
}

bool PullAudioStream::pullInto(float *const *channels, qint64 frames)
{
    if (!m_running || !m_render)
        return false;
    const int count = std::max(m_config.channels, 1);
    constexpr int maxChannels = 8;
    // A fixed array on the stack keeps this path free of allocation. Channels beyond the eighth
    // are neither passed to the callback nor written.
    float *pointers[maxChannels] = {};
    const qint64 block = std::max(m_config.blockFrames, 1);
    for (qint64 at = 0; at < frames && m_running; at += block) {
        for (int c = 0; c < std::min(count, maxChannels); ++c)
            pointers[c] = channels[c] + at;
        m_render(pointers, std::min(count, maxChannels),
                 static_cast<int>(std::min(block, frames - at)));
    }
    return true;
}

bool PullAudioStream::push(const float *const *channels, qint64 frames)
{
    if (!m_running || !m_capture)
        return false;
    const int count = std::max(m_config.channels, 1);
    constexpr int maxChannels = 8;
    const float *pointers[maxChannels] = {};
    const qint64 block = std::max(m_config.blockFrames, 1);
    for (qint64 at = 0; at < frames && m_running; at += block) {
        // The pointers move on by whole blocks, so the callback can index its frames from zero
        // each time.
        for (int c = 0; c < std::min(count, maxChannels); ++c)
            pointers[c] = channels[c] + at;
        m_capture(pointers, std::min(count, maxChannels),
                  static_cast<int>(std::min(block, frames - at)));
    }
    return true;
}

void PullAudioStream::loseDevice()
{
    if (!m_open)
        return;
    // Closed before the signal, so that a directly connected slot finds the stream closed and may
    // open it again.
    close();
    Q_EMIT lost();
}

AudioConfigurationEvents &AudioConfigurationEvents::shared()
{
    // Made once and never deleted, so a thread that posts late still finds it. It is moved to the
    // application's thread because queued calls run on the thread their object lives on.
    static auto *events = [] {
        auto *made = new AudioConfigurationEvents;
        if (auto *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *events;
}

void AudioConfigurationEvents::post()
{
    // A change posted after a stream stopped answering goes on in that action: no wait again.
    QMetaObject::invokeMethod(
        this,
        [this, action = AudioAction::current()] {
            // The action was captured on the posting thread; entering it here makes it current for
            // the slots that run directly from this signal.
            const AudioAction::Scope posted(action);
            Q_EMIT configurationChanged();
        },
        Qt::QueuedConnection);
}

void AudioConfigurationEvents::postAnsweringAgain()
{
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT answeringAgain(); }, Qt::QueuedConnection);
}

void AudioConfigurationEvents::postDevicesArrived()
{
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT devicesArrived(); }, Qt::QueuedConnection);
}

} // namespace quillo
