#pragma once

#include "design/components/M8ModuleCard.h"

namespace quillo {

class LineText;
class M8Knob;
class M8LEDToggle;
class M8Segmented;
class SampleEditorSheet;
class SampleEditorViewModel;

// The TAPE card of the OUTPUT page: the saturator's switch (its settings are kept for the next
// time), CLEAN or LO-FI, Drive, Bias, Tone and Mix, Speed and, in LO-FI only, Wow, Hiss and
// Drop, over a status line that says when the loop is too short for the wow. GUI thread.
class SampleEditorTapeCard : public M8ModuleCard
{
public:
    static inline const QString kSwitchHelp =
        QStringLiteral("TAPE on or off — a tape-style saturator; its settings stay for the next "
                       "time");
    static inline const QString kStyleHelp =
        QStringLiteral("CLEAN — a calibrated tape machine; LO-FI — underbiased, gritty, with WOW, "
                       "HISS and DROP");

    explicit SampleEditorTapeCard(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    M8LEDToggle *tapeSwitch() const;
    M8Segmented *styleSelector() const { return m_style; }
    QWidget *knobColumn() const { return m_column; }
    M8Knob *driveKnob() const { return m_drive; }
    M8Knob *biasKnob() const { return m_bias; }
    M8Knob *toneKnob() const { return m_tone; }
    M8Knob *mixKnob() const { return m_mix; }
    M8Knob *speedKnob() const { return m_speed; }
    M8Knob *wowKnob() const { return m_wow; }
    M8Knob *hissKnob() const { return m_hiss; }
    M8Knob *dropKnob() const { return m_drop; }
    LineText *statusLine() const { return m_status; }

    // The switch: off remembers the settings, on brings them (or the defaults) back.
    void setTapeOn(bool on);
    void setTapeBias(double value);
    void setTapeSpeed(double position);

    void refresh(bool learning);

private:
    SampleEditorSheet &m_sheet;
    SampleEditorViewModel &m_vm;
    M8Segmented *m_style = nullptr;
    QWidget *m_column = nullptr;
    M8Knob *m_drive = nullptr;
    M8Knob *m_bias = nullptr;
    M8Knob *m_tone = nullptr;
    M8Knob *m_mix = nullptr;
    M8Knob *m_speed = nullptr;
    M8Knob *m_wow = nullptr;
    M8Knob *m_hiss = nullptr;
    M8Knob *m_drop = nullptr;
    LineText *m_status = nullptr;
};

} // namespace quillo
