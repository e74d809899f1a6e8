/*
 * Holds two groups of controls for the sample editor sheet: Bars, BPM, TAP and SET LENGTH in one;
 * time signature, Click, Vol and Grid in the other. A tempo from the BPM knob or from tapping is
 * only pending: it is kept as text in the sheet's BPM field, and reaches the model when SET LENGTH
 * is pressed. The other controls write at once to the model or to the sheet's settings. Both
 * groups listen to signals of the model and the sheet, and their refresh functions read the state
 * back into the widgets.
 */
#include "editor/ui/SampleEditorTempoControls.h"

#include "core/Clock.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8LEDToggle.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/SampleEditorGridControls.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace quillo {

namespace {

// Gives the knobs of both groups their common look. Range, step and format are left to the caller,
// and the value width of 48 can be overridden afterwards, as BPM does.
M8Knob *tempoKnob(QWidget *parent, const QString &label, const QString &help, const QString &midiID)
{
    auto *knob = new M8Knob(parent);
    knob->setLabel(label);
    knob->setHelp(help);
    knob->setMidiID(midiID);
    knob->setStyle(M8Knob::Style::regular);
    knob->setValueWidth(48);
    return knob;
}

// Seconds on the steady clock: a step of the wall clock never ends or merges a tap run.
double tapSeconds(const Clock &clock)
{
    return std::chrono::duration<double>(clock.now().time_since_epoch()).count();
}

} // namespace

SampleEditorTempoControls::SampleEditorTempoControls(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_vm(sheet.model())
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_bars = tempoKnob(
        this, QStringLiteral("Bars"),
        QStringLiteral(
            "How many bars the trimmed length is; Alt-click goes back to what the editor reads"),
        QStringLiteral("tempo.bars"));
    // The limits 1 and 64 appear again in the clamp of setBars and have to agree with it.
    m_bars->setRange(1, 64);
    m_bars->setStep(1);
    m_bars->setQuantum(1);
    m_bars->setDragSpan(16);
    m_bars->setFormat(EditorReadouts::integerText);
    connect(m_bars, &M8Knob::valueProposed, this, &SampleEditorTempoControls::setBars);
    connect(m_bars, &M8Knob::resetRequested, this, &SampleEditorTempoControls::resetBars);
    row->addWidget(m_bars, 0, Qt::AlignTop);

    m_bpm = tempoKnob(this, QStringLiteral("BPM"), kBpmHelp, QStringLiteral("tempo.bpm"));
    m_bpm->setRange(kLowestBPM, kHighestBPM);
    m_bpm->setStep(0.1);
    m_bpm->setQuantum(0);
    m_bpm->setDragSpan(60);
    m_bpm->setValueWidth(56);
    m_bpm->setFormat(EditorReadouts::bpmText);
    // The loop's own tempo may lie outside what the knob sets; read as it is, it says so.
    m_bpm->setAccessibleFormat([](double bpm) {
        const QString text = EditorReadouts::bpmText(bpm);
        if (bpm < kLowestBPM || bpm > kHighestBPM)
            return text +
                   QStringLiteral(", outside the knob's %1 to %2").arg(kLowestBPM).arg(kHighestBPM);
        return text;
    });
    // Turning the knob fills the sheet's pending field and leaves the loop as it is; the new text
    // comes back through bpmFieldChanged.
    connect(m_bpm, &M8Knob::valueProposed, this, &SampleEditorTempoControls::setPendingTempo);
    connect(m_bpm, &M8Knob::resetRequested, this, &SampleEditorTempoControls::resetPendingTempo);
    row->addWidget(m_bpm, 0, Qt::AlignTop);

    auto *buttons = new QWidget(this);
    auto *column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_tap = new M8GhostButton(QStringLiteral("TAP"), QString(), M8ButtonSize::sm, buttons);
    m_tap->setFixedWidth(92);
    m_tap->setContentLeading(true);
    m_tap->setToolTip(QStringLiteral("Tap the tempo; BPM follows"));
    connect(m_tap, &M8GhostButton::clicked, this, &SampleEditorTempoControls::tap);
    column->addWidget(m_tap, 0, Qt::AlignLeft);
    m_setLength =
        new M8GhostButton(QStringLiteral("SET LENGTH"), QString(), M8ButtonSize::sm, buttons);
    connect(m_setLength, &M8GhostButton::clicked, this,
            &SampleEditorTempoControls::setLengthFromTempo);
    column->addWidget(m_setLength, 0, Qt::AlignLeft);
    // Neither button is given a MIDI ID, so there is nothing to learn on them and the pair dims as
    // one.
    sheet.midiLearn().dimWhileLearning(buttons);
    row->addWidget(buttons, 0, Qt::AlignTop);

    // Anything shownTempo or the Bars knob depends on may change outside this widget, so each
    // source leads to the same full refresh.
    connect(&sheet, &SampleEditorSheet::bpmFieldChanged, this, &SampleEditorTempoControls::refresh);
    connect(&m_vm, &SampleEditorViewModel::processingChanged, this,
            &SampleEditorTempoControls::refresh);
    connect(&m_vm, &SampleEditorViewModel::timeSignatureChanged, this,
            &SampleEditorTempoControls::refresh);
    connect(&m_vm.loopGrid(), &SampleEditorLoopGrid::loopBarsChanged, this,
            &SampleEditorTempoControls::refresh);
    // Comes last because refresh uses all four controls without null checks.
    refresh();
}

std::optional<double> SampleEditorTempoControls::parseTempo(const QString &text)
{
    bool ok = false;
    const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A pending tempo that parses wins over the loop's own; the default is used only when the model
// has no tempo for the loop either.
double SampleEditorTempoControls::shownTempo() const
{
    if (const std::optional<double> pending = parseTempo(m_sheet.bpmField()))
        return *pending;
    return m_vm.loopBPM().value_or(kDefaultBPM);
}

// Cuts the fraction off and then limits the result: 3.9 gives 3, 0.4 gives 1 and 200 gives 64. A
// non-finite value is dropped, since casting it to int would be undefined. The refresh runs in
// either case and puts the knob back on the model's count, even when that count didn't change.
void SampleEditorTempoControls::setBars(double value)
{
    if (std::isfinite(value))
        m_vm.setLoopBars(static_cast<int>(std::clamp(std::trunc(value), 1.0, 64.0)));
    refresh();
}

// Takes the bar count of the detector's fit, or 1 when nothing fits. It doesn't refresh by itself;
// the signals connected in the constructor do that.
void SampleEditorTempoControls::resetBars()
{
    const LoopDetector::Result suggestion = m_vm.loopSuggestion();
    m_vm.setLoopBars(suggestion.fits ? suggestion.fits->bars : 1);
}

void SampleEditorTempoControls::setPendingTempo(double bpm)
{
    // The tempo is stored as display text and parsed again later, so it keeps no more digits than
    // bpmText writes.
    if (std::isfinite(bpm))
        m_sheet.setBPMField(EditorReadouts::bpmText(bpm));
}

// With the field empty, shownTempo falls back to the loop's own tempo and SET LENGTH is disabled.
void SampleEditorTempoControls::resetPendingTempo()
{
    m_sheet.setBPMField(QString());
}

// Feeds the tap time to the run and, if that yields a tempo, puts it in the BPM field and on the
// button.
void SampleEditorTempoControls::tap()
{
    Clock &clock = m_sheet.clock();
    const double at = tapSeconds(clock);
    const std::optional<double> tempo = m_taps.tap(at);
    // Stored before the field is set, because that can run refresh, which reads it for the
    // button's title. An empty result also takes an earlier number off the button.
    m_tapBPM = tempo;
    if (tempo) {
        m_sheet.setBPMField(EditorReadouts::bpmText(*tempo));
        // Each tap that gives a tempo starts its own timer, and only the latest may clear the
        // title. After taps at 10.0 s and 10.5 s, the timer of the first finds 10.5 at the back
        // and does nothing. The time is captured unchanged, so exact comparison of the doubles
        // works here. Expiry clears just the number on the button; the BPM field keeps the tempo.
        clock.callAfter(kTapExpiry, this, [this, at] {
            if (!m_taps.taps.empty() && m_taps.taps.back() == at) {
                m_tapBPM.reset();
                refresh();
            }
        });
    }
    // Needed for a tap without a tempo, which leaves the field alone and so causes no signal from
    // it.
    refresh();
}

// The field is emptied only if the model accepts the tempo; after a refusal the entry stays
// pending. The parse check covers direct calls, which the disabled button doesn't stop.
void SampleEditorTempoControls::setLengthFromTempo()
{
    const std::optional<double> tempo = parseTempo(m_sheet.bpmField());
    if (!tempo)
        return;
    if (m_vm.setLoopLengthFromBPM(*tempo))
        m_sheet.setBPMField(QString());
}

void SampleEditorTempoControls::refresh()
{
    m_bars->setValue(m_vm.loopBars());
    m_bpm->setValue(shownTempo());
    m_tap->setTitle(m_tapBPM ? QStringLiteral("TAP ") + EditorReadouts::bpmText(*m_tapBPM)
                             : QStringLiteral("TAP"));
    // Looks at the pending field, not at the knob: a tempo shown only because the loop has it
    // leaves the button disabled.
    m_setLength->setEnabled(parseTempo(m_sheet.bpmField()).has_value());
}

SampleEditorPreviewControls::SampleEditorPreviewControls(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_vm(sheet.model())
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_signatureColumn = new QWidget(this);
    auto *sigColumn = new QVBoxLayout(m_signatureColumn);
    sigColumn->setContentsMargins(0, 6, 0, 0);
    sigColumn->setSpacing(2);
    M8MenuOptions options;
    // An option's value is its index in this list. The pick handler and refresh rely on the same
    // index, so all three must use the list in the same order.
    const auto &choices = TimeSignature::choices();
    for (std::size_t i = 0; i < choices.size(); ++i)
        options.append({static_cast<int>(i), signatureLabel(choices[i])});
    m_signature = new M8Dropdown(options, 0, QStringLiteral("Time signature"), m_signatureColumn);
    m_signature->setFixedWidth(72);
    m_signature->setToolTip(QStringLiteral("Time signature, for the tempo and the grid"));
    connect(m_signature, &M8Dropdown::selectionPicked, this, [this](const QVariant &value) {
        const auto &offered = TimeSignature::choices();
        const int index = value.toInt();
        if (index >= 0 && index < static_cast<int>(offered.size()))
            m_vm.setTimeSignature(offered[static_cast<std::size_t>(index)]);
    });
    sigColumn->addWidget(m_signature, 0, Qt::AlignHCenter);
    sigColumn->addWidget(new LineText(QStringLiteral("SIG"),
                                      SampleEditorGridControls::captionStyle(), m_signatureColumn),
                         0, Qt::AlignHCenter);
    // The dropdown has no MIDI ID, unlike Click, Vol and Grid, so its column is the part that dims
    // while learning.
    sheet.midiLearn().dimWhileLearning(m_signatureColumn);
    row->addWidget(m_signatureColumn, 0, Qt::AlignTop);

    auto *clickInset = new QWidget(this);
    auto *clickColumn = new QVBoxLayout(clickInset);
    // The same top margin of 6 as in the signature column keeps the toggle level with the
    // dropdown.
    clickColumn->setContentsMargins(0, 6, 0, 0);
    m_click = new M8LEDToggle(QStringLiteral("Click"), clickInset);
    m_click->setPlateHeight(32);
    m_click->setMidiID(QStringLiteral("preview.click"));
    m_click->setHelp(
        QStringLiteral("Metronome in the preview, from the loop start; never exported"));
    connect(m_click, &M8LEDToggle::toggled, this, [this](bool on) { m_vm.setMetronome(on); });
    clickColumn->addWidget(m_click);
    row->addWidget(clickInset, 0, Qt::AlignTop);

    m_volume = tempoKnob(this, QStringLiteral("Vol"),
                         QStringLiteral("Metronome volume; Alt-click resets it"),
                         QStringLiteral("preview.clickVolume"));
    m_volume->setRange(0, 1);
    m_volume->setStep(0.05);
    m_volume->setQuantum(0);
    m_volume->setFormat(EditorReadouts::mixPercentText);
    // A finite value is held to 0 to 1, so 1.3 is stored as 1; anything else is ignored. The
    // refresh then shows the stored volume, whichever case it was.
    connect(m_volume, &M8Knob::valueProposed, this, [this](double volume) {
        if (std::isfinite(volume))
            m_sheet.setClickVolume(std::clamp(volume, 0.0, 1.0));
        refresh();
    });
    connect(m_volume, &M8Knob::resetRequested, this, [this] {
        m_sheet.setClickVolume(kDefaultClickVolume);
        refresh();
    });
    row->addWidget(m_volume, 0, Qt::AlignTop);

    m_grid = tempoKnob(this, QStringLiteral("Grid"), SampleEditorGridControls::kDensityHelp,
                       QStringLiteral("preview.grid"));
    // The range 0 to 8 matches the clamp in setGridDensity; a reset goes to 0.
    m_grid->setRange(0, 8);
    m_grid->setStep(1);
    m_grid->setQuantum(1);
    m_grid->setDragSpan(12);
    m_grid->setFormat(SampleEditorGridControls::densityLabel);
    connect(m_grid, &M8Knob::valueProposed, this, &SampleEditorPreviewControls::setGridDensity);
    connect(m_grid, &M8Knob::resetRequested, this, [this] { setGridDensity(0); });
    row->addWidget(m_grid, 0, Qt::AlignTop);

    connect(&m_vm, &SampleEditorViewModel::processingChanged, this,
            &SampleEditorPreviewControls::refresh);
    connect(&m_vm, &SampleEditorViewModel::timeSignatureChanged, this,
            &SampleEditorPreviewControls::refresh);
    connect(&m_vm.loopGrid(), &SampleEditorLoopGrid::metronomeChanged, this,
            &SampleEditorPreviewControls::refresh);
    connect(&sheet, &SampleEditorSheet::gridSettingsChanged, this,
            &SampleEditorPreviewControls::refresh);
    refresh();
}

QString SampleEditorPreviewControls::signatureLabel(const TimeSignature &signature)
{
    return QStringLiteral("%1/%2").arg(signature.beats).arg(signature.unit);
}

// Drops the fraction and limits to 0 to 8: 4.7 gives 4 and 12 gives 8. A non-finite value changes
// nothing and sends no signal.
void SampleEditorPreviewControls::setGridDensity(double value)
{
    if (!std::isfinite(value))
        return;
    m_sheet.viewSettings().setLoopGridSetting(
        static_cast<int>(std::clamp(std::trunc(value), 0.0, 8.0)));
    // Sent here by hand, after the setting is stored, because the listeners, this widget's refresh
    // among them, read the new value from the settings.
    Q_EMIT m_sheet.gridSettingsChanged();
}

// The signature, Click and Vol are enabled only while the whole sample loops or MIDI learn is on.
// Grid is left out of this and its enabled state isn't touched.
void SampleEditorPreviewControls::refresh()
{
    const bool loopOn = m_vm.processing().loopWholeSample;
    const bool active = loopOn || m_sheet.midiLearn().learning();
    const auto &choices = TimeSignature::choices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // If the model's signature isn't among the choices, the dropdown keeps its previous
        // selection.
        if (choices[i] == m_vm.timeSignature())
            m_signature->setSelection(static_cast<int>(i));
    }
    m_signatureColumn->setEnabled(active);
    m_click->setEnabled(active);
    m_volume->setEnabled(active);
    m_click->setOn(m_vm.metronome(), true);
    m_volume->setValue(m_sheet.viewSettings().clickVolume());
    m_grid->setValue(SampleEditorGridControls::densitySetting(m_sheet.viewSettings()));
}

} // namespace quillo
