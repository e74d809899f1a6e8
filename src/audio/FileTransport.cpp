/*
 * Turns play requests into playback of a rendered file, and the player's reports into ticks for
 * the owner. play() starts a preview that matches the recipe at once; otherwise it parks the
 * target in m_pendingPlayback while a worker renders, and renderFinished() starts that target or
 * renders again if the recipe has moved on. m_previewIsStale links these steps: setProcessing()
 * sets it, and a finished render of the current recipe clears it. Player reports arrive queued, so
 * the cached player state can lag behind the player.
 */
#include "audio/FileTransport.h"

#include "audio/AudioPlayerService.h"
#include "audio/Log.h"
#include "core/EitherStop.h"
#include "core/ErrorText.h"
#include "core/FileOps.h"
#include "samples/SampleRender.h"

#include <QUuid>

#include <algorithm>
#include <exception>
#include <mutex>
#include <set>

namespace quillo {

// What render workers share with the transport, which may be gone when they end.
struct FileTransport::Shared {
    // Guards both fields below. It is held during a progress report too, so the transport's
    // destructor waits for one in flight.
    std::mutex lock;
    bool alive = true;
    // Finished previews posted to the GUI thread and not adopted yet: the transport's end
    // deletes them, as a dropped post never will.
    std::set<QString> unadopted;
};

namespace {

// One preview render as its worker and its result see it.
struct Job {
    // Copies of a stop_source share one stop state, so a request made through m_render reaches the
    // worker's copy and is still visible in renderFinished().
    std::stop_source stop;
    QString url;
    RenderProgressFeed *feed = nullptr; // the host's, claimed with `token`
    int token = 0;
};

} // namespace

FileTransport::FileTransport(QString sourceURL, AudioPlayerService &player,
                             SampleProcessing processing)
    : m_sourceURL(std::move(sourceURL)), m_player(player), m_processing(std::move(processing)),
      m_shared(std::make_shared<Shared>())
{
    // Each report is taken with the value it carried and handled later on the GUI thread, in
    // order; the current values come first.
    const auto later = [this](std::function<void()> call) {
        // The calls are queued on m_context, so those still waiting when it is destroyed are
        // dropped and never touch a dead transport.
        QMetaObject::invokeMethod(&m_context, std::move(call), Qt::QueuedConnection);
    };
    const auto isPlaying = [this, later] {
        later([this, v = m_player.isPlaying()] { playerIsPlayingChanged(v); });
    };
    const auto currentURL = [this, later] {
        later([this, u = m_player.currentURL()] { playerCurrentURLChanged(u); });
    };
    const auto time = [this, later] {
        later([this, t = m_player.playbackTime()] { playerTimeChanged(t); });
    };
    const auto levels = [this, later] {
        later([this, peak = m_player.livePeakDB(), average = m_player.liveAverageDB(),
               meter = m_player.liveMeter(),
               load = m_player.liveDSPLoad()] { playerLevelsChanged(peak, average, meter, load); });
    };
    isPlaying();
    currentURL();
    time();
    levels();
    QObject::connect(&m_player, &AudioPlayerService::isPlayingChanged, &m_context, isPlaying);
    QObject::connect(&m_player, &AudioPlayerService::currentURLChanged, &m_context, currentURL);
    QObject::connect(&m_player, &AudioPlayerService::playbackTimeChanged, &m_context, time);
    QObject::connect(&m_player, &AudioPlayerService::levelsChanged, &m_context, levels);
}

FileTransport::~FileTransport()
{
    if (m_render)
        m_render->stop.request_stop();
    {
        const std::lock_guard guard(m_shared->lock);
        // Under the lock, one side is left to delete a finished file: a worker that ended earlier
        // has put it in unadopted, and one that ends later finds alive false and removes it
        // itself.
        m_shared->alive = false;
        for (const QString &file : m_shared->unadopted)
            FileOps::removeItemIgnoringErrors(file);
        m_shared->unadopted.clear();
    }
    if (m_previewFileOnDisk)
        FileOps::removeItemIgnoringErrors(*m_previewFileOnDisk);
}

bool FileTransport::ownsPlayer() const
{
    // Two empty optionals compare equal, so without the first test an idle player would count as
    // owned by a transport that has no preview yet.
    return m_playerCurrentURL && m_playerCurrentURL == m_previewURL;
}

bool FileTransport::isPlaying() const
{
    return m_playerIsPlaying && m_previewURL && m_playerCurrentURL == m_previewURL;
}

const SampleProcessing &FileTransport::playbackProcessing() const
{
    return m_previewProcessing ? *m_previewProcessing : m_processing;
}

void FileTransport::tick(const SampleEditorTick &tick)
{
    if (onTick)
        onTick(tick);
}

void FileTransport::playerIsPlayingChanged(bool playing)
{
    const bool old = m_playerIsPlaying;
    const bool was = isPlaying();
    m_playerIsPlaying = playing;
    // The last test also reports the end of playback this transport does not own. After stop()
    // m_playerIsPlaying is already false when the player's report arrives, so ownership alone
    // decides then.
    if (ownsPlayer() || isPlaying() != was || (old && !playing))
        tick(SampleEditorTick::makePlayState(!playing));
}

void FileTransport::playerCurrentURLChanged(std::optional<QString> url)
{
    const bool ownedBefore = ownsPlayer();
    const bool was = isPlaying();
    m_playerCurrentURL = std::move(url);
    if (ownedBefore || ownsPlayer() || isPlaying() != was)
        tick(SampleEditorTick::makePlayState(false));
}

void FileTransport::playerTimeChanged(double seconds)
{
    if (ownsPlayer())
        tick(SampleEditorTick::makeTime(seconds));
}

void FileTransport::playerLevelsChanged(float peakDB, float averageDB,
                                        const SampleEditorMeter &meter,
                                        std::optional<std::pair<float, float>> dspLoad)
{
    const bool owns = ownsPlayer();
    if (owns) {
        tick(SampleEditorTick::makePeakDB(peakDB));
        tick(SampleEditorTick::makeAverageDB(averageDB));
        tick(SampleEditorTick::makeMeter(meter));
    }
    // An empty load is passed on whoever owns the player; a load measured while another file plays
    // is held back.
    if (owns || !dspLoad) {
        std::optional<DspLoad> load;
        if (dspLoad)
            load = DspLoad{dspLoad->first, dspLoad->second};
        tick(SampleEditorTick::makeDspLoad(load));
    }
}

// Maps a source time to a time in the rendered file, which covers just the trim range. With a trim
// of 2 to 5 s, source 4 s gives 2 s forward and 1 s reversed; source 9 s gives 7 s forward, cut to
// the length of 3 s.
double FileTransport::outputOffset(double sourceSeconds) const
{
    const SampleProcessing &p = previewRecipe();
    const double length = std::max(0.0, p.trim.upper - p.trim.lower);
    const double offset =
        std::max(0.0, p.reverse ? p.trim.upper - sourceSeconds : sourceSeconds - p.trim.lower);
    return std::min(offset, length);
}

bool FileTransport::play(PlaybackTarget target, bool loop)
{
    m_loop = loop;
    if (!m_previewIsStale && m_previewURL) {
        startPreview(target, *m_previewURL);
        return true;
    }
    // A later request overwrites an earlier one, so the newest target wins. During a render,
    // parking it is enough, as renderFinished() picks it up.
    m_pendingPlayback = target;
    if (m_host && m_host->isRendering())
        return true;
    renderPreview();
    return true;
}

void FileTransport::startPreview(PlaybackTarget target, const QString &url)
{
    SampleEditorTransportHost *host = m_host;
    if (!host)
        return;
    std::optional<std::pair<double, double>> span;
    std::optional<double> resume;
    if (target.slice) {
        span = host->sliceSpan(*target.slice);
        // Checked before the host or the player is touched, so a slice without a span leaves the
        // current playback as it was.
        if (!span)
            return;
        host->setPlayingSlice(*target.slice);
    } else {
        host->setPlayingSlice(std::nullopt);
        resume = host->resumePosition();
    }
    std::optional<double> resumeAt;
    // Read before play() below replaces the current playback. The flag is then cleared, so a later
    // play does not inherit this position.
    if (m_resumesAtPlayhead && m_player.isPlaying())
        resumeAt = m_player.playbackTime();
    m_resumesAtPlayhead = false;

    if (target.slice) {
        const auto [start, duration] = *span;
        m_sounding = std::pair{*target.slice, PlaybackSpan::sliceSpan(start, duration)};
        m_player.play(url, start, duration, m_loop);
        // Both bounds are exclusive: for a slice at 1.0 s lasting 0.5 s, a playhead at 1.2 s
        // carries on there, while one at 1.0 or 1.5 s leaves playback at the slice's start.
        if (resumeAt && start < *resumeAt && *resumeAt < start + duration)
            m_player.seek(*resumeAt);
        return;
    }
    m_sounding.reset();
    m_player.play(url, resume ? outputOffset(*resume) : 0.0, std::nullopt, m_loop);
}

void FileTransport::renderPreview()
{
    // The old render may still report its result. Clearing m_render and giving each render its own
    // URL lets renderFinished() tell it from its successor.
    if (m_render) {
        m_render->stop.request_stop();
        m_render.reset();
    }
    Job job;
    try {
        job.url = FileOps::privateTemporaryFolder() + QStringLiteral("/m8-editor-preview-") +
                  QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                  QStringLiteral(".wav");
    } catch (const std::exception &error) {
        qCWarning(lcAudio) << "No folder for the preview render:" << error.what();
        if (m_host)
            m_host->setRenderError(QString::fromUtf8(error.what()));
        m_pendingPlayback.reset();
        return;
    }
    const SampleProcessing recipe = m_processing;
    if (m_host) {
        m_host->setIsRendering(true);
        m_host->setRenderError(std::nullopt);
        job.feed = &m_host->renderFeed();
        job.token = job.feed->begin();
    }
    m_render = Render{job.stop, job.url};

    // A cancelled render still reports back: its file goes away there. Only the transport's end
    // drops the report.
    m_workers.run(
        [job, recipe, source = m_sourceURL, shared = m_shared](std::stop_token own) {
            // Progress reaches the feed only while the transport (and so its host) is there.
            const RenderProgress::Handler report = [job, shared](double fraction) {
                const std::lock_guard guard(shared->lock);
                if (shared->alive && job.feed)
                    job.feed->report(fraction, job.token);
            };
            RenderProgress progress(report);
            std::optional<QString> error;
            try {
                const EitherStop both(own, job.stop.get_token());
                SampleProcessor::render(source, false, recipe, false, job.url, progress,
                                        both.token());
                if (progress.reported() < 1)
                    report(1);
            } catch (...) {
                error = describeException(std::current_exception());
            }
            if (error) {
                FileOps::removeItemIgnoringErrors(job.url);
            } else {
                // Recorded before the result is posted, so the file still has an owner while the
                // post waits for the GUI thread.
                const std::lock_guard guard(shared->lock);
                if (!shared->alive)
                    FileOps::removeItemIgnoringErrors(job.url);
                else
                    shared->unadopted.insert(job.url);
            }
            return error;
        },
        [this, job, recipe](const std::optional<QString> &error) {
            renderFinished(Render{job.stop, job.url}, recipe, error);
            // renderFinished() may have begun another render on the same feed by now, so this job
            // finishes with its own token.
            if (job.feed)
                job.feed->finish(job.token);
        });
}

void FileTransport::renderFinished(const Render &render, const SampleProcessing &recipe,
                                   std::optional<QString> error)
{
    const bool cancelled = render.stop.stop_requested();
    if (m_render && m_render->url == render.url)
        m_render.reset();
    if (error) {
        if (cancelled)
            return;
        qCWarning(lcAudio).noquote() << "Preview render failed:" << *error;
        if (m_host) {
            m_host->setIsRendering(false);
            m_host->setRenderError(error);
        }
        m_pendingPlayback.reset();
        return;
    }
    {
        const std::lock_guard guard(m_shared->lock);
        // From here the GUI thread owns the file: it is deleted just below or kept in
        // m_previewFileOnDisk.
        m_shared->unadopted.erase(render.url);
    }
    if (cancelled) {
        FileOps::removeItemIgnoringErrors(render.url);
        return;
    }
    if (m_previewFileOnDisk && *m_previewFileOnDisk != render.url)
        FileOps::removeItemIgnoringErrors(*m_previewFileOnDisk);
    m_previewFileOnDisk = render.url;
    m_previewURL = render.url;
    tick(SampleEditorTick::makePlayState(false));
    m_previewProcessing = recipe;
    if (m_host)
        m_host->setIsRendering(false);
    // If recipe B was set while A was rendering, A becomes the preview but stays stale, and a
    // pending target then leads to a render of B instead of starting.
    if (recipe == m_processing)
        m_previewIsStale = false;
    if (m_pendingPlayback) {
        if (!m_previewIsStale)
            startPreview(*std::exchange(m_pendingPlayback, std::nullopt), render.url);
        else
            renderPreview();
    }
}

void FileTransport::setProcessing(const SampleProcessing &processing)
{
    m_processing = processing;
    m_previewIsStale = true;
    if (!isPlaying() || !m_loop || !m_sounding)
        return;
    SampleEditorTransportHost *host = m_host;
    if (!host)
        return;
    const int index = m_sounding->first;
    const auto span = host->sliceSpan(index);
    if (!span)
        return;
    host->setPlayingSlice(index);
    const PlaybackSpan moved = PlaybackSpan::sliceSpan(span->first, span->second);
    if (m_sounding->second == moved)
        return;
    // Stored before the render, so further changes are compared with the span already requested,
    // not the one still heard. If a render is running, the pending target makes renderFinished()
    // start the next one.
    m_sounding = std::pair{index, moved};
    m_resumesAtPlayhead = true;
    m_pendingPlayback = PlaybackTarget::sliceAt(index);
    if (!host->isRendering())
        renderPreview();
}

// True means that playback of a slice was replaced by a play without a duration; false covers both
// a plain seek and an ignored request.
bool FileTransport::seek(double seconds, bool slicePlaying)
{
    if (!isPlaying() || m_previewIsStale || !m_previewURL)
        return false;
    const double offset = outputOffset(seconds);
    if (slicePlaying) {
        m_player.play(*m_previewURL, offset, std::nullopt, m_loop);
        return true;
    }
    m_player.seek(offset);
    return false;
}

void FileTransport::stop()
{
    m_pendingPlayback.reset();
    m_sounding.reset();
    m_resumesAtPlayhead = false;
    if (m_render) {
        m_render->stop.request_stop();
        m_render.reset();
    }
    m_player.stop();
    // The player's own report comes later through the queue; setting this now makes isPlaying()
    // false as soon as stop() returns.
    m_playerIsPlaying = false;
}

} // namespace quillo
