#pragma once

#include <QWidget>

namespace quillo {

class LoopDetectionReadout;
class M8Badge;
class M8GhostButton;
class M8LEDToggle;
class SampleEditorPreviewControls;
class SampleEditorSheet;
class SampleEditorTempoControls;
class SampleEditorViewModel;
struct SampleLoopRegion;

// The LOOP page: the LOOP row (M8 LOOP, the sample's own loop while it has one, a rule and the
// loop detection readout), then the Tempo and Preview clusters. Built once per sheet; follows
// the model's signals and writes through the model. GUI thread.
class SampleEditorLoopPage : public QWidget
{
public:
    static inline const QString kM8LoopHelp = QStringLiteral(
        "Writes loop points for the trimmed sample into the file — the M8 loops it in the "
        "Sampler. Turning it on loops the preview too.");
    static inline const QString kSampleLoopHelp = QStringLiteral(
        "The sample's own loop: the M8 plays the start once, then repeats this part. M8 LOOP "
        "replaces it with a loop over the whole sample.");

    explicit SampleEditorLoopPage(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    // "Loop 0.500–1.250 s", and " · ping-pong plays forward" for a ping-pong loop in the file.
    static QString sampleLoopText(const SampleLoopRegion &region, bool pingPong);

    // M8 LOOP: loops the whole sample; on also loops the preview.
    void toggleM8Loop(bool on);
    void clearSampleLoop();
    // MIDI learn went on or off: Click and Vol can be learned while M8 LOOP is off.
    void learningChanged();

    M8LEDToggle *m8LoopSwitch() const { return m_m8Loop; }
    // The sample loop readout; hidden while the recipe has no loop region.
    QWidget *sampleLoopReadout() const { return m_sampleLoop; }
    M8Badge *sampleLoopBadge() const { return m_sampleLoopBadge; }
    M8GhostButton *clearLoopButton() const { return m_clearLoop; }
    LoopDetectionReadout *detectionReadout() const { return m_detection; }
    SampleEditorTempoControls *tempoControls() const { return m_tempo; }
    SampleEditorPreviewControls *previewControls() const { return m_preview; }

private:
    QWidget *buildLoopRow();
    void refresh();

    SampleEditorSheet &m_sheet;
    SampleEditorViewModel &m_vm;
    M8LEDToggle *m_m8Loop = nullptr;
    QWidget *m_sampleLoop = nullptr;
    M8Badge *m_sampleLoopBadge = nullptr;
    M8GhostButton *m_clearLoop = nullptr;
    LoopDetectionReadout *m_detection = nullptr;
    SampleEditorTempoControls *m_tempo = nullptr;
    SampleEditorPreviewControls *m_preview = nullptr;
};

} // namespace quillo
