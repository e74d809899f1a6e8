/*
 * Relates bars, meter and trim length to a tempo, and derives the click, the BPM readouts and a
 * fitting trim from them. The setters store a value and signal; the getters compute afresh from
 * the recipe's current trim, so nothing derived is cached and a recipe change signals nothing from
 * here. Loop evidence has to be set before its seam and onsets, which are dropped without it. A
 * load then remembers its bars, and followSuggestedBars settles them once.
 */
#include "editor/SampleEditorLoopGrid.h"

#include "editor/SampleEditorRecipe.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillo {
namespace {

// The quarter notes in `bars` bars; none when the bars or the meter cannot make a tempo.
std::optional<double> quarterNotes(int bars, const TimeSignature &signature)
{
    if (bars < 1 || signature.beats < 1 || signature.unit < 1)
        return std::nullopt;
    // A beat lasts 4 / unit quarter notes: two bars of 6/8 give 6 * 4 / 8 * 2 = 6.
    return signature.beats * 4.0 / signature.unit * bars;
}

} // namespace

// The recipe is kept by reference, so it must outlive this object.
SampleEditorLoopGrid::SampleEditorLoopGrid(const SampleEditorRecipe &recipe, QObject *parent)
    : QObject(parent), m_recipe(recipe)
{}

void SampleEditorLoopGrid::setLoopBars(int bars)
{
    if (m_loopBars == bars)
        return;
    m_loopBars = bars;
    Q_EMIT loopBarsChanged();
    Q_EMIT clickTrackChanged();
}

bool SampleEditorLoopGrid::setTimeSignature(TimeSignature signature)
{
    // Compared before the store overwrites the old signature; an unchanged one still signals
    // timeSignatureChanged but leaves the click alone.
    const bool changed = signature != m_timeSignature;
    m_timeSignature = signature;
    Q_EMIT timeSignatureChanged();
    if (changed)
        Q_EMIT clickTrackChanged();
    return changed;
}

void SampleEditorLoopGrid::setMetronome(bool on)
{
    const bool changed = on != m_metronome;
    m_metronome = on;
    Q_EMIT metronomeChanged();
    if (changed)
        Q_EMIT clickTrackChanged();
}

void SampleEditorLoopGrid::setClickVolume(float volume)
{
    m_clickVolume = volume;
    Q_EMIT clickTrackChanged();
}

void SampleEditorLoopGrid::setFileLoopIsPingPong(bool pingPong)
{
    if (m_fileLoopIsPingPong == pingPong)
        return;
    m_fileLoopIsPingPong = pingPong;
    Q_EMIT fileLoopIsPingPongChanged();
}

void SampleEditorLoopGrid::setLoopEvidence(LoopDetector::Evidence evidence)
{
    m_loopEvidence = std::move(evidence);
    Q_EMIT loopEvidenceChanged();
}

void SampleEditorLoopGrid::setSeam(LoopDetector::Seam seam)
{
    if (!m_loopEvidence)
        return;
    m_loopEvidence->seam = seam;
    Q_EMIT loopEvidenceChanged();
}

void SampleEditorLoopGrid::setOnsets(std::vector<OnsetDetector::Onset> onsets)
{
    if (!m_loopEvidence)
        return;
    m_loopEvidence->onsets = std::move(onsets);
    Q_EMIT loopEvidenceChanged();
}

std::optional<ClickTrack> SampleEditorLoopGrid::clickTrack() const
{
    const SampleProcessing &recipe = m_recipe.processing();
    const double length = recipe.trim.upper - recipe.trim.lower;
    // The negated comparison also turns away a NaN length, which `length <= 0` would let through.
    if (!recipe.loopWholeSample || m_loopBars < 1 || !(length > 0) || m_timeSignature.beats <= 0 ||
        m_timeSignature.unit <= 0)
        return std::nullopt;
    const double quarters = m_timeSignature.beats * 4.0 / m_timeSignature.unit;
    ClickTrack click;
    // Two bars of 4/4 over 4 seconds give 8 * 60 / 4 = 120. The value stays unrounded, unlike
    // loopBPM, so that the click does not drift against the loop.
    click.bpmQuarter = quarters * m_loopBars * 60.0 / length;
    click.beatsPerBar = m_timeSignature.beats;
    click.unit = m_timeSignature.unit;
    click.enabled = m_metronome;
    click.volume = m_clickVolume;
    return click;
}

LoopDetector::Result
SampleEditorLoopGrid::loopSuggestion(const std::optional<SampleMetadata> &metadata) const
{
    if (!m_loopEvidence || !metadata)
        return {};
    // The chosen bars are not passed on: the suggestion rests on evidence, meter and trim, so
    // followSuggestedBars can compare it with them.
    return LoopDetector::suggest(*m_loopEvidence, m_timeSignature.beats, m_timeSignature.unit,
                                 m_recipe.processing().trim.lower, m_recipe.processing().trim.upper,
                                 metadata->sampleRate);
}

std::optional<double> SampleEditorLoopGrid::loopBPM() const
{
    const std::optional<double> quarters = quarterNotes(m_loopBars, m_timeSignature);
    const double length = m_recipe.processing().trim.upper - m_recipe.processing().trim.lower;
    if (!quarters || !(length > 0))
        return std::nullopt;
    // Scaling by 10 around the rounding keeps one decimal: 4 quarters in 1.9 seconds are
    // 126.3157…, shown as 126.3.
    return std::round(*quarters * 60 / length * 10) / 10;
}

std::optional<double>
SampleEditorLoopGrid::gridBPM(GridSwitch grid, const std::optional<SampleMetadata> &metadata) const
{
    if (grid == GridSwitch::off)
        return std::nullopt;
    const std::optional<double> quarters = quarterNotes(m_loopBars, m_timeSignature);
    const double length = m_recipe.processing().trim.upper - m_recipe.processing().trim.lower;
    const std::optional<double> loopTempo =
        quarters && length > 0 ? std::optional<double>(*quarters * 60 / length) : std::nullopt;
    // A whole-sample loop takes its tempo from the bars even when that yields none; the suggestion
    // is not consulted.
    if (m_recipe.processing().loopWholeSample)
        return loopTempo;
    const LoopDetector::Result suggestion = loopSuggestion(metadata);
    if (suggestion.fits)
        return suggestion.fits->bpm;
    // Without a fitting suggestion, `on` falls back to the tempo of the bars, while `automatic`
    // shows no grid.
    return grid == GridSwitch::on ? loopTempo : std::nullopt;
}

std::optional<ClosedRange> SampleEditorLoopGrid::trimForBPM(double bpm, double duration) const
{
    const std::optional<double> quarters = quarterNotes(m_loopBars, m_timeSignature);
    if (!quarters || !(bpm > 0) || !(duration > 0))
        return std::nullopt;
    // Two bars of 4/4 at 120 BPM need 8 * 60 / 120 = 4 seconds.
    const double seconds = *quarters * 60 / bpm;
    const ClosedRange trim = m_recipe.processing().trim;
    if (!m_recipe.processing().reverse) {
        // Forward output starts at the lower edge, so only the end moves. With the trim starting
        // at 1 and 4 seconds needed it ends at 5, or at 4.5 in a file that long, which is then
        // shorter than the bars ask for.
        const double end = std::min(trim.lower + seconds, duration);
        if (!(trim.lower < end))
            return std::nullopt;
        return ClosedRange{trim.lower, end};
    }
    // Reversed output starts at the upper edge, so that one stays and the start moves, no further
    // than the file's beginning.
    const double start = std::max(trim.upper - seconds, 0.0);
    if (!(start < trim.upper))
        return std::nullopt;
    return ClosedRange{start, trim.upper};
}

std::optional<LoopDetector::Seam>
SampleEditorLoopGrid::loopSeamReadout(const std::optional<SampleMetadata> &metadata) const
{
    if (!m_loopEvidence || !m_loopEvidence->seam || !metadata || !(metadata->sampleRate > 0))
        return std::nullopt;
    const double sample = 1 / metadata->sampleRate;
    const double duration = metadata->durationSeconds;
    const SampleProcessing &recipe = m_recipe.processing();
    // Each edge may miss the end of the file by one sample, so rounding in the trim does not hide
    // the seam.
    if (!(recipe.trim.lower <= sample && duration - sample <= recipe.trim.upper) ||
        recipe.fadeIn != 0 || recipe.fadeOut != 0)
        return std::nullopt;
    // A copy, so the swap for reversed output leaves the stored evidence in file order.
    LoopDetector::Seam seam = *m_loopEvidence->seam;
    if (recipe.reverse)
        std::swap(seam.lead, seam.tail);
    return seam;
}

void SampleEditorLoopGrid::followSuggestedBars(const std::optional<SampleMetadata> &metadata)
{
    // Compared by value: bars changed and then set back to the load's count still count as kept.
    if (m_barsAtLoad && m_loopBars == *m_barsAtLoad) {
        if (const LoopDetector::Result suggestion = loopSuggestion(metadata); suggestion.fits)
            setLoopBars(suggestion.fits->bars);
    }
    // Runs whether or not a suggestion fitted, so a later call changes nothing until
    // rememberBarsAtLoad is called again.
    m_barsAtLoad.reset();
}

} // namespace quillo
