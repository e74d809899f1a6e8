/*
 * Joins the sample editor's parts around one recipe and keeps the transport, the inserts and the
 * saved edit in step with it. Edits from the parts come in through mutateProcessing(); undo and
 * redo take the same way out, through recipeStepped() and processingDidChange(). A load begins
 * with the file transport, if there is one, and moves to a live engine when the decoded source
 * arrives. teardown() saves the edit before it shuts the audio side down, and its order of calls
 * matters.
 */
#include "editor/SampleEditorViewModel.h"

#include "audio/AudioPlayerService.h"
#include "editor/SampleEditorEffectMeters.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorSnap.h"
#include "platform/AudioStream.h"
#include "samples/SampleEditStore.h"
#include "samples/WaveformPeakCache.h"

#include <QCoreApplication>

#include <algorithm>
#include <numeric>

namespace quillo {

SampleEditorViewModel::SampleEditorViewModel(QString sourcePath, AudioPlayerService &player,
                                             const AppSettings &settings, Options options,
                                             QObject *parent)
    : QObject(parent), m_sourcePath(std::move(sourcePath)), m_player(player),
      m_clock(options.clock ? *options.clock : Clock::steady()),
      m_transports(std::move(options.transports)), m_recipe(new SampleEditorRecipe(this)),
      m_playback(new SampleEditorPlayback(this)),
      m_effectMeters(new SampleEditorEffectMeters(this)),
      m_loopGrid(new SampleEditorLoopGrid(*m_recipe, this)),
      m_inserts(new SampleEditorInserts(*this, *m_recipe, *m_effectMeters,
                                        options.effectTargets ? *options.effectTargets
                                                              : EffectTargetMemory::shared(),
                                        m_sourcePath, this))
{
    // The parts hold references to one another, so they are created in order of need: the trim
    // takes the loader and the snap, the slices take the trim, and the zoom takes both trim and
    // slices.
    m_loader = new SampleEditorLoader(
        *this, m_sourcePath,
        {options.editStore ? *options.editStore : SampleEditStore::shared(),
         options.peakCache ? *options.peakCache : WaveformPeakCache::shared(), m_clock,
         options.fingerprintsSource},
        *m_recipe, *m_loopGrid, *m_viewport, this);
    m_snap = new SampleEditorSnap(m_sourcePath, m_clock, this);
    m_trim = new SampleEditorTrim(*this, *m_recipe, *m_loader, *m_snap, *m_selection, this);
    m_slices = new SampleEditorSlices(*this, *m_recipe, *m_loader, *m_loopGrid, *m_trim, *m_snap,
                                      *m_selection, m_sourcePath, this);
    m_dynamics = new SampleEditorDynamics(*this, *m_recipe, *m_loader, this);
    m_zoom = new SampleEditorZoom(*m_viewport, *m_selection, *m_recipe, *m_loader, *m_trim,
                                  *m_slices, *m_playback, this);
    connect(m_recipe, &SampleEditorRecipe::processingChanged, this,
            &SampleEditorViewModel::processingChanged);
    connect(m_loopGrid, &SampleEditorLoopGrid::timeSignatureChanged, this,
            &SampleEditorViewModel::timeSignatureChanged);
    connect(m_loopGrid, &SampleEditorLoopGrid::loopEvidenceChanged, this,
            &SampleEditorViewModel::loopEvidenceChanged);
    // Long files skip the analysis in loadFinished() and get it here, when a page that needs
    // onsets is opened. Going back and forth between pages does not repeat it, since it runs once
    // per load.
    connect(m_selection, &SampleEditorSelection::pageChanged, this, [this] {
        const EditorPage page = m_selection->page();
        if (page == EditorPage::slice || page == EditorPage::loop)
            m_slices->startOnsetAnalysis();
    });
    connect(m_loopGrid, &SampleEditorLoopGrid::clickTrackChanged, this, [this] {
        if (m_transport)
            m_transport->setClickTrack(clickTrack());
    });
    // A message that the audio system does not answer is outdated once it answers again; one
    // that the output was lost once a device comes (a server started, one plugged in).
    const auto clearWhen = [this](auto outdated) {
        return [this, outdated] {
            if (!m_renderError || !outdated(*m_renderError))
                return;
            // The live status is dropped only when it holds the same message. This comparison has
            // to come before the error itself is cleared.
            if (m_liveStatus == m_renderError)
                m_liveStatus.reset();
            setRenderError(std::nullopt);
        };
    };
    connect(&AudioConfigurationEvents::shared(), &AudioConfigurationEvents::answeringAgain, this,
            clearWhen([](const QString &message) { return isAudioSystemNotAnswering(message); }));
    connect(&AudioConfigurationEvents::shared(), &AudioConfigurationEvents::devicesArrived, this,
            clearWhen([](const QString &message) { return message == kOutputLost; }));
    makeExportController(settings, options);
    // Without a file maker there is no transport until the live engine comes, so the effect meters
    // have nothing to show.
    if (m_transports.file)
        attachTransport(m_transports.file(m_sourcePath, m_player, m_recipe->processing()));
    else
        m_effectMeters->setAvailable(false);
    // There may be no application object. The connection is kept so that teardown() can undo it
    // and does not run a second time on quitting.
    if (auto *app = QCoreApplication::instance()) {
        m_terminationObserver =
            connect(app, &QCoreApplication::aboutToQuit, this, [this] { teardown(); });
    }
}

SampleEditorViewModel::~SampleEditorViewModel()
{
    // The parts are child objects, deleted only after this body by the QObject destructor. Work
    // that could report back into the half-destroyed view model therefore has to be stopped here.
    m_loader->cancel();
    m_slices->cancelOnsetAnalysis();
    // Before the playback and its progress feed, which a running export reports into.
    m_exportController->setEditor(nullptr);
    delete m_exportController;
    if (m_transport) {
        // Both the tick callback and the host lead back into this object, so they are cut before
        // its members go.
        m_transport->onTick = nullptr;
        m_transport->setHost(nullptr);
    }
}

// --- Edit path ---

SampleProcessing SampleEditorViewModel::normalized(SampleProcessing recipe)
{
    return SampleEditorRecipe::normalized(std::move(recipe));
}

void SampleEditorViewModel::mutateProcessing(const std::function<void(SampleProcessing &)> &change)
{
    // The recipe returns its former state when the change took effect as a step; with none
    // returned, nothing is passed on.
    if (const std::optional<SampleProcessing> old = m_recipe->mutate(change))
        recipeStepped(*old);
}

void SampleEditorViewModel::recipeStepped(const SampleProcessing &old)
{
    processingDidChange(old);
    // Runs after any step, since an undo or a trim can leave fewer slices than the selected index
    // needs.
    m_selection->clampSelectedSlice();
}

bool SampleEditorViewModel::undo()
{
    const std::optional<SampleProcessing> old = m_recipe->undo();
    if (old)
        recipeStepped(*old);
    return old.has_value();
}

bool SampleEditorViewModel::redo()
{
    const std::optional<SampleProcessing> old = m_recipe->redo();
    if (old)
        recipeStepped(*old);
    return old.has_value();
}

void SampleEditorViewModel::processingDidChange(const SampleProcessing &old)
{
    // An edit that ends in the same values, such as setting a fade to the length it has, reaches
    // neither the transport nor the autosave.
    if (m_recipe->processing() == old)
        return;
    if (m_transport) {
        // The recipe goes first and the click track second, so that the transport gets the clicks
        // after the processing they belong to.
        m_transport->setProcessing(m_recipe->processing());
        m_transport->setClickTrack(clickTrack());
    }
    m_inserts->recipeChanged();
    m_loader->scheduleAutosave();
}

void SampleEditorViewModel::beginViewGesture()
{
    // The recipe keeps view and MIDI gestures apart, and its answer decides whether the transport
    // hears of this one.
    if (m_recipe->beginGesture(SampleEditorRecipe::Gesture::view) && m_transport)
        m_transport->beginGesture();
}

void SampleEditorViewModel::endViewGesture()
{
    // The recipe is asked first in the condition, so its gesture ends even when there is no
    // transport. The transport then gets the processing as the gesture left it.
    if (m_recipe->endGesture(SampleEditorRecipe::Gesture::view) && m_transport)
        m_transport->endGesture(processing());
}

void SampleEditorViewModel::beginMIDIGesture()
{
    if (m_recipe->beginGesture(SampleEditorRecipe::Gesture::midi) && m_transport)
        m_transport->beginGesture();
}

void SampleEditorViewModel::endMIDIGesture()
{
    if (m_recipe->endGesture(SampleEditorRecipe::Gesture::midi) && m_transport)
        m_transport->endGesture(processing());
}

void SampleEditorViewModel::reset(ResettableControl control)
{
    // The parts are asked in turn and the first one that owns the control ends the search; what
    // remains is handled below.
    if (m_slices->reset(control) || m_trim->reset(control) || m_dynamics->reset(control))
        return;
    using Kind = ResettableControl::Kind;
    const int i = control.index;
    const auto effectChange = [this, i](bool input) {
        // A control can name an effect that is no longer in the list, and resetting it then does
        // nothing.
        if (i < 0 || i >= static_cast<int>(m_recipe->processing().effects.size()))
            return;
        mutateProcessing([&](SampleProcessing &p) {
            SampleEffect &effect = p.effects[static_cast<std::size_t>(i)];
            (input ? effect.inputGainDB : effect.outputGainDB) = 0;
        });
    };
    switch (control.kind) {
    case Kind::fxIn:
        effectChange(true);
        break;
    case Kind::fxOut:
        effectChange(false);
        break;
    case Kind::loop:
        mutateProcessing([](SampleProcessing &p) { p.loopWholeSample = false; });
        break;
    case Kind::zoom:
        m_viewport->resetZoom();
        break;
    default:
        break;
    }
}

// --- Loading and saving ---

double SampleEditorViewModel::sampleRate() const
{
    return m_loader->sampleRate();
}

void SampleEditorViewModel::startLoading(int binLimit, std::optional<SampleProcessing> restore)
{
    if (m_transports.prewarm)
        m_transports.prewarm();
    m_viewport->setDisplayZoomDB(0);
    // Cancelling also clears the once-per-load mark, so the analysis can run again for the new
    // load.
    m_slices->cancelOnsetAnalysis();
    // The engine opens its output in the load's continuation, as part of the action that loads.
    m_loadAction = AudioAction::current();
    m_loader->startLoading(binLimit, std::move(restore));
}

void SampleEditorViewModel::recipeLoaded(const SampleProcessing &old)
{
    // Passes a loaded recipe on like an edit, but without touching the selected slice.
    processingDidChange(old);
}

void SampleEditorViewModel::waveformLoaded()
{
    m_geometry.clearCaches();
    m_detailLoader->reset(m_sourcePath);
}

void SampleEditorViewModel::engineSourceLoaded(SampleEditorEngine::LoadedSource source)
{
    // The source arrives later, outside the action that began the load. The scope puts that action
    // back in place and has to last until the engine has been set up.
    const AudioAction::Scope loading(m_loadAction);
    useLiveEngine(std::move(source));
}

void SampleEditorViewModel::loadFinished()
{
    // Long files are analysed once the slice or loop page is shown.
    const std::optional<SampleMetadata> &metadata = m_loader->metadata();
    const EditorPage page = m_selection->page();
    // A file of 60 s is analysed at once. One of 61 s waits for the pageChanged handler, unless
    // the slice or loop page is already open.
    if (!metadata || metadata->durationSeconds <= 60 || page == EditorPage::slice ||
        page == EditorPage::loop)
        m_slices->startOnsetAnalysis();
}

void SampleEditorViewModel::aboutToSave(bool autosave)
{
    m_inserts->captureEffectStates(autosave);
}

void SampleEditorViewModel::teardown()
{
    // Loads and analyses are stopped and a waiting engine source is dropped first, so that nothing
    // starts a new engine while the rest is being closed.
    m_loader->cancel();
    m_slices->cancelOnsetAnalysis();
    m_pendingEngineSource.reset();
    m_snap->dropTrimSnaps();
    // Saved after the trim snaps are dropped, so no late snap moves an edge behind the save, and
    // before the inserts shut down, while their states can still be captured.
    m_loader->persistEdit(false);
    if (m_terminationObserver)
        disconnect(m_terminationObserver);
    m_terminationObserver = {};
    stop();
    if (m_transport)
        m_transport->teardown();
    m_inserts->shutDown();
    // A live transport is exchanged for a fresh file transport, or for none without a file maker,
    // so that the torn-down engine is not used again.
    if (m_transport && m_transport->isLive())
        attachTransport(m_transports.file
                            ? m_transports.file(m_sourcePath, m_player, m_recipe->processing())
                            : nullptr);
}

std::optional<SampleProcessing> SampleEditorViewModel::outputProcessing() const
{
    // No output without metadata or with an empty trim. The negated comparison also catches a NaN
    // bound.
    if (!m_loader->metadata() ||
        !(m_recipe->processing().trim.upper - m_recipe->processing().trim.lower > 0))
        return std::nullopt;
    SampleProcessing recipe = m_recipe->processing();
    // Only the copy gets the captured effect states; the recipe stays as it is, so no undo step or
    // autosave comes of it.
    recipe.effects = m_inserts->effectsWithCapturedStates().effects;
    return recipe;
}

// --- Across the parts ---

bool SampleEditorViewModel::setTrimStartAtCursor()
{
    const auto cursor = playheadSourceSeconds();
    if (!cursor)
        return false;
    m_trim->setTrimStart(*cursor, false);
    // With snapping on, the edge may still be waiting for its read. The touch point names the edge
    // and not a time, so it finds the edge wherever it lands.
    m_selection->setLastTouched(TouchPoint::trimStart());
    m_selection->focusTrim();
    return true;
}

bool SampleEditorViewModel::setTrimEndAtCursor()
{
    const auto cursor = playheadSourceSeconds();
    if (!cursor)
        return false;
    m_trim->setTrimEnd(*cursor, false);
    m_selection->setLastTouched(TouchPoint::trimEnd());
    m_selection->focusTrim();
    return true;
}

double SampleEditorViewModel::nudgeStep() const
{
    if (!m_loader->metadata())
        return 0;
    // A step is 1/256 of the visible span, but at least one frame. A 10 s file at zoom 1 gives
    // about 0.039 s; at zoom 2048 the span gives about 0.000019 s, and at 44100 Hz one frame,
    // about 0.000023 s, is used instead. With no rate known, the span alone decides.
    const double step = m_loader->durationSeconds() / m_viewport->zoom() / 256;
    const double rate = m_loader->sampleRate();
    return rate > 0 ? std::max(step, 1 / rate) : step;
}

std::optional<double> SampleEditorViewModel::fadeEdgeDisplaySeconds(const FadeZoneKey &key) const
{
    const double start = m_trim->displayTrimStart();
    // A key without a slice means the trim's own fades. With the trim displayed from 2 over a
    // length of 4, a fade out of 0.5 has its edge at 5.5.
    if (!key.slice) {
        const double length = m_recipe->processing().trim.upper - m_recipe->processing().trim.lower;
        return key.zone == FadeZone::fadeIn ? start + m_recipe->processing().fadeIn
                                            : start + length - m_recipe->processing().fadeOut;
    }
    const int index = *key.slice;
    // The key may be older than the last edit, so its index can lie past the remaining slices.
    if (index < 0 || index >= static_cast<int>(m_recipe->processing().slices.size()))
        return std::nullopt;
    const auto span = sliceSpan(index);
    if (!span)
        return std::nullopt;
    const SampleSlice &slice = m_recipe->processing().slices[static_cast<std::size_t>(index)];
    // The span is relative to the trim start: with the trim displayed from 2, a slice starting at
    // 1 with a fade in of 0.25 has its edge at 3.25.
    return key.zone == FadeZone::fadeIn ? start + span->first + slice.fadeIn
                                        : start + span->first + span->second - slice.fadeOut;
}

std::optional<double> SampleEditorViewModel::touchedDisplaySeconds() const
{
    const std::optional<TouchPoint> &touched = m_selection->lastTouched();
    if (!touched)
        return std::nullopt;
    switch (touched->kind) {
    case TouchPoint::Kind::marker: {
        const double start = m_trim->displayTrimStart();
        for (const SampleSlice &slice : m_recipe->processing().slices) {
            // A marker is remembered by its displayed place and not by its index, with half a
            // millisecond allowed for rounding. Moving the trim start keeps the match, because
            // setTrimRange() shifts the markers the opposite way. Once the marker is moved or
            // removed, there is no match.
            if (std::abs(start + slice.position - touched->displaySeconds) <= 0.0005)
                return start + slice.position;
        }
        return std::nullopt;
    }
    case TouchPoint::Kind::fade:
        return fadeEdgeDisplaySeconds(touched->fade);
    case TouchPoint::Kind::trimStart:
        return m_trim->displayTrimStart();
    case TouchPoint::Kind::trimEnd:
        return m_trim->displayTrimEnd();
    }
    return std::nullopt;
}

void SampleEditorViewModel::setLoopWholeSample(bool on)
{
    mutateProcessing([on](SampleProcessing &p) { p.loopWholeSample = on; });
}

bool SampleEditorViewModel::playSelectedSlice()
{
    std::optional<int> index = m_selection->selectedSlice();
    // With nothing selected the first slice is chosen, and it becomes the selection as well.
    if (!index) {
        if (m_recipe->processing().slices.empty())
            return false;
        index = 0;
    }
    m_selection->setSelectedSlice(index);
    return playSlice(*index);
}

bool SampleEditorViewModel::addSliceMarkerAtCursor()
{
    const std::optional<double> cursor = playheadSourceSeconds();
    if (!cursor)
        return false;
    // Markers count from the displayed trim start, which is the upper bound while reversed. In a
    // trim of 2 to 6, a cursor at source second 5 gives 3 forwards and 1 reversed.
    return m_slices->requestSliceMarker(m_recipe->processing().reverse
                                            ? m_recipe->processing().trim.upper - *cursor
                                            : *cursor - m_recipe->processing().trim.lower);
}

std::optional<SampleProcessing> SampleEditorViewModel::sliceProcessing(int index) const
{
    std::optional<SampleProcessing> slice = m_slices->sliceProcessing(index);
    if (slice) {
        const std::optional<SampleProcessing> output = outputProcessing();
        // The slice takes its effects from the output recipe, which carries the captured states.
        // When there is no output, the recipe's own effects are used.
        slice->effects = output ? output->effects : m_recipe->processing().effects;
    }
    return slice;
}

bool SampleEditorViewModel::toggleZoomToFocus(double width)
{
    // The point touched last comes before the playhead. The playhead is in source time, and
    // sourceSeconds() mirrors it into display time because it works both ways.
    std::optional<double> focus = touchedDisplaySeconds();
    if (!focus) {
        if (const auto playhead = playheadSourceSeconds())
            focus = m_trim->sourceSeconds(*playhead);
    }
    return m_zoom->toggleZoomToFocus(width, focus);
}

// --- Transport host ---

void SampleEditorViewModel::setIsRendering(bool rendering)
{
    if (m_isRendering == rendering)
        return;
    m_isRendering = rendering;
    Q_EMIT isRenderingChanged();
}

void SampleEditorViewModel::setRenderError(std::optional<QString> message)
{
    // A repeated message emits nothing, so the signal marks real changes only.
    if (m_renderError == message)
        return;
    m_renderError = std::move(message);
    Q_EMIT renderErrorChanged();
}

std::optional<std::pair<double, double>> SampleEditorViewModel::sliceSpan(int index) const
{
    return m_slices->sliceSpan(index);
}

RenderProgressFeed &SampleEditorViewModel::renderFeed()
{
    return m_playback->renderFeed();
}

// --- Loop, grid and tempo ---

void SampleEditorViewModel::setTimeSignature(TimeSignature signature)
{
    // The time signature does not pass through processingDidChange(), so its autosave is scheduled
    // here.
    if (m_loopGrid->setTimeSignature(signature))
        m_loader->scheduleAutosave();
}

bool SampleEditorViewModel::setLoopLengthFromBPM(double bpm)
{
    // Without a trim that fits the tempo, nothing is changed. Otherwise the bounds go through
    // setTrimRange(), so the slices and the loop region stay on their audio.
    const std::optional<ClosedRange> trim =
        m_loopGrid->trimForBPM(bpm, m_loader->durationSeconds());
    if (!trim)
        return false;
    m_trim->setTrimRange(trim->lower, trim->upper);
    return true;
}

void SampleEditorViewModel::clearLoopRegion()
{
    mutateProcessing([](SampleProcessing &recipe) { recipe.loopRegion.reset(); });
}

// --- Export ---

void SampleEditorViewModel::makeExportController(const AppSettings &settings, Options &options)
{
    m_exportController = new SampleExportController(
        m_sourcePath, std::move(options.backupBase),
        options.exportChooser ? options.exportChooser() : nullptr, settings, this);
    // Paired with setEditor(nullptr) in the destructor, which detaches the controller before it is
    // deleted.
    m_exportController->setEditor(this);
}

void SampleEditorViewModel::exportSample()
{
    // Captured before the export starts, so that outputProcessing() carries the states the effects
    // have now.
    m_inserts->captureEffectStates(false);
    m_exportController->exportSample();
}

void SampleEditorViewModel::exportSlice(int index)
{
    // sliceProcessing() takes its effects from outputProcessing(), so a slice needs the same
    // capture first.
    m_inserts->captureEffectStates(false);
    m_exportController->exportSlice(index);
}

void SampleEditorViewModel::setIsExporting(bool exporting)
{
    if (m_isExporting == exporting)
        return;
    m_isExporting = exporting;
    Q_EMIT isExportingChanged();
}

} // namespace quillo
