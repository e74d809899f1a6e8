#pragma once

#include "design/components/M8ModuleCard.h"
#include "samples/dsp/CompressorSettings.h"

#include <optional>

namespace quillo {

class M8Knob;
class M8LEDToggle;
class M8Segmented;
class SampleEditorSheet;
class SampleEditorViewModel;

// The COMP card of the OUTPUT page: the compressor's switch (its settings are kept for the next
// time), CLEAN or BUS, MAKEUP AUTO, the dynamics row (Thr, Ratio, Atk, Rel, Knee, Makeup; BUS
// swaps in stepped Ratio, Atk and Rel and a knee readout) and the row of HPF, Mix and Hold. Both
// forms are built once; a style change shows the other. GUI thread.
class SampleEditorCompCard : public M8ModuleCard
{
public:
    static inline const QString kSwitchHelp =
        QStringLiteral("COMP on or off — its settings stay for the next time. While it plays, the "
                       "waveform shows what it takes off, hanging from its top edge");
    static inline const QString kStyleHelp =
        QStringLiteral("CLEAN — transparent; BUS — the console bus compressor, glue");
    static inline const QString kAutoHelp =
        QStringLiteral("MAKEUP AUTO — COMP's make-up follows the level it takes off");

    explicit SampleEditorCompCard(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    M8LEDToggle *compSwitch() const;
    M8Segmented *styleSelector() const { return m_style; }
    M8LEDToggle *autoSwitch() const { return m_auto; }
    QWidget *knobRows() const { return m_rows; }
    M8Knob *thresholdKnob() const { return m_threshold; }
    // The form of Ratio, Atk, Rel and Knee for the style.
    M8Knob *ratioKnob(bool bus) const { return bus ? m_busRatio : m_ratio; }
    M8Knob *attackKnob(bool bus) const { return bus ? m_busAttack : m_attack; }
    M8Knob *releaseKnob(bool bus) const { return bus ? m_busRelease : m_release; }
    M8Knob *kneeKnob(bool bus) const { return bus ? m_busKnee : m_knee; }
    M8Knob *makeupKnob() const { return m_makeup; }
    M8Knob *sidechainKnob() const { return m_sidechain; }
    M8Knob *mixKnob() const { return m_mix; }
    M8Knob *holdKnob() const { return m_hold; }
    // The live make-up the knob shows in AUTO, to a tenth; none before a reading.
    std::optional<float> liveMakeup() const { return m_live; }

    // The switch: off remembers the settings, on brings them (or the standard ones) back.
    void setCompOn(bool on);
    void setStyle(CompressorStyle style);
    // On: the make-up follows again. Off: the make-up AUTO gives now is kept.
    void setCompMakeupAuto(bool on);
    // A BUS Ratio or Atk position (through the CLEAN clamps), a BUS Rel position.
    void setCompStepped(bool ratio, double position);
    void setCompBusRelease(double position);
    void setCompSidechainHPF(double value);
    void setCompMix(double value);

    void refresh(bool learning);

private:
    void buildAccessory();
    void buildDynamicsRow(QWidget *row);
    void buildSecondRow(QWidget *row);
    void followMakeup();
    void refreshMakeup(const CompressorSettings &shown);

    SampleEditorSheet &m_sheet;
    SampleEditorViewModel &m_vm;
    M8Segmented *m_style = nullptr;
    M8LEDToggle *m_auto = nullptr;
    QWidget *m_rows = nullptr;
    M8Knob *m_threshold = nullptr;
    M8Knob *m_ratio = nullptr;
    M8Knob *m_attack = nullptr;
    M8Knob *m_release = nullptr;
    M8Knob *m_knee = nullptr;
    M8Knob *m_busRatio = nullptr;
    M8Knob *m_busAttack = nullptr;
    M8Knob *m_busRelease = nullptr;
    M8Knob *m_busKnee = nullptr;
    M8Knob *m_makeup = nullptr;
    M8Knob *m_sidechain = nullptr;
    M8Knob *m_mix = nullptr;
    M8Knob *m_hold = nullptr;
    std::optional<float> m_live;
    QString m_makeupCaption;
};

} // namespace quillo
