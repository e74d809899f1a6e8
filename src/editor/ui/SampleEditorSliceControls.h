#pragma once

#include "editor/FadeZoneKey.h"

#include <QWidget>

class QBoxLayout;
class QHBoxLayout;

namespace quillo {

class M8GhostButton;
class M8KnobCluster;
class M8Knob;
class M8LEDToggle;
class SampleEditorSheet;
class SampleEditorViewModel;

// One slice's controls: its gain knob, its fade-in and fade-out pairs (time and curve), its
// REVERSE and NORMALIZE switches and RESET. The SLICE page's cluster form has full-size knobs
// with control ids; the slice list's row form has compact knobs and no ids, and lays itself out
// on one line or, when narrow, on two. Reads the recipe on every change and writes through the
// model. GUI thread.
class SampleEditorSliceControls : public QWidget
{
public:
    enum class Form { cluster, row };
    static constexpr int kNumberWidth = 28;

    SampleEditorSliceControls(SampleEditorSheet &sheet, Form form, int index,
                              QWidget *parent = nullptr);

    int index() const { return m_index; }
    Form form() const { return m_form; }
    M8Knob *gainKnob() const { return m_gain; }
    M8Knob *fadeTimeKnob(FadeZone zone) const;
    M8Knob *fadeCurveKnob(FadeZone zone) const;
    M8LEDToggle *reverseSwitch() const { return m_reverse; }
    M8LEDToggle *normalizeSwitch() const { return m_normalize; }
    M8GhostButton *resetButton() const { return m_resetButton; }
    // Row form: whether the fades sit on a second line.
    bool isTwoLines() const { return m_twoLines; }

    // Row form: the width the row needs on one line.
    int oneLineWidth() const;

    // A slice fade's length: kept within the slice's region less its other fade.
    void setFadeLength(FadeZone zone, double seconds);
    void refresh();

    // A fade pair's fixed look: the time knob in seconds by 0.01, the curve bipolar over
    // -1 … 1; shared with the TRIM page's fades.
    static void shapeFadeKnobs(M8Knob &time, M8Knob &curve);
    // A fade time knob over 0 … `maximum` (at least 1 ms), one drag covering at most 5 s.
    static void setFadeMaximum(M8Knob &time, double maximum);

    // The placeholder cluster shown while no slice is selected: five disabled knobs.
    static M8KnobCluster *placeholderCluster(QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // What assistive technology calls a control: in a row of the list, with its slice's number
    // ("Slice 3 fade in curve"), since the rows' labels repeat.
    QString spokenName(const QString &name) const;
    M8Knob *makeKnob(const QString &label, const QString &help, const QString &midiID);
    void buildFadePair(FadeZone zone);
    void layOutCluster();
    void layOutRow(bool twoLines);

    SampleEditorSheet &m_sheet;
    SampleEditorViewModel &m_vm;
    Form m_form;
    int m_index;
    bool m_twoLines = false;
    QWidget *m_number = nullptr; // row form only
    M8Knob *m_gain = nullptr;
    M8Knob *m_fadeTime[2] = {};
    M8Knob *m_fadeCurve[2] = {};
    M8LEDToggle *m_reverse = nullptr;
    M8LEDToggle *m_normalize = nullptr;
    QWidget *m_switches = nullptr; // cluster form: the switch column
    QWidget *m_reset = nullptr;    // RESET with its inset
    M8GhostButton *m_resetButton = nullptr;
    QHBoxLayout *m_firstLine = nullptr;
    QHBoxLayout *m_fadeLine = nullptr;
    QWidget *m_fadeIndent = nullptr;
};

} // namespace quillo
