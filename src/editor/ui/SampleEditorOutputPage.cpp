/*
 * Builds the OUTPUT page: a rack of cards for the compressor, tape, gain, limiter and dither, with
 * the meters row below. It also provides the knob and layout helpers for output cards. Knob edits
 * go to the model inside a view gesture, and processingChanged brings them back through refresh,
 * which updates the cards and the meters from the recipe. Dither is the exception: it lives in the
 * application settings, so it has its own signal into refresh.
 */
#include "editor/ui/SampleEditorOutputPage.h"

#include "core/AppSettings.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8ModuleCard.h"
#include "design/components/M8ModuleRack.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/SampleEditorCompCard.h"
#include "editor/ui/SampleEditorLimitCard.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorOutputMeters.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorTapeCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace quillo {

// The knob only proposes values: onChange must store them, and the caller must set the knob's
// value from the recipe afterwards. The model is captured by reference and has to outlive the
// knob, as does anything onChange refers to.
M8Knob *makeOutputKnob(QWidget *parent, SampleEditorViewModel &vm, const OutputKnobSpec &spec,
                       std::function<void(double)> onChange)
{
    auto *knob = new M8Knob(parent);
    knob->setLabel(spec.label);
    knob->setHelp(spec.help);
    knob->setMidiID(spec.midiID);
    knob->setStyle(M8Knob::Style::regular);
    knob->setRange(spec.lower, spec.upper);
    knob->setStep(spec.step);
    knob->setQuantum(spec.quantum);
    knob->setDragSpan(std::nullopt);
    knob->setBipolar(spec.bipolar);
    knob->setValueWidth(spec.valueWidth);
    knob->setFormat(spec.format);
    if (spec.accessibleFormat)
        knob->setAccessibleFormat(spec.accessibleFormat);
    QObject::connect(knob, &M8Knob::editBegan, knob, [&vm] { vm.beginViewGesture(); });
    QObject::connect(knob, &M8Knob::editEnded, knob, [&vm] { vm.endViewGesture(); });
    QObject::connect(knob, &M8Knob::valueProposed, knob, std::move(onChange));
    if (spec.reset) {
        // The control is copied into the handler because the spec may be a temporary that is gone
        // once this function returns. A spec without a reset leaves the request unconnected, so
        // nothing happens on it.
        QObject::connect(knob, &M8Knob::resetRequested, knob,
                         [&vm, control = *spec.reset] { vm.reset(control); });
    }
    return knob;
}

QBoxLayout *outputCardLayout(QWidget *holder, bool row)
{
    // The casts give both branches one type, since the two layout pointers do not convert to each
    // other. Passing the holder installs the layout on it at once, so the holder must not have one
    // already.
    QBoxLayout *layout = row ? static_cast<QBoxLayout *>(new QHBoxLayout(holder))
                             : static_cast<QBoxLayout *>(new QVBoxLayout(holder));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return layout;
}

SampleEditorOutputPage::SampleEditorOutputPage(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_vm(sheet.model())
{
    using Kind = SampleEditorViewModel::ResettableControl::Kind;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_rack = new M8ModuleRack(this);
    m_comp = new SampleEditorCompCard(sheet);
    m_tape = new SampleEditorTapeCard(sheet);

    m_out = new M8ModuleCard(QStringLiteral("Out"));
    // The id and the reset target are the same as those of the output column's fader, so both
    // controls stand for one gain. A change to either has to be made in both places.
    m_gain = makeOutputKnob(m_out, m_vm,
                            {QStringLiteral("Gain"), QStringLiteral("output.gain"), kOutGainHelp,
                             -24, 24, 0.1, 0, true, 44, EditorReadouts::signedGainText,
                             SampleEditorViewModel::ResettableControl{Kind::gain, 0},
                             EditorReadouts::signedDecibelText},
                            [this](double db) { m_vm.dynamics().setGainDB(db); });
    m_out->addContent(m_gain);

    m_limit = new SampleEditorLimitCard(sheet);

    m_dither = new M8ModuleCard(QStringLiteral("Dither"));
    // The switch starts as on only until the refresh at the end of the constructor sets it from
    // the settings.
    M8LEDToggle *dither = m_dither->showSwitch(true, kDitherHelp, std::nullopt);
    connect(dither, &M8LEDToggle::toggled, this, [this](bool on) {
        m_sheet.inputs().settings->setDitherOnExport(on);
        refresh();
    });
    connect(m_sheet.inputs().settings, &AppSettings::settingChanged, this,
            [this](const QString &key) {
                // Other settings use the same signal. Without the key check, each of them would
                // refresh every card on the page.
                if (key == AppSettings::kDitherOnExportKey)
                    refresh();
            });

    m_rack->setModules({m_comp, m_tape, m_out, m_limit, m_dither});
    column->addWidget(m_rack, 0, Qt::AlignLeft);

    m_meters = new SampleEditorOutputMeters(m_vm, this);
    column->addWidget(m_meters, 0, Qt::AlignLeft);
    sheet.midiLearn().dimWhileLearning(m_meters);
    column->addStretch(1);

    connect(&m_vm, &SampleEditorViewModel::processingChanged, this,
            &SampleEditorOutputPage::refresh);
    // The loop the tape's wow must fit comes with the file.
    connect(&m_vm.loader(), &SampleEditorLoader::metadataChanged, this,
            &SampleEditorOutputPage::refresh);
    refresh();
}

M8LEDToggle *SampleEditorOutputPage::ditherSwitch() const
{
    // Null when the card's switch is missing or of another type, which is why refresh tests the
    // result before using it.
    return qobject_cast<M8LEDToggle *>(m_dither->switchWidget());
}

void SampleEditorOutputPage::refresh()
{
    const SampleProcessing &recipe = m_vm.processing();
    m_gain->setValue(recipe.gainDB);
    if (M8LEDToggle *dither = ditherSwitch())
        dither->setOn(m_sheet.inputs().settings->ditherOnExport(), true);
    // Read anew at each refresh and handed to the compressor and tape cards; the limiter card's
    // refresh takes no such state.
    const bool learning = m_sheet.midiLearn().learning();
    m_comp->refresh(learning);
    m_tape->refresh(learning);
    m_limit->refresh();
    m_meters->refresh(recipe);
}

} // namespace quillo
