#include "audio/ChipOutput.h"

#include "core/ModelWorkers.h"

#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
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

// The worker's side of the output: the device and the steps on it (worker thread). Its queued
// tasks hold it, so it outlives the output while they run; it reaches the output only through
// toOwner().
struct ChipOutput::Worker : std::enable_shared_from_this<Worker> {
    Worker(AudioStreamFactory makeDevice, std::shared_ptr<RenderBox> renderBox, ChipOutput *output)
        : factory(std::move(makeDevice)), box(std::move(renderBox)), owner(output)
    {}

    // Any thread: runs `work` on the worker after what was queued before.
    void queue(std::function<void(Worker &)> work);
    // Worker thread: `call` runs on the GUI thread with the output, unless it has ended by then.
    void toOwner(std::function<void(ChipOutput &)> call);
    bool ensureRunning();
    void restart(bool reopen);
    void stopEngine();
    void reportFailure(std::weak_ptr<ChipStream> stream);
    // The last task: closes the device and ends the worker thread.
    void end();

    const AudioStreamFactory factory;
    const std::shared_ptr<RenderBox> box;
    // Lives on the worker thread.
    QObject *context = nullptr;
    std::unique_ptr<AudioStream> audio;
    // The callback may run (set before a start, cleared once a stop returned).
    std::atomic<bool> mayRender{false};
    std::atomic<bool> running{false};
    // Tasks queued and not yet done.
    std::mutex pendingLock;
    std::condition_variable idle;
    int pending = 0;
    // The output, until it ends.
    std::mutex ownerLock;
    ChipOutput *owner;
};

void ChipOutput::Worker::queue(std::function<void(Worker &)> work)
{
    {
        const std::lock_guard hold(pendingLock);
        ++pending;
    }
    QMetaObject::invokeMethod(
        context,
        [self = shared_from_this(), work = std::move(work)] {
            work(*self);
            const std::lock_guard hold(self->pendingLock);
            if (--self->pending == 0)
                self->idle.notify_all();
        },
        Qt::QueuedConnection);
}

void ChipOutput::Worker::toOwner(std::function<void(ChipOutput &)> call)
{
    // Held while posting, so that the output cannot end between the check and the post; a post
    // it has not run by its end is dropped with it.
    const std::lock_guard hold(ownerLock);
    if (owner)
        QMetaObject::invokeMethod(
            owner, [output = owner, call = std::move(call)] { call(*output); },
            Qt::QueuedConnection);
}

ChipOutput::ChipOutput(AudioStreamFactory factory, Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_box(std::make_shared<RenderBox>()),
      m_worker(std::make_shared<Worker>(std::move(factory), m_box, this)),
      m_queue(std::make_unique<QThread>())
{
    m_queue->setObjectName(QStringLiteral("quillo.chip-output"));
    m_worker->context = new QObject;
    m_worker->context->moveToThread(m_queue.get());
    connect(m_queue.get(), &QThread::finished, m_worker->context, &QObject::deleteLater);
    m_queue->start();
    connect(&AudioConfigurationEvents::shared(), &AudioConfigurationEvents::configurationChanged,
            this, [this] { onQueue([](Worker &worker) { worker.restart(true); }); });
}

ChipOutput::~ChipOutput()
{
    {
        const std::lock_guard hold(m_worker->ownerLock);
        m_worker->owner = nullptr;
    }
    // The worker closes the device after what was asked of it, however long a device takes;
    // its thread is joined off the GUI thread, and a quit waits for that.
    onQueue([](Worker &worker) { worker.end(); });
    ModelWorkers::runUnowned({}, [queue = std::shared_ptr<QThread>(std::move(m_queue))](
                                     std::stop_token) { queue->wait(); });
}

void ChipOutput::onQueue(std::function<void(Worker &)> work)
{
    m_worker->queue(std::move(work));
}

void ChipOutput::waitForWork()
{
    std::unique_lock hold(m_worker->pendingLock);
    m_worker->idle.wait(hold, [this] { return m_worker->pending == 0; });
}

bool ChipOutput::isRunning() const
{
    return m_worker->running.load(std::memory_order_acquire);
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
    onQueue([weak = std::weak_ptr<ChipStream>(stream)](Worker &worker) {
        if (!worker.ensureRunning())
            worker.reportFailure(weak);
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
        onQueue([generation](Worker &worker) {
            {
                const std::lock_guard lock(worker.box->lock);
                if (worker.box->generation != generation)
                    return;
            }
            worker.stopEngine();
        });
    });
}

void ChipOutput::collectRetired()
{
    if (!m_worker->mayRender.load(std::memory_order_acquire)) {
        m_retired.clear();
        return;
    }
    const quint64 seen = m_box->acknowledged.load(std::memory_order_acquire);
    std::erase_if(m_retired, [seen](const Retired &r) { return r.generation <= seen; });
}

void ChipOutput::onFailure(const std::weak_ptr<ChipStream> &stream)
{
    const auto failed = stream.lock();
    if (!failed || failed != m_current || !m_onFailure)
        return;
    const auto onFailure = m_onFailure;
    onFailure();
}

void ChipOutput::Worker::reportFailure(std::weak_ptr<ChipStream> stream)
{
    toOwner([stream = std::move(stream)](ChipOutput &output) { output.onFailure(stream); });
}

bool ChipOutput::Worker::ensureRunning()
{
    if (!audio) {
        audio = factory ? factory() : nullptr;
        if (!audio)
            return false;
        // Counted as queued when the loss is heard, on whichever thread tells of it.
        QObject::connect(
            audio.get(), &AudioStream::lost, context,
            [weak = weak_from_this()] {
                if (const auto self = weak.lock())
                    self->queue([](Worker &worker) { worker.restart(false); });
            },
            Qt::DirectConnection);
    }
    QString whyNot;
    if (!audio->isOpen()) {
        const auto renderBox = box;
        const AudioStreamConfig config{double(kRate), 2, 512};
        if (!audio->open(
                config,
                [renderBox](float *const *channels, int count, int frames) {
                    renderBox->render(channels, count, frames);
                },
                &whyNot)) {
            running.store(false, std::memory_order_release);
            return false;
        }
    }
    if (!audio->isRunning()) {
        mayRender.store(true, std::memory_order_release);
        if (!audio->start(&whyNot)) {
            audio->close();
            box->working = nullptr;
            mayRender.store(false, std::memory_order_release);
            running.store(false, std::memory_order_release);
            return false;
        }
    }
    running.store(true, std::memory_order_release);
    return true;
}

void ChipOutput::Worker::restart(bool reopen)
{
    std::weak_ptr<ChipStream> current;
    {
        const std::lock_guard lock(box->lock);
        current = box->owner;
    }
    if (!audio)
        return;
    if (!audio->isRunning())
        running.store(false, std::memory_order_release);
    if (current.expired())
        return;
    running.store(false, std::memory_order_release);
    if (reopen)
        audio->close();
    if (!ensureRunning())
        reportFailure(current);
}

void ChipOutput::Worker::stopEngine()
{
    if (audio)
        audio->stop();
    running.store(false, std::memory_order_release);
    // No callback runs now.
    box->working = nullptr;
    box->pendingStream = nullptr;
    mayRender.store(false, std::memory_order_release);
    toOwner([](ChipOutput &output) { output.collectRetired(); });
}

void ChipOutput::Worker::end()
{
    if (audio)
        audio->close();
    audio.reset();
    running.store(false, std::memory_order_release);
    QThread::currentThread()->quit();
}

} // namespace quillo
