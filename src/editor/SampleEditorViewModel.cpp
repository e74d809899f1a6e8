#include "editor/SampleEditorViewModel.h"

#include "audio/AudioPlayerService.h"
#include "editor/SampleEditorEffectMeters.h"
#include "editor/SampleEditorPlayback.h"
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
    m_loader = new SampleEditorLoader(
        *this, m_sourcePath,
        {options.editStore ? *options.editStore : SampleEditStore::shared(),
         options.peakCache ? *options.peakCache : WaveformPeakCache::shared(), m_clock,
         options.fingerprintsSource},
        *m_recipe, *m_loopGrid, *m_viewport, this);
    connect(m_recipe, &SampleEditorRecipe::processingChanged, this,
            &SampleEditorViewModel::processingChanged);
    connect(m_loopGrid, &SampleEditorLoopGrid::timeSignatureChanged, this,
            &SampleEditorViewModel::timeSignatureChanged);
    connect(m_loopGrid, &SampleEditorLoopGrid::loopEvidenceChanged, this,
            &SampleEditorViewModel::loopEvidenceChanged);
    connect(m_selection, &SampleEditorSelection::pageChanged, this, [this] {
        const EditorPage page = m_selection->page();
        if (page == EditorPage::slice || page == EditorPage::loop)
            startOnsetAnalysis();
    });
    connect(m_loopGrid, &SampleEditorLoopGrid::clickTrackChanged, this, [this] {
        if (m_transport)
            m_transport->setClickTrack(clickTrack());
    });
    makeExportController(settings, options);
    if (m_transports.file)
        attachTransport(m_transports.file(m_sourcePath, m_player, m_recipe->processing()));
    else
        m_effectMeters->setAvailable(false);
    if (auto *app = QCoreApplication::instance()) {
        m_terminationObserver =
            connect(app, &QCoreApplication::aboutToQuit, this, [this] { teardown(); });
    }
}

SampleEditorViewModel::~SampleEditorViewModel()
{
    m_loader->cancel();
    cancelOnsetAnalysis();
    // Before the playback and its progress feed, which a running export reports into.
    m_exportController->setEditor(nullptr);
    delete m_exportController;
    if (m_transport) {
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
    if (const std::optional<SampleProcessing> old = m_recipe->mutate(change))
        recipeStepped(*old);
}

void SampleEditorViewModel::recipeStepped(const SampleProcessing &old)
{
    processingDidChange(old);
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
    if (m_recipe->processing() == old)
        return;
    if (m_transport) {
        m_transport->setProcessing(m_recipe->processing());
        m_transport->setClickTrack(clickTrack());
    }
    m_inserts->recipeChanged();
    m_loader->scheduleAutosave();
}

void SampleEditorViewModel::beginViewGesture()
{
    if (m_recipe->beginGesture(SampleEditorRecipe::Gesture::view) && m_transport)
        m_transport->beginGesture();
}

void SampleEditorViewModel::endViewGesture()
{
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
    using Kind = ResettableControl::Kind;
    const int i = control.index;
    const auto sliceChange = [this, i](const std::function<void(SampleSlice &)> &change,
                                       bool clearsError) {
        if (i < 0 || i >= static_cast<int>(m_recipe->processing().slices.size()))
            return;
        mutateProcessing(
            [&](SampleProcessing &p) { change(p.slices[static_cast<std::size_t>(i)]); });
        if (clearsError)
            setRenderError(std::nullopt);
    };
    const auto effectChange = [this, i](bool input) {
        if (i < 0 || i >= static_cast<int>(m_recipe->processing().effects.size()))
            return;
        mutateProcessing([&](SampleProcessing &p) {
            SampleEffect &effect = p.effects[static_cast<std::size_t>(i)];
            (input ? effect.inputGainDB : effect.outputGainDB) = 0;
        });
    };
    const auto recipe = [this](const std::function<void(SampleProcessing &)> &change) {
        mutateProcessing(change);
    };
    switch (control.kind) {
    case Kind::sliceGain:
        sliceChange([](SampleSlice &s) { s.gainDB = 0; }, true);
        break;
    case Kind::sliceFadeIn:
        sliceChange([](SampleSlice &s) { s.fadeIn = 0, s.fadeInCurve = 0; }, false);
        break;
    case Kind::sliceFadeOut:
        sliceChange([](SampleSlice &s) { s.fadeOut = 0, s.fadeOutCurve = 0; }, false);
        break;
    case Kind::sliceFadeInCurve:
        sliceChange([](SampleSlice &s) { s.fadeInCurve = 0; }, false);
        break;
    case Kind::sliceFadeOutCurve:
        sliceChange([](SampleSlice &s) { s.fadeOutCurve = 0; }, false);
        break;
    case Kind::sliceReverse:
        if (i >= 0 && i < static_cast<int>(m_recipe->processing().slices.size()) &&
            m_recipe->processing().slices[static_cast<std::size_t>(i)].reverse)
            sliceChange([](SampleSlice &s) { s.reverse = false; }, true);
        break;
    case Kind::sliceNormalize:
        sliceChange([](SampleSlice &s) { s.normalize = false; }, true);
        break;
    case Kind::slice:
        sliceChange(
            [](SampleSlice &s) {
                const double position = s.position;
                s = SampleSlice{};
                s.position = position;
            },
            true);
        break;
    case Kind::fxIn:
        effectChange(true);
        break;
    case Kind::fxOut:
        effectChange(false);
        break;
    case Kind::gain:
        recipe([](SampleProcessing &p) { p.gainDB = 0; });
        break;
    case Kind::inputGain:
        recipe([](SampleProcessing &p) { p.inputGainDB.reset(); });
        break;
    case Kind::limiterCeiling:
        recipe([](SampleProcessing &p) { p.limiterCeilingDB.reset(); });
        break;
    case Kind::limiterRelease:
        recipe([](SampleProcessing &p) {
            p.limiterReleaseMS.reset();
            p.limiterAutoRelease.reset();
        });
        break;
    case Kind::compressorThreshold:
        editCompressor([](CompressorSettings &c) { c.thresholdDB = -18; });
        break;
    case Kind::compressorRatio:
        editCompressor([](CompressorSettings &c) { c.ratio = 4; });
        break;
    case Kind::compressorAttack:
        editCompressor(
            [](CompressorSettings &c) { c.attackMS = c.style == CompressorStyle::bus ? 30 : 10; });
        break;
    case Kind::compressorRelease:
        editCompressor([](CompressorSettings &c) { c.releaseMS = 120; });
        break;
    case Kind::compressorKnee:
        editCompressor([](CompressorSettings &c) { c.kneeDB = 6; });
        break;
    case Kind::compressorMakeup:
        editCompressor([](CompressorSettings &c) { c.makeupDB.reset(); });
        break;
    case Kind::compressorHold:
        editCompressor([](CompressorSettings &c) { c.holdMS.reset(); });
        break;
    case Kind::compressorSidechainHPF:
        editCompressor([](CompressorSettings &c) { c.sidechainHPFHz.reset(); });
        break;
    case Kind::compressorMix:
        editCompressor([](CompressorSettings &c) { c.mix.reset(); });
        break;
    case Kind::compressorStyle:
        setCompressorStyle(CompressorStyle::clean);
        break;
    case Kind::compressorBusRelease:
        editCompressor([](CompressorSettings &c) { c.busRelease.reset(); });
        break;
    case Kind::tapeDrive:
        editTape([](TapeSettings &t) { t.driveDB = 6; });
        break;
    case Kind::tapeBias:
        editTape([](TapeSettings &t) { t.biasDB.reset(); });
        break;
    case Kind::tapeTone:
        editTape([](TapeSettings &t) { t.tone = 0; });
        break;
    case Kind::tapeMix:
        editTape([](TapeSettings &t) { t.mix = 1.0; });
        break;
    case Kind::tapeSpeed:
        editTape([](TapeSettings &t) { t.speed.reset(); });
        break;
    case Kind::tapeMode:
        editTape([](TapeSettings &t) { t.mode.reset(); });
        break;
    case Kind::tapeWowFlutter:
        editTape([](TapeSettings &t) { t.wowFlutter.reset(); });
        break;
    case Kind::tapeHiss:
        editTape([](TapeSettings &t) { t.hiss.reset(); });
        break;
    case Kind::tapeDropouts:
        editTape([](TapeSettings &t) { t.dropouts.reset(); });
        break;
    case Kind::limiterStyle:
        recipe([](SampleProcessing &p) { p.limiterStyle.reset(); });
        break;
    case Kind::trimStart: {
        const double duration = m_loader->durationSeconds();
        if (m_recipe->processing().reverse)
            setTrimRange(m_recipe->processing().trim.lower, duration);
        else
            setTrimRange(0, m_recipe->processing().trim.upper);
        break;
    }
    case Kind::trimEnd: {
        const double duration = m_loader->durationSeconds();
        if (m_recipe->processing().reverse)
            setTrimRange(0, m_recipe->processing().trim.upper);
        else
            setTrimRange(m_recipe->processing().trim.lower, duration);
        break;
    }
    case Kind::fadeIn:
        recipe([](SampleProcessing &p) { p.fadeIn = 0, p.fadeInCurve = 0; });
        break;
    case Kind::fadeOut:
        recipe([](SampleProcessing &p) { p.fadeOut = 0, p.fadeOutCurve = 0; });
        break;
    case Kind::fadeInCurve:
        recipe([](SampleProcessing &p) { p.fadeInCurve = 0; });
        break;
    case Kind::fadeOutCurve:
        recipe([](SampleProcessing &p) { p.fadeOutCurve = 0; });
        break;
    case Kind::normalize:
        recipe([](SampleProcessing &p) { p.normalize = false; });
        break;
    case Kind::reverse:
        recipe([](SampleProcessing &p) { p.reverse = false; });
        break;
    case Kind::limit:
        recipe([](SampleProcessing &p) { p.limit = false; });
        break;
    case Kind::loop:
        recipe([](SampleProcessing &p) { p.loopWholeSample = false; });
        break;
    case Kind::zoom:
        m_viewport->resetZoom();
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
    m_viewport->setDisplayZoomDB(0);
    cancelOnsetAnalysis();
    m_loader->startLoading(binLimit, std::move(restore));
}

void SampleEditorViewModel::recipeLoaded(const SampleProcessing &old)
{
    processingDidChange(old);
}

void SampleEditorViewModel::waveformLoaded()
{
    m_geometry.clearCaches();
    m_detailLoader->reset(m_sourcePath);
}

void SampleEditorViewModel::engineSourceLoaded(SampleEditorEngine::LoadedSource source)
{
    useLiveEngine(std::move(source));
}

void SampleEditorViewModel::loadFinished()
{
    // Long files are analysed once the slice or loop page is shown.
    const std::optional<SampleMetadata> &metadata = m_loader->metadata();
    const EditorPage page = m_selection->page();
    if (!metadata || metadata->durationSeconds <= 60 || page == EditorPage::slice ||
        page == EditorPage::loop)
        startOnsetAnalysis();
}

void SampleEditorViewModel::aboutToSave(bool autosave)
{
    m_inserts->captureEffectStates(autosave);
}

void SampleEditorViewModel::teardown()
{
    m_loader->cancel();
    cancelOnsetAnalysis();
    m_pendingEngineSource.reset();
    m_snapReader.reset();
    ++m_snapGeneration[0];
    ++m_snapGeneration[1];
    m_loader->persistEdit(false);
    if (m_terminationObserver)
        disconnect(m_terminationObserver);
    m_terminationObserver = {};
    stop();
    if (m_transport)
        m_transport->teardown();
    m_inserts->shutDown();
    if (m_transport && m_transport->isLive())
        attachTransport(m_transports.file
                            ? m_transports.file(m_sourcePath, m_player, m_recipe->processing())
                            : nullptr);
}

std::optional<SampleProcessing> SampleEditorViewModel::outputProcessing() const
{
    if (!m_loader->metadata() ||
        !(m_recipe->processing().trim.upper - m_recipe->processing().trim.lower > 0))
        return std::nullopt;
    SampleProcessing recipe = m_recipe->processing();
    recipe.effects = m_inserts->effectsWithCapturedStates().effects;
    return recipe;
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
    if (m_renderError == message)
        return;
    m_renderError = std::move(message);
    Q_EMIT renderErrorChanged();
}

std::optional<std::pair<double, double>> SampleEditorViewModel::sliceSpan(int index) const
{
    const double length =
        std::max(m_recipe->processing().trim.upper - m_recipe->processing().trim.lower, 0.0);
    const auto regions = m_recipe->processing().sliceRegions(length);
    if (index < 0 || index >= static_cast<int>(regions.size()))
        return std::nullopt;
    const auto &region = regions[static_cast<std::size_t>(index)];
    if (!(region.start < region.end))
        return std::nullopt;
    return std::pair{region.start, region.end - region.start};
}

RenderProgressFeed &SampleEditorViewModel::renderFeed()
{
    return m_playback->renderFeed();
}

} // namespace quillo
