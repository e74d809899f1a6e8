#pragma once

#include "samples/LoopDetector.h"
#include "samples/SampleMetadata.h"
#include "samples/dsp/ClickTrack.h"
#include "samples/dsp/SampleProcessing.h"

#include <QObject>

#include <optional>
#include <vector>

namespace quillo {

class SampleEditorRecipe;

// The sample editor's loop grid: the bars the trimmed loop spans, its time signature, the
// metronome, and the loop evidence of the file (seam, onsets, name and tempo hints) that
// suggests the bars and the tempo. Reads the recipe; the file's metadata is passed in where
// needed. Owned by the editor's view model. GUI thread.
class SampleEditorLoopGrid : public QObject
{
    Q_OBJECT

public:
    enum class GridSwitch { automatic = 0, on = 1, off = 2 };

    explicit SampleEditorLoopGrid(const SampleEditorRecipe &recipe, QObject *parent = nullptr);

    int loopBars() const { return m_loopBars; }
    const TimeSignature &timeSignature() const { return m_timeSignature; }
    bool metronome() const { return m_metronome; }
    float clickVolume() const { return m_clickVolume; }
    const std::optional<LoopDetector::Evidence> &loopEvidence() const { return m_loopEvidence; }
    bool fileLoopIsPingPong() const { return m_fileLoopIsPingPong; }
    const std::optional<int> &barsAtLoad() const { return m_barsAtLoad; }

    void setLoopBars(int bars);
    // True when the signature changed; announces it either way.
    bool setTimeSignature(TimeSignature signature);
    void setMetronome(bool on);
    void setClickVolume(float volume);
    void setFileLoopIsPingPong(bool pingPong);
    void setLoopEvidence(LoopDetector::Evidence evidence);
    // Completes the evidence of the load; nothing without evidence.
    void setSeam(LoopDetector::Seam seam);
    void setOnsets(std::vector<OnsetDetector::Onset> onsets);

    // The click of the whole-sample loop at the grid's tempo; none unless the recipe loops the
    // whole sample and bars, meter and trim make a tempo.
    std::optional<ClickTrack> clickTrack() const;
    LoopDetector::Result loopSuggestion(const std::optional<SampleMetadata> &metadata) const;
    // Quarter notes per minute of the trimmed loop, to 0.1.
    std::optional<double> loopBPM() const;
    std::optional<double> gridBPM(GridSwitch grid,
                                  const std::optional<SampleMetadata> &metadata) const;
    // The trim (source seconds) at which the bars last that long at `bpm`, keeping the edge
    // the output starts from; none when no such trim exists in a file of `duration` seconds.
    std::optional<ClosedRange> trimForBPM(double bpm, double duration) const;
    // The file's seam while the trim covers the whole file without fades.
    std::optional<LoopDetector::Seam>
    loopSeamReadout(const std::optional<SampleMetadata> &metadata) const;

    // The load chose its bars: later evidence may still change them while they stay so.
    void rememberBarsAtLoad() { m_barsAtLoad = m_loopBars; }
    // Takes the suggested bars if the user kept the load's; forgets the load's bars.
    void followSuggestedBars(const std::optional<SampleMetadata> &metadata);

Q_SIGNALS:
    void loopBarsChanged();
    void timeSignatureChanged();
    void loopEvidenceChanged();
    void fileLoopIsPingPongChanged();
    void metronomeChanged();
    // The click the transport plays may differ now.
    void clickTrackChanged();

private:
    const SampleEditorRecipe &m_recipe;
    int m_loopBars = 1;
    TimeSignature m_timeSignature;
    bool m_metronome = false;
    float m_clickVolume = 0.5f;
    std::optional<LoopDetector::Evidence> m_loopEvidence;
    bool m_fileLoopIsPingPong = false;
    std::optional<int> m_barsAtLoad;
};

} // namespace quillo
