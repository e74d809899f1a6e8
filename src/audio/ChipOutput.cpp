#include "audio/ChipOutput.h"

#include <QMetaObject>

#include <algorithm>
#include <mutex>

namespace quillo {

// What the callback shares with the GUI thread. `stream`, `owner` and `generation` are under
// `lock` (the callback only try_locks it); the rest belongs to the audio thread.
struct ChipOutput::RenderBox {
    SpinLock lock;
    ChipStream *stream = nullptr;
    std::weak_ptr<ChipStream> owner;
    quint64 generation = 0;
    // The generation of the callback's last look at the box.
    std::atomic<quint64> acknowledged{0};

    // Audio thread (or the worker while no callback can run).
    ChipStream *working = nullptr;
    // Results not yet merged because a lock was busy.
    ChipStream *pendingStream = nullptr;
    qint64 pendingFrames = 0;
    qint64 pendingFlushes = 0;
    bool pendingHasPosition = false;
    double pendingPosition = 0;

    void render(float *const *channels, int channelCount, int frames) noexcept;
};

namespace {

void advance(ChipRing::Indices &at, qint64 frames) noexcept
{
    at.read = std::min(at.write, at.read + frames);
    if (at.fadeFrom && at.read - *at.fadeFrom >= at.fadeLength)
        at.fadeFrom.reset();
    if (at.end && at.read >= *at.end)
        at.end.reset();
}

} // namespace

void ChipOutput::RenderBox::render(float *const *channels, int channelCount, int frames) noexcept
{
    if (channelCount != 2 || !channels[0] || !channels[1] || frames <= 0)
        return;
    float *left = channels[0];
    float *right = channels[1];
    if (lock.try_lock()) {
        working = stream;
        const quint64 seen = generation;
        lock.unlock();
        acknowledged.store(seen, std::memory_order_release);
    }
    ChipStream *const current = working;
    const auto silence = [&](int from) {
        std::fill(left + from, left + frames, 0.0f);
        std::fill(right + from, right + frames, 0.0f);
    };
    if (pendingStream != current) {
        pendingStream = nullptr;
        pendingFrames = 0;
        pendingHasPosition = false;
    }
    if (!current) {
        silence(0);
        return;
    }
    if (pendingHasPosition && current->lock().try_lock()) {
        current->shared().position = pendingPosition;
        current->lock().unlock();
        pendingHasPosition = false;
    }

    ChipRing &ring = current->ring();
    if (!ring.lock().try_lock()) {
        silence(0);
        return;
    }
    ChipRing::Indices &indices = ring.lockedIndices();
    if (pendingFrames > 0) {
        if (indices.flushes == pendingFlushes)
            advance(indices, pendingFrames);
        pendingFrames = 0;
    }
    const qint64 read = indices.read;
    const qint64 write = indices.write;
    const std::optional<qint64> fadeFrom = indices.fadeFrom;
    const qint64 fadeLength = indices.fadeLength;
    const qint64 flushes = indices.flushes;
    ring.lock().unlock();

    const int n = int(std::min<qint64>(write - read, frames));
    const int capacity = ring.capacity();
    double position = 0;
    for (int i = 0; i < n; ++i) {
        const qint64 k = read + i;
        const auto slot = size_t(k % capacity);
        float gain = 1.0f;
        if (fadeFrom) {
            const qint64 d = k - *fadeFrom;
            gain = d < fadeLength ? float(fadeLength - d - 1) / float(fadeLength) : 0.0f;
        }
        left[i] = ring.left()[slot] * gain;
        right[i] = ring.right()[slot] * gain;
        position = ring.positions()[slot];
    }
    silence(n);

    if (ring.lock().try_lock()) {
        if (ring.lockedIndices().flushes == flushes)
            advance(ring.lockedIndices(), n);
        ring.lock().unlock();
    } else {
        pendingStream = current;
        pendingFrames = n;
        pendingFlushes = flushes;
    }
    if (n > 0) {
        if (current->lock().try_lock()) {
            current->shared().position = position;
            current->lock().unlock();
        } else {
            pendingStream = current;
            pendingHasPosition = true;
            pendingPosition = position;
        }
    }
}

ChipOutput &ChipOutput::shared()
{
    static auto *output = new ChipOutput(defaultAudioStreamFactory(), Clock::steady());
    return *output;
}

ChipOutput::ChipOutput(AudioStreamFactory factory, Clock &clock, QObject *parent)
    : QObject(parent), m_factory(std::move(factory)), m_clock(clock),
      m_box(std::make_shared<RenderBox>())
{
    m_queue.setObjectName(QStringLiteral("quillo.chip-output"));
    m_queueContext = new QObject;
    m_queueContext->moveToThread(&m_queue);
    connect(&m_queue, &QThread::finished, m_queueContext, &QObject::deleteLater);
    m_queue.start();
    connect(&AudioConfigurationEvents::shared(), &AudioConfigurationEvents::configurationChanged,
            this, [this] { onQueue([this] { restart(true); }); });
}

ChipOutput::~ChipOutput()
{
    QMetaObject::invokeMethod(
        m_queueContext,
        [this] {
            if (m_audio)
                m_audio->close();
            m_audio.reset();
        },
        Qt::BlockingQueuedConnection);
    m_queue.quit();
    m_queue.wait();
}

void ChipOutput::onQueue(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_queueContext, std::move(work), Qt::QueuedConnection);
}

void ChipOutput::waitForWork()
{
    QMetaObject::invokeMethod(
        m_queueContext, [] {}, Qt::BlockingQueuedConnection);
}

quint64 ChipOutput::generation() const
{
    const std::lock_guard lock(m_box->lock);
    return m_box->generation;
}

void ChipOutput::play(std::shared_ptr<ChipStream> stream, std::function<void()> onFailure)
{
    quint64 generation;
    {
        const std::lock_guard lock(m_box->lock);
        m_box->stream = stream.get();
        m_box->owner = stream;
        generation = ++m_box->generation;
    }
    if (m_current && m_current != stream)
        m_retired.push_back({std::move(m_current), generation});
    m_current = stream;
    m_onFailure = std::move(onFailure);
    collectRetired();
    onQueue([this, weak = std::weak_ptr<ChipStream>(stream)] {
        if (!ensureRunning())
            reportFailure(weak);
    });
}

void ChipOutput::stop(const std::shared_ptr<ChipStream> &stream)
{
    if (!m_current || m_current != stream)
        return;
    quint64 generation;
    {
        const std::lock_guard lock(m_box->lock);
        m_box->stream = nullptr;
        m_box->owner.reset();
        generation = ++m_box->generation;
    }
    m_retired.push_back({std::move(m_current), generation});
    m_current.reset();
    m_onFailure = nullptr;
    collectRetired();
    m_clock.callAfter(kIdleStop, this, [this, generation] {
        onQueue([this, generation] {
            {
                const std::lock_guard lock(m_box->lock);
                if (m_box->generation != generation)
                    return;
            }
            stopEngine();
        });
    });
}

void ChipOutput::collectRetired()
{
    if (!m_mayRender.load(std::memory_order_acquire)) {
        m_retired.clear();
        return;
    }
    const quint64 seen = m_box->acknowledged.load(std::memory_order_acquire);
    std::erase_if(m_retired, [seen](const Retired &r) { return r.generation <= seen; });
}

void ChipOutput::reportFailure(std::weak_ptr<ChipStream> stream)
{
    QMetaObject::invokeMethod(
        this,
        [this, stream = std::move(stream)] {
            const auto failed = stream.lock();
            if (!failed || failed != m_current || !m_onFailure)
                return;
            const auto onFailure = m_onFailure;
            onFailure();
        },
        Qt::QueuedConnection);
}

bool ChipOutput::ensureRunning()
{
    if (!m_audio) {
        m_audio = m_factory ? m_factory() : nullptr;
        if (!m_audio)
            return false;
        connect(
            m_audio.get(), &AudioStream::lost, m_queueContext, [this] { restart(false); },
            Qt::QueuedConnection);
    }
    QString whyNot;
    if (!m_audio->isOpen()) {
        const auto box = m_box;
        const AudioStreamConfig config{double(kRate), 2, 512};
        if (!m_audio->open(
                config,
                [box](float *const *channels, int count, int frames) {
                    box->render(channels, count, frames);
                },
                &whyNot)) {
            m_running.store(false, std::memory_order_release);
            return false;
        }
    }
    if (!m_audio->isRunning()) {
        m_mayRender.store(true, std::memory_order_release);
        if (!m_audio->start(&whyNot)) {
            m_audio->close();
            m_box->working = nullptr;
            m_mayRender.store(false, std::memory_order_release);
            m_running.store(false, std::memory_order_release);
            return false;
        }
    }
    m_running.store(true, std::memory_order_release);
    return true;
}

void ChipOutput::restart(bool reopen)
{
    std::weak_ptr<ChipStream> current;
    {
        const std::lock_guard lock(m_box->lock);
        current = m_box->owner;
    }
    if (!m_audio)
        return;
    if (!m_audio->isRunning())
        m_running.store(false, std::memory_order_release);
    if (current.expired())
        return;
    m_running.store(false, std::memory_order_release);
    if (reopen)
        m_audio->close();
    if (!ensureRunning())
        reportFailure(current);
}

void ChipOutput::stopEngine()
{
    if (m_audio)
        m_audio->stop();
    m_running.store(false, std::memory_order_release);
    // No callback runs now.
    m_box->working = nullptr;
    m_box->pendingStream = nullptr;
    m_mayRender.store(false, std::memory_order_release);
    QMetaObject::invokeMethod(
        this, [this] { collectRetired(); }, Qt::QueuedConnection);
}

} // namespace quillo
