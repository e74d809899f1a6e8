#pragma once

#include <QList>
#include <QWidget>

namespace quillo {

class M8Fader;
class M8FaderReadout;
class M8LEDButton;
class SampleEditorSheet;
class SampleEditorViewModel;
class SampleLevelMeter;
class SampleLoudnessReadout;
class SamplePeakReadout;
class WaveformGainScale;

// The output column at the right of the waveform row: OUT (typed, or by its fader), the true
// peak and RMS, the output meter, the LIMIT button and the loudness. The meters and readouts
// repaint from the playback alone. GUI thread.
class SampleEditorOutputColumn : public QWidget
{
public:
    static inline const QString kReadoutHelp =
        QStringLiteral("The OUT fader's gain, in dB — double-click to type one");
    static inline const QString kFaderHelp = QStringLiteral(
        "OUT — the level of what goes to the card, after the FX, before LIMIT. Drag (Ctrl fine), "
        "scroll or arrow keys: 0.1 dB, Shift 1 dB; double-click the number to type; Alt-click "
        "resets");
    static inline const QString kLimitHelp =
        QStringLiteral("The limiter — on or off, its ceiling and release, what it takes off");
    static const QList<double> kTicks;

    explicit SampleEditorOutputColumn(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    M8FaderReadout *readout() const { return m_readout; }
    M8Fader *fader() const { return m_fader; }
    SamplePeakReadout *peakReadout() const { return m_peak; }
    SampleLevelMeter *levelMeter() const { return m_meter; }
    M8LEDButton *limitButton() const { return m_limit; }
    SampleLoudnessReadout *loudnessReadout() const { return m_loudness; }

    // A typed OUT: one gesture of its own.
    void setOutputGainTyped(double db);
    void resetTruePeak();
    void clearOutputClip();

private:
    void refresh();

    SampleEditorSheet &m_sheet;
    SampleEditorViewModel &m_vm;
    M8FaderReadout *m_readout = nullptr;
    SamplePeakReadout *m_peak = nullptr;
    M8Fader *m_fader = nullptr;
    SampleLevelMeter *m_meter = nullptr;
    M8LEDButton *m_limit = nullptr;
    SampleLoudnessReadout *m_loudness = nullptr;
};

} // namespace quillo
