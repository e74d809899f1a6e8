#pragma once

#include "design/components/M8Knob.h"
#include "editor/SampleEditorViewModel.h"

#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;

namespace quillo {

class M8LEDToggle;
class M8ModuleCard;
class M8ModuleRack;
class SampleEditorCompCard;
class SampleEditorLimitCard;
class SampleEditorOutputMeters;
class SampleEditorSheet;
class SampleEditorTapeCard;

// What an OUTPUT page knob is: regular style, no drag span, no typed-entry reader; a drag is
// one view gesture; Alt-click resets `reset` through the model.
struct OutputKnobSpec {
    QString label;
    std::optional<QString> midiID;
    QString help;
    double lower = 0;
    double upper = 1;
    double step = 0.1;
    double quantum = 0;
    bool bipolar = false;
    double valueWidth = 44;
    M8Knob::Format format;
    std::optional<SampleEditorViewModel::ResettableControl> reset;
    // The value as a reader is told it, with the unit the narrow readout leaves out; none: the
    // format.
    M8Knob::Format accessibleFormat = {};
};
// A knob for `spec` whose proposals go to `onChange`.
M8Knob *makeOutputKnob(QWidget *parent, SampleEditorViewModel &vm, const OutputKnobSpec &spec,
                       std::function<void(double)> onChange);
// A row or column for a card's content: no margins, 4 apart, items at their tops or left edges.
QBoxLayout *outputCardLayout(QWidget *holder, bool row);

// The OUTPUT page: the rack of COMP, TAPE, Out, LIMIT and Dither cards over the meters row. Built
// once per sheet; follows the model's signals and writes through the model. GUI thread.
class SampleEditorOutputPage : public QWidget
{
public:
    static inline const QString kOutGainHelp =
        QStringLiteral("OUT — the same gain as the fader beside the waveform, dB; Alt-click "
                       "resets it");
    static inline const QString kDitherHelp =
        QStringLiteral("Applies to every 16-bit render and export");

    explicit SampleEditorOutputPage(SampleEditorSheet &sheet, QWidget *parent = nullptr);

    M8ModuleRack *rack() const { return m_rack; }
    SampleEditorCompCard *compCard() const { return m_comp; }
    SampleEditorTapeCard *tapeCard() const { return m_tape; }
    M8ModuleCard *outCard() const { return m_out; }
    SampleEditorLimitCard *limitCard() const { return m_limit; }
    M8ModuleCard *ditherCard() const { return m_dither; }
    M8Knob *outGainKnob() const { return m_gain; }
    M8LEDToggle *ditherSwitch() const;
    SampleEditorOutputMeters *meters() const { return m_meters; }

    // Reads the recipe, the learn state and the dither setting again.
    void refresh();

private:
    SampleEditorSheet &m_sheet;
    SampleEditorViewModel &m_vm;
    M8ModuleRack *m_rack = nullptr;
    SampleEditorCompCard *m_comp = nullptr;
    SampleEditorTapeCard *m_tape = nullptr;
    M8ModuleCard *m_out = nullptr;
    SampleEditorLimitCard *m_limit = nullptr;
    M8ModuleCard *m_dither = nullptr;
    M8Knob *m_gain = nullptr;
    SampleEditorOutputMeters *m_meters = nullptr;
};

} // namespace quillo
