// Playback, transport and meters of the sample editor's view model.
#include "audio/AudioPlayerService.h"
#include "editor/EditorViewportMath.h"
#include "editor/SampleEditorEffectMeters.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "platform/AudioStream.h"
#include "samples/SampleProcessorError.h"

#include <QPointer>

#include <cmath>
#include <utility>

namespace quillo {

// Swaps the transport in a fixed order: silence the old one, wire the new one fully, then install
// it. A null argument is allowed and leaves the model without a transport, with the effect meters
// unavailable.
void SampleEditorViewModel::attachTransport(std::unique_ptr<SampleEditorTransport> transport)
{
    if (m_transport) {
        m_transport->onTick = nullptr;
        m_transport->setHost(nullptr);
    }
    // Read before the move into m_transport below, after which the parameter is null.
    const bool live = transport && transport->isLive();
    if (transport) {
        transport->setHost(this);
        // The tick callback holds a guarded pointer, so a tick that arrives after the model is
        // gone is dropped.
        QPointer<SampleEditorViewModel> weak(this);
        transport->onTick = [weak](const SampleEditorTick &tick) {
            if (weak)
                weak->handleTick(tick);
        };
        transport->setClickTrack(clickTrack());
        transport->setRecordsLimiterTrail(m_recordsLimiterTrail);
        transport->setEffects(m_inserts->effectChain(), m_recipe->processing());
    }
    m_effectMeters->setAvailable(live);
    // Keeps the old transport alive until the function returns, so its destructor runs when
    // m_transport already holds the new one.
    const std::unique_ptr<SampleEditorTransport> replaced = std::move(m_transport);
    m_transport = std::move(transport);
    m_playback->resetDynamicsReadouts(live);
}

// Switches to the live engine once, and only while nothing plays or renders. Otherwise the source
// is parked in m_pendingEngineSource, replacing one parked earlier, and scheduleEngineRetry brings
// it back here after a stop.
void SampleEditorViewModel::useLiveEngine(SampleEditorEngine::LoadedSource source)
{
    if (m_transport && m_transport->isLive())
        return;
    if ((m_transport && m_transport->isPlaying()) || m_isRendering || m_player.isPlaying()) {
        m_pendingEngineSource = std::move(source);
        return;
    }
    m_pendingEngineSource.reset();
    if (!m_transports.live)
        return;
    attachTransport(m_transports.live(std::move(source), m_player, m_recipe->processing()));
}

void SampleEditorViewModel::scheduleEngineRetry()
{
    if (!m_pendingEngineSource)
        return;
    // Queued because this can run inside the current transport's own tick, and switching engines
    // at once would destroy that transport while its callback is still on the stack. With this as
    // the context object, the call is dropped if the model is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked again because several retries can be queued and the first may have used the
            // source. It is passed as a copy, so useLiveEngine can reset the member safely.
            if (m_pendingEngineSource)
                useLiveEngine(*m_pendingEngineSource);
        },
        Qt::QueuedConnection);
}

bool SampleEditorViewModel::play(PlaybackTarget target)
{
    if (m_transport && !m_transport->isLive())
        m_inserts->captureEffectStates(false);
    // Written as a negated comparison so that a NaN bound is refused along with an empty or
    // reversed trim.
    if (!(m_recipe->processing().trim.upper > m_recipe->processing().trim.lower))
        return false;
    m_playback->setInsertFault({});
    if (!m_transport)
        return false;
    // A status the play itself reports (its output failed) stays; an earlier one ends with a play.
    std::optional<QString> earlier = std::exchange(m_liveStatus, std::nullopt);
    if (!m_transport->play(target, m_loopPlayback)) {
        // The play failed without reporting a status of its own, so the earlier one is put back.
        if (!m_liveStatus)
            m_liveStatus = std::move(earlier);
        return false;
    }
    // Clears the error only if it is still the message remembered as live status; an error set
    // since by something else stays visible.
    if (earlier && !m_liveStatus && m_renderError == earlier)
        setRenderError(std::nullopt);
    return true;
}

bool SampleEditorViewModel::playSlice(int index)
{
    if (index < 0 || index >= static_cast<int>(m_recipe->processing().slices.size()))
        return false;
    return play(PlaybackTarget::sliceAt(index));
}

void SampleEditorViewModel::stop()
{
    setIsRendering(false);
    m_playingSlice.reset();
    if (m_transport)
        m_transport->stop();
    scheduleEngineRetry();
}

bool SampleEditorViewModel::seek(double seconds)
{
    const double duration = m_loader->durationSeconds();
    if (!(duration > 0))
        return false;
    // NaN is tested first because min and max would pass it through. With a duration of 3, -1
    // becomes 0 and 5 becomes 3.
    const double t = std::isnan(seconds) ? 0.0 : std::min(std::max(seconds, 0.0), duration);
    // The playing slice is forgotten only if the transport accepts the seek; the cursor below
    // moves either way, even without a transport.
    if (m_transport && m_transport->seek(t, m_playingSlice.has_value()))
        m_playingSlice.reset();
    m_playback->setCursorSourceSeconds(t);
    m_selection->clear();
    return true;
}

void SampleEditorViewModel::setLoopPlayback(bool on)
{
    if (m_loopPlayback == on)
        return;
    m_loopPlayback = on;
    Q_EMIT loopPlaybackChanged();
    if (m_transport)
        m_transport->setLoop(on);
}

std::optional<double> SampleEditorViewModel::resumePosition() const
{
    const auto cursor = m_playback->cursorSourceSeconds();
    if (m_nextPlayAllFromTrimStart || !cursor)
        return std::nullopt;
    // The range is half open: with a trim of 1 to 3 seconds, a cursor at 1 resumes there, while
    // one at 3 gives none because nothing would be left to play.
    if (m_recipe->processing().trim.lower <= *cursor && *cursor < m_recipe->processing().trim.upper)
        return cursor;
    return std::nullopt;
}

std::optional<double> SampleEditorViewModel::playheadSourceSeconds() const
{
    if (!m_playback->isPlaying())
        return m_playback->cursorSourceSeconds() ? m_playback->cursorSourceSeconds()
                                                 : m_playback->heardSourceSeconds();
    // The transport's own position comes first and counts from the start of the output, so it must
    // lie within the trim's length before it is mapped to source time. Without one, the last
    // reported playback time is used.
    if (const auto p = m_transport ? m_transport->playheadSeconds() : std::nullopt) {
        const double length = m_recipe->processing().trim.upper - m_recipe->processing().trim.lower;
        if (std::isnan(*p) || *p < 0 || *p > length)
            return std::nullopt;
        return EditorViewportMath::sourceTime(m_recipe->processing(), *p);
    }
    if (!(m_recipe->processing().trim.upper > m_recipe->processing().trim.lower) || !m_transport)
        return std::nullopt;
    return EditorViewportMath::sourceTime(m_transport->playbackProcessing(),
                                          m_playback->playbackTime());
}

double SampleEditorViewModel::displayPositionOf(double outputSeconds) const
{
    // Output seconds are mapped with the recipe the transport reports as playing, which can differ
    // from the one being edited.
    const SampleProcessing &recipe =
        m_transport ? m_transport->playbackProcessing() : m_recipe->processing();
    return m_trim->sourceSeconds(EditorViewportMath::sourceTime(recipe, outputSeconds));
}

void SampleEditorViewModel::handleTick(const SampleEditorTick &tick)
{
    const auto sourceOf = [this](double outputSeconds) {
        const SampleProcessing &recipe =
            m_transport ? m_transport->playbackProcessing() : m_recipe->processing();
        return EditorViewportMath::sourceTime(recipe, outputSeconds);
    };
    switch (tick.kind) {
    case SampleEditorTick::Kind::levels: {
        const EngineLevels &levels = tick.levels;
        const InsertFault known = m_playback->insertFault();
        // Faults accumulate until play clears them, so the error is set once per new fault and not
        // on each levels tick that repeats it.
        if (!known.contains(levels.insertFault)) {
            const InsertFault merged = known.unite(levels.insertFault);
            m_playback->setInsertFault(merged);
            const SampleProcessor::Error error =
                merged.contains(InsertFault::invalidOutput)
                    ? SampleProcessor::Error::effectsInvalidOutput()
                    : SampleProcessor::Error::effectsFailed();
            setRenderError(error.text());
            m_liveStatus = m_renderError;
        }
        m_playback->apply(levels, sourceOf(levels.time),
                          [this](double t) { return displayPositionOf(t); });
        std::optional<std::vector<std::optional<EffectChain::SlotMeter>>> readings;
        if (EffectChain *chain = m_inserts->liveEffectChain())
            readings = chain->takeSlotMeters();
        if (!levels.playing) {
            m_effectMeters->reset();
            m_playingSlice.reset();
            break;
        }
        if (m_selection->page() == EditorPage::fx && readings) {
            const double now =
                std::chrono::duration<double>(m_clock.now().time_since_epoch()).count();
            m_effectMeters->update(*readings, now);
        }
        break;
    }
    case SampleEditorTick::Kind::playState:
        Q_EMIT transportStateChanged();
        if (tick.stopped) {
            m_playingSlice.reset();
            // Being queued, the retry runs after the playing state below has been updated.
            scheduleEngineRetry();
        }
        m_playback->setPlaying(m_transport && m_transport->isPlaying());
        break;
    case SampleEditorTick::Kind::time:
        m_playback->updateTime(tick.time, sourceOf(tick.time));
        break;
    case SampleEditorTick::Kind::peakDB:
        m_playback->setPeakDB(tick.db);
        break;
    case SampleEditorTick::Kind::averageDB:
        m_playback->setAverageDB(tick.db);
        break;
    case SampleEditorTick::Kind::meter:
        m_playback->setMeter(tick.meter);
        break;
    case SampleEditorTick::Kind::dspLoad:
        // A missing load reading during playback keeps the last value shown; once playback has
        // stopped, it is passed on.
        if (!tick.dspLoad && m_playback->isPlaying())
            break;
        m_playback->updateDSPLoad(tick.dspLoad);
        break;
    case SampleEditorTick::Kind::outputLost:
        m_playingSlice.reset();
        m_playback->setPlaying(false);
        // An audio system that does not answer is named; other failures read alike.
        setRenderError(notAnsweringOr(tick.whyLost, kOutputLost));
        // Remembered so that the next successful play can take this message down.
        m_liveStatus = m_renderError;
        break;
    }
}

} // namespace quillo
