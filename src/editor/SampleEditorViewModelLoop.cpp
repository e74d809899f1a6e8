// Loop, grid and tempo of the sample editor's view model.
#include "editor/SampleEditorViewModel.h"

#include <cmath>

namespace quillo {
namespace {

// The quarter notes in `bars` bars; none when the bars or the meter cannot make a tempo.
std::optional<double> quarterNotes(int bars, const TimeSignature &signature)
{
    if (bars < 1 || signature.beats < 1 || signature.unit < 1)
        return std::nullopt;
    return signature.beats * 4.0 / signature.unit * bars;
}

} // namespace

void SampleEditorViewModel::setMetronome(bool on)
{
    const bool changed = on != m_metronome;
    m_metronome = on;
    Q_EMIT metronomeChanged();
    if (changed && m_transport)
        m_transport->setClickTrack(clickTrack());
}

void SampleEditorViewModel::setClickVolume(float volume)
{
    m_clickVolume = volume;
    if (m_transport)
        m_transport->setClickTrack(clickTrack());
}

std::optional<double> SampleEditorViewModel::loopBPM() const
{
    const std::optional<double> quarters = quarterNotes(m_loopBars, m_timeSignature);
    const double length = m_recipe->processing().trim.upper - m_recipe->processing().trim.lower;
    if (!quarters || !(length > 0))
        return std::nullopt;
    return std::round(*quarters * 60 / length * 10) / 10;
}

std::optional<double> SampleEditorViewModel::gridBPM(GridSwitch grid) const
{
    if (grid == GridSwitch::off)
        return std::nullopt;
    const std::optional<double> quarters = quarterNotes(m_loopBars, m_timeSignature);
    const double length = m_recipe->processing().trim.upper - m_recipe->processing().trim.lower;
    const std::optional<double> loopTempo =
        quarters && length > 0 ? std::optional<double>(*quarters * 60 / length) : std::nullopt;
    if (m_recipe->processing().loopWholeSample)
        return loopTempo;
    const LoopDetector::Result suggestion = loopSuggestion();
    if (suggestion.fits)
        return suggestion.fits->bpm;
    return grid == GridSwitch::on ? loopTempo : std::nullopt;
}

bool SampleEditorViewModel::setLoopLengthFromBPM(double bpm)
{
    const std::optional<double> quarters = quarterNotes(m_loopBars, m_timeSignature);
    const double duration = m_metadata ? m_metadata->durationSeconds : 0;
    if (!quarters || !(bpm > 0) || !(duration > 0))
        return false;
    const double seconds = *quarters * 60 / bpm;
    const ClosedRange trim = m_recipe->processing().trim;
    if (!m_recipe->processing().reverse) {
        const double end = std::min(trim.lower + seconds, duration);
        if (!(trim.lower < end))
            return false;
        setTrimRange(trim.lower, end);
        return true;
    }
    const double start = std::max(trim.upper - seconds, 0.0);
    if (!(start < trim.upper))
        return false;
    setTrimRange(start, trim.upper);
    return true;
}

std::optional<LoopDetector::Seam> SampleEditorViewModel::loopSeamReadout() const
{
    if (!m_loopEvidence || !m_loopEvidence->seam || !m_metadata || !(m_metadata->sampleRate > 0))
        return std::nullopt;
    const double sample = 1 / m_metadata->sampleRate;
    const double duration = m_metadata->durationSeconds;
    const SampleProcessing &recipe = m_recipe->processing();
    if (!(recipe.trim.lower <= sample && duration - sample <= recipe.trim.upper) ||
        recipe.fadeIn != 0 || recipe.fadeOut != 0)
        return std::nullopt;
    LoopDetector::Seam seam = *m_loopEvidence->seam;
    if (recipe.reverse)
        std::swap(seam.lead, seam.tail);
    return seam;
}

void SampleEditorViewModel::clearLoopRegion()
{
    mutateProcessing([](SampleProcessing &recipe) { recipe.loopRegion.reset(); });
}

void SampleEditorViewModel::followSuggestedBars()
{
    if (m_barsAtLoad && m_loopBars == *m_barsAtLoad) {
        if (const LoopDetector::Result suggestion = loopSuggestion(); suggestion.fits)
            setLoopBars(suggestion.fits->bars);
    }
    m_barsAtLoad.reset();
}

} // namespace quillo
