#pragma once

#include "editor/FadeZoneKey.h"

#include <QWidget>

namespace quillo {

class M8Knob;
class M8KeyButton;
class M8LEDToggle;
class SampleEditorGridControls;
class SampleEditorSheet;
class SampleEditorViewModel;

// The TRIM page: REVERSE, Snap to zero and the grid row, then the Trim cluster (Start, End, and the
// keys that trim at the playhead) and the Fade in and Fade out clusters. Built once per sheet;
// every control follows the model's signals and writes through the model. GUI thread.
class SampleEditorTrimPage : public QWidget
{
public:
    static inline const QString kSnapHelp =
        QStringLiteral("Trim edges and slice markers land on the nearest zero crossing within "
                       "10 ms, so a cut does not click");

    explicit SampleEditorTrimPage(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    // The Snap to zero switch's help, with the key bound to it when there is one.
    static QString snapHelp(const SampleEditorSheet &sheet);

    M8LEDToggle *reverseSwitch() const { return m_reverse; }
    M8LEDToggle *snapSwitch() const { return m_snap; }
    SampleEditorGridControls *gridControls() const { return m_grid; }
    M8Knob *startKnob() const { return m_start; }
    M8Knob *endKnob() const { return m_end; }
    M8KeyButton *trimStartKey() const { return m_trimStartKey; }
    M8KeyButton *trimEndKey() const { return m_trimEndKey; }
    M8Knob *fadeTimeKnob(FadeZone zone) const;
    M8Knob *fadeCurveKnob(FadeZone zone) const;

    // The trim knobs' upper bound and drag span for a file of `duration` seconds.
    static double trimKnobUpper(double duration);
    static double trimKnobDragSpan(double duration);

    // Knob actions: a trim edge set to a display time, or stepped by n × 0.01 s.
    void setTrimEdge(bool start, double displaySeconds);
    void stepTrimEdge(bool start, int steps);
    // A trim fade's length, kept within what the trim and the other fade leave.
    void setFadeLength(FadeZone zone, double seconds);
    // A trim edge to a display time, made the last touched; `fromCurrent`: the zero-crossing
    // snap is bounded by the edge where it is now.
    void moveTrimEdge(bool start, double displaySeconds, bool fromCurrent);

private:
    M8Knob *makeKnob(const QString &label, const QString &help, const QString &midiID);
    void buildTrimCluster(QWidget *row);
    void buildFadeCluster(QWidget *row, FadeZone zone);
    void refresh();
    void refreshKeys();

    SampleEditorSheet &m_sheet;
    SampleEditorViewModel &m_vm;
    M8LEDToggle *m_reverse = nullptr;
    M8LEDToggle *m_snap = nullptr;
    SampleEditorGridControls *m_grid = nullptr;
    M8Knob *m_start = nullptr;
    M8Knob *m_end = nullptr;
    M8KeyButton *m_trimStartKey = nullptr;
    M8KeyButton *m_trimEndKey = nullptr;
    M8Knob *m_fadeTime[2] = {};
    M8Knob *m_fadeCurve[2] = {};
};

} // namespace quillo
