#pragma once

#include "editor/EditorViewportMath.h"
#include "samples/dsp/ClickTrack.h"

#include <QWidget>

#include <chrono>
#include <optional>

namespace quillo {

class M8Dropdown;
class M8GhostButton;
class M8Knob;
class M8LEDToggle;
class SampleEditorSheet;
class SampleEditorViewModel;

// The LOOP page's Tempo cluster: BARS, BPM, and TAP above SET LENGTH. A tempo turned, typed or
// tapped waits in the sheet's pending tempo until SET LENGTH trims the loop to it; taps are
// timed on the sheet's steady clock, and the TAP readout clears 2 s after the last tap.
// GUI thread.
class SampleEditorTempoControls : public QWidget
{
public:
    static constexpr double kDefaultBPM = 120;
    static constexpr int kLowestBPM = 20;
    static constexpr int kHighestBPM = 400;
    static constexpr std::chrono::seconds kTapExpiry{2};
    static inline const QString kBpmHelp = QStringLiteral(
        "Quarter-note BPM from BARS and the loop length, as the M8 counts it. Turn, type or tap "
        "a tempo, then SET LENGTH trims the loop to it. Alt-click goes back to the loop's own "
        "tempo.");

    explicit SampleEditorTempoControls(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    // The pending tempo's text as a number ("," read as "."); none when it is none.
    static std::optional<double> parseTempo(const QString &text);
    // What BPM shows: the pending tempo, else the loop's, else 120.
    double shownTempo() const;
    const std::optional<double> &tapBPM() const { return m_tapBPM; }

    void setBars(double value);
    // Alt-click on BARS: the bars of the loop the editor reads, else 1.
    void resetBars();
    void setPendingTempo(double bpm);
    void resetPendingTempo();
    void tap();
    // SET LENGTH: trims the loop to the pending tempo; the tempo stays pending on failure.
    void setLengthFromTempo();

    M8Knob *barsKnob() const { return m_bars; }
    M8Knob *bpmKnob() const { return m_bpm; }
    M8GhostButton *tapButton() const { return m_tap; }
    M8GhostButton *setLengthButton() const { return m_setLength; }

private:
    void refresh();

    SampleEditorSheet &m_sheet;
    SampleEditorViewModel &m_vm;
    EditorViewportMath::TapTempo m_taps;
    std::optional<double> m_tapBPM;
    M8Knob *m_bars = nullptr;
    M8Knob *m_bpm = nullptr;
    M8GhostButton *m_tap = nullptr;
    M8GhostButton *m_setLength = nullptr;
};

// The LOOP page's Preview cluster: SIG, the metronome's Click and Vol, and the grid density.
// SIG, Click and Vol act only while M8 LOOP is on (or to be learned while MIDI learn is on);
// the density always applies. GUI thread.
class SampleEditorPreviewControls : public QWidget
{
public:
    static constexpr double kDefaultClickVolume = 0.5;

    explicit SampleEditorPreviewControls(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    // "6/8".
    static QString signatureLabel(const TimeSignature &signature);
    // The density knob's change: stored truncated toward zero.
    void setGridDensity(double value);
    // Reads the model, the settings and the learn state again.
    void refresh();

    M8Dropdown *signatureDropdown() const { return m_signature; }
    QWidget *signatureColumn() const { return m_signatureColumn; }
    M8LEDToggle *clickSwitch() const { return m_click; }
    M8Knob *volumeKnob() const { return m_volume; }
    M8Knob *gridKnob() const { return m_grid; }

private:
    SampleEditorSheet &m_sheet;
    SampleEditorViewModel &m_vm;
    QWidget *m_signatureColumn = nullptr;
    M8Dropdown *m_signature = nullptr;
    M8LEDToggle *m_click = nullptr;
    M8Knob *m_volume = nullptr;
    M8Knob *m_grid = nullptr;
};

} // namespace quillo
