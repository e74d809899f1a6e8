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
namespace {

// The indexes into `slices` of the markers inside 0 … length, in region order.
std::vector<std::size_t> regionSlices(const std::vector<SampleSlice> &slices, double length)
{
    std::vector<std::size_t> inside;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        if (slices[i].position >= 0 && slices[i].position < length)
            inside.push_back(i);
    }
    std::stable_sort(inside.begin(), inside.end(), [&slices](std::size_t a, std::size_t b) {
        return slices[a].position < slices[b].position;
    });
    return inside;
}

} // namespace

std::optional<SampleEditorViewModel::EditorPage> SampleEditorViewModel::pageFromRaw(int raw)
{
    if (raw < 1 || raw > 5)
        return std::nullopt;
    return static_cast<EditorPage>(raw);
}

const std::array<SampleEditorViewModel::EditorPage, 5> &SampleEditorViewModel::allPages()
{
    static const std::array<EditorPage, 5> pages{
        EditorPage::trim, EditorPage::slice, EditorPage::loop, EditorPage::fx, EditorPage::output};
    return pages;
}

SampleEditorViewModel::SampleEditorViewModel(QString sourcePath, AudioPlayerService &player,
                                             const AppSettings &settings, Options options,
                                             QObject *parent)
    : QObject(parent), m_sourcePath(std::move(sourcePath)), m_player(player),
      m_editStore(options.editStore ? *options.editStore : SampleEditStore::shared()),
      m_peakCache(options.peakCache ? *options.peakCache : WaveformPeakCache::shared()),
      m_fingerprintsSource(options.fingerprintsSource),
      m_clock(options.clock ? *options.clock : Clock::steady()),
      m_transports(std::move(options.transports)), m_playback(new SampleEditorPlayback(this)),
      m_effectMeters(new SampleEditorEffectMeters(this))
{
    m_effectTargets = options.effectTargets ? options.effectTargets : &EffectTargetMemory::shared();
    makeExportController(settings, options);
    if (m_transports.file)
        attachTransport(m_transports.file(m_sourcePath, m_player, m_processing));
    else
        m_effectMeters->setAvailable(false);
    if (auto *app = QCoreApplication::instance()) {
        m_terminationObserver =
            connect(app, &QCoreApplication::aboutToQuit, this, [this] { teardown(); });
    }
}

SampleEditorViewModel::~SampleEditorViewModel()
{
    cancelLoad();
    m_clock.cancel(m_autosave);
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
    const double length = std::max(recipe.trim.upper - recipe.trim.lower, 0.0);
    recipe.fadeIn = std::min(length, std::max(recipe.fadeIn, 0.0));
    recipe.fadeOut = std::min(std::max(length - recipe.fadeIn, 0.0), std::max(recipe.fadeOut, 0.0));

    const auto regions = recipe.sliceRegions(length);
    const auto owners = regionSlices(recipe.slices, length);
    for (std::size_t i = 0; i < regions.size() && i < owners.size(); ++i) {
        recipe.slices[owners[i]].fadeIn = regions[i].fadeIn;
        recipe.slices[owners[i]].fadeOut = regions[i].fadeOut;
    }

    if (recipe.loopRegion) {
        SampleLoopRegion &region = *recipe.loopRegion;
        region.end = std::min(region.end, length);
        if (recipe.loopWholeSample || region.end - std::max(region.start, 0.0) < 0.001)
            recipe.loopRegion.reset();
        else
            region.start = std::max(region.start, 0.0);
    }
    return recipe;
}

void SampleEditorViewModel::mutateProcessing(const std::function<void(SampleProcessing &)> &change)
{
    const SampleProcessing old = m_processing;
    SampleProcessing copy = old;
    change(copy);
    copy = normalized(std::move(copy));
    if (copy == old)
        return;
    pushUndo(old);
    publishProcessing(std::move(copy));
    processingDidChange(old);
    clampSelectedSlice();
}

void SampleEditorViewModel::publishProcessing(SampleProcessing recipe)
{
    m_processing = std::move(recipe);
    Q_EMIT processingChanged();
}

void SampleEditorViewModel::pushUndo(const SampleProcessing &old)
{
    if (m_viewGesture || m_midiGesture) {
        if (m_gestureRecorded)
            return;
        m_gestureRecorded = true;
    }
    if (m_undoStack.size() >= kUndoLimit)
        m_undoStack.erase(m_undoStack.begin());
    m_undoStack.push_back(old);
    m_redoStack.clear();
}

bool SampleEditorViewModel::step(std::vector<SampleProcessing> &from,
                                 std::vector<SampleProcessing> &to)
{
    if (from.empty())
        return false;
    SampleProcessing recipe = std::move(from.back());
    from.pop_back();
    to.push_back(m_processing);
    const SampleProcessing old = m_processing;
    publishProcessing(std::move(recipe));
    processingDidChange(old);
    clampSelectedSlice();
    return true;
}

bool SampleEditorViewModel::undo()
{
    return step(m_undoStack, m_redoStack);
}

bool SampleEditorViewModel::redo()
{
    return step(m_redoStack, m_undoStack);
}

void SampleEditorViewModel::processingDidChange(const SampleProcessing &old)
{
    if (m_processing == old)
        return;
    if (m_transport) {
        m_transport->setProcessing(m_processing);
        m_transport->setClickTrack(clickTrack());
    }
    if (!m_capturingEffectStates) {
        cancelEffectMatch();
        setNoSignalEffectSlot(std::nullopt);
    }
    syncEffectChain();
    scheduleAutosave();
}

void SampleEditorViewModel::clampSelectedSlice()
{
    if (!m_selectedSlice)
        return;
    const int count = static_cast<int>(m_processing.slices.size());
    const int n = *m_selectedSlice;
    if (n >= 0 && n < count)
        return;
    setSelectedSlice(count > 0 ? std::optional<int>(std::min(count - 1, n)) : std::nullopt);
}

void SampleEditorViewModel::beginGesture(bool &flag, bool other)
{
    if (flag)
        return;
    flag = true;
    if (!other) {
        m_gestureRecorded = false;
        if (m_transport)
            m_transport->beginGesture();
    }
}

void SampleEditorViewModel::endGesture(bool &flag, bool other)
{
    if (!flag)
        return;
    flag = false;
    if (!other) {
        m_gestureRecorded = false;
        if (m_transport)
            m_transport->endGesture(m_processing);
    }
}

void SampleEditorViewModel::beginViewGesture()
{
    beginGesture(m_viewGesture, m_midiGesture);
}

void SampleEditorViewModel::endViewGesture()
{
    endGesture(m_viewGesture, m_midiGesture);
}

void SampleEditorViewModel::beginMIDIGesture()
{
    beginGesture(m_midiGesture, m_viewGesture);
}

void SampleEditorViewModel::endMIDIGesture()
{
    endGesture(m_midiGesture, m_viewGesture);
}

void SampleEditorViewModel::setPage(EditorPage page)
{
    if (page == m_page)
        return;
    if (m_page == EditorPage::slice && m_selectedSlice)
        setSelectedSlice(std::nullopt);
    m_page = page;
    Q_EMIT pageChanged();
    if (page == EditorPage::slice || page == EditorPage::loop)
        startOnsetAnalysis();
}

void SampleEditorViewModel::reset(ResettableControl control)
{
    using Kind = ResettableControl::Kind;
    const int i = control.index;
    const auto sliceChange = [this, i](const std::function<void(SampleSlice &)> &change,
                                       bool clearsError) {
        if (i < 0 || i >= static_cast<int>(m_processing.slices.size()))
            return;
        mutateProcessing(
            [&](SampleProcessing &p) { change(p.slices[static_cast<std::size_t>(i)]); });
        if (clearsError)
            setRenderError(std::nullopt);
    };
    const auto effectChange = [this, i](bool input) {
        if (i < 0 || i >= static_cast<int>(m_processing.effects.size()))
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
        if (i >= 0 && i < static_cast<int>(m_processing.slices.size()) &&
            m_processing.slices[static_cast<std::size_t>(i)].reverse)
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
        const double duration = m_metadata ? m_metadata->durationSeconds : 0;
        if (m_processing.reverse)
            setTrimRange(m_processing.trim.lower, duration);
        else
            setTrimRange(0, m_processing.trim.upper);
        break;
    }
    case Kind::trimEnd: {
        const double duration = m_metadata ? m_metadata->durationSeconds : 0;
        if (m_processing.reverse)
            setTrimRange(0, m_processing.trim.upper);
        else
            setTrimRange(m_processing.trim.lower, duration);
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
        resetZoom();
        break;
    }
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
    const double length = std::max(m_processing.trim.upper - m_processing.trim.lower, 0.0);
    const auto regions = m_processing.sliceRegions(length);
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

void SampleEditorViewModel::setSelectedSlice(std::optional<int> index)
{
    const bool changed = index != m_selectedSlice;
    m_selectedSlice = index;
    Q_EMIT selectedSliceChanged();
    if (changed)
        m_zoomMemory.reset();
    if (changed && m_editFocus) {
        m_editFocus.reset();
        Q_EMIT editFocusChanged();
    }
}

// --- Loop grid ---

void SampleEditorViewModel::setLoopBars(int bars)
{
    if (m_loopBars == bars)
        return;
    m_loopBars = bars;
    Q_EMIT loopBarsChanged();
    if (m_transport)
        m_transport->setClickTrack(clickTrack());
}

void SampleEditorViewModel::setTimeSignature(TimeSignature signature)
{
    const bool changed = signature != m_timeSignature;
    m_timeSignature = signature;
    Q_EMIT timeSignatureChanged();
    if (!changed)
        return;
    if (m_transport)
        m_transport->setClickTrack(clickTrack());
    scheduleAutosave();
}

std::optional<ClickTrack> SampleEditorViewModel::clickTrack() const
{
    const double length = m_processing.trim.upper - m_processing.trim.lower;
    if (!m_processing.loopWholeSample || m_loopBars < 1 || !(length > 0) ||
        m_timeSignature.beats <= 0 || m_timeSignature.unit <= 0)
        return std::nullopt;
    const double quarters = m_timeSignature.beats * 4.0 / m_timeSignature.unit;
    ClickTrack click;
    click.bpmQuarter = quarters * m_loopBars * 60.0 / length;
    click.beatsPerBar = m_timeSignature.beats;
    click.unit = m_timeSignature.unit;
    click.enabled = m_metronome;
    click.volume = m_clickVolume;
    return click;
}

LoopDetector::Result SampleEditorViewModel::loopSuggestion() const
{
    if (!m_loopEvidence || !m_metadata)
        return {};
    return LoopDetector::suggest(*m_loopEvidence, m_timeSignature.beats, m_timeSignature.unit,
                                 m_processing.trim.lower, m_processing.trim.upper,
                                 m_metadata->sampleRate);
}

} // namespace quillo
