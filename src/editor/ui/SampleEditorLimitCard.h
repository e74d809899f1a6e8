#pragma once

#include "design/components/M8ModuleCard.h"

namespace quillo {

class M8Knob;
class M8LEDToggle;
class SampleEditorSheet;
class SampleEditorViewModel;

// The LIMIT card of the OUTPUT page: the output limiter's switch (Alt-click turns it off unless
// MIDI learn is on) over Ceil and Rel, then Style. The knobs edit the stored settings whether
// the limiter is on or off. GUI thread.
class SampleEditorLimitCard : public M8ModuleCard
{
public:
    static inline const QString kCeilingHelp =
        QStringLiteral("CEILING — nothing leaves the limiter above it, dBFS; Alt-click resets it "
                       "to −0.3 dBFS");
    static inline const QString kReleaseHelp =
        QStringLiteral("RELEASE — how fast the limiter lets go, ms; all the way up is AUTO, which "
                       "lets go as the material asks; Alt-click resets it to 80 ms");
    static inline const QString kStyleHelp =
        QStringLiteral("STYLE — CLEAN is transparent, PUNCH keeps the attacks, LOUD pushes "
                       "hardest; Alt-click resets it");

    explicit SampleEditorLimitCard(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    M8LEDToggle *limitSwitch() const;
    M8Knob *ceilingKnob() const { return m_ceiling; }
    M8Knob *releaseKnob() const { return m_release; }
    M8Knob *styleKnob() const { return m_style; }

    // What a turn of Rel stores: AUTO at the top detent (the release stays), else the release.
    void setRelease(double value);
    void setStyle(double position);

    void refresh();

private:
    SampleEditorSheet &m_sheet;
    SampleEditorViewModel &m_vm;
    M8Knob *m_ceiling = nullptr;
    M8Knob *m_release = nullptr;
    M8Knob *m_style = nullptr;
};

} // namespace quillo
