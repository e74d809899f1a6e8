/*
 * Wires the page's switches, knobs and keys to the view model and copies the model back into them.
 * A handler writes to the model or the sheet; the change signals then run refresh(), which sets
 * the shown values again from the source, so a value the model adjusts is what the knob ends up
 * showing. Key titles and help texts take a second path, refreshKeys(), run when the key map or
 * the keyboard layout changes. The constructor has to build the trim cluster and both fade
 * clusters before it first calls the two refreshes, because they use the knobs and keys without
 * null checks.
 */
#include "editor/ui/SampleEditorTrimPage.h"

#include "design/components/M8KeyButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8KnobCluster.h"
#include "design/components/M8LEDToggle.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/EditorResetPress.h"
#include "editor/ui/SampleEditorGridControls.h"
#include "editor/ui/SampleEditorKeyboard.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorSliceControls.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace quillo {

namespace {

using Control = SampleEditorViewModel::ResettableControl;
using Kind = Control::Kind;
using TouchPoint = SampleEditorSelection::TouchPoint;

// The slot of a zone in m_fadeTime and m_fadeCurve: 0 for fadeIn, 1 otherwise. buildFadeCluster()
// stores by it and the two fade knob getters read by it, so the order may only be changed here.
int zoneIndex(FadeZone zone)
{
    return zone == FadeZone::fadeIn ? 0 : 1;
}

} // namespace

SampleEditorTrimPage::SampleEditorTrimPage(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_vm(sheet.model())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *switches = new QWidget(this);
    switches->setFixedHeight(32);
    auto *switchRow = new QHBoxLayout(switches);
    switchRow->setContentsMargins(0, 0, 0, 0);
    switchRow->setSpacing(12);
    m_reverse = new M8LEDToggle(QStringLiteral("REVERSE"), switches);
    m_reverse->setPlateHeight(32);
    m_reverse->setMidiID(QStringLiteral("trim.reverse"));
    connect(m_reverse, &M8LEDToggle::toggled, this, [this](bool on) {
        m_vm.mutateProcessing([on](SampleProcessing &p) { p.reverse = on; });
    });
    new EditorResetPress(m_reverse, [this] {
        // While MIDI learn is on, this press leaves the recipe alone.
        if (!m_sheet.midiLearn().learning())
            m_vm.reset({Kind::reverse, 0});
    });
    switchRow->addWidget(m_reverse);
    m_snap = new M8LEDToggle(QStringLiteral("Snap to zero"), switches);
    m_snap->setPlateHeight(32);
    m_snap->setMidiID(QStringLiteral("snapToZero"));
    connect(m_snap, &M8LEDToggle::toggled, this, [this](bool on) { m_sheet.setSnapToZero(on); });
    switchRow->addWidget(m_snap);
    m_grid = new SampleEditorGridControls(sheet, switches);
    switchRow->addWidget(m_grid);
    switchRow->addStretch(1);
    column->addWidget(switches);

    auto *knobs = new QWidget(this);
    auto *knobRow = new QHBoxLayout(knobs);
    knobRow->setContentsMargins(0, 0, 0, 0);
    knobRow->setSpacing(8);
    // The builders add their clusters through the row's layout, so knobRow has to be set on
    // `knobs` before these calls, and the stretch has to follow them to keep the clusters packed
    // to the left.
    buildTrimCluster(knobs);
    buildFadeCluster(knobs, FadeZone::fadeIn);
    buildFadeCluster(knobs, FadeZone::fadeOut);
    knobRow->addStretch(1);
    column->addWidget(knobs);

    connect(&m_vm, &SampleEditorViewModel::processingChanged, this, &SampleEditorTrimPage::refresh);
    // The file's duration sets the range and drag span of the trim knobs, so new metadata needs a
    // full refresh even when the recipe stays the same.
    connect(&m_vm.loader(), &SampleEditorLoader::metadataChanged, this,
            &SampleEditorTrimPage::refresh);
    connect(&sheet, &SampleEditorSheet::snapToZeroChanged, this, &SampleEditorTrimPage::refresh);
    connect(&sheet.keyboard().keyMap(), &KeyMapStore::changed, this,
            &SampleEditorTrimPage::refreshKeys);
    connect(&KeyboardLayoutLabels::shared(), &KeyboardLayoutLabels::changed, this,
            &SampleEditorTrimPage::refreshKeys);
    refresh();
    refreshKeys();
}

M8Knob *SampleEditorTrimPage::fadeTimeKnob(FadeZone zone) const
{
    return m_fadeTime[zoneIndex(zone)];
}

M8Knob *SampleEditorTrimPage::fadeCurveKnob(FadeZone zone) const
{
    return m_fadeCurve[zoneIndex(zone)];
}

// The floor keeps the knob's range from collapsing to 0..0: a duration of 0 gives 0.001, as does
// NaN, for which the comparison is false. 2.5 gives 2.5.
double SampleEditorTrimPage::trimKnobUpper(double duration)
{
    return duration > 0.001 ? duration : 0.001;
}

// The span follows the file between two limits: 0 gives 0.001, 3 gives 3, and 60 gives 10. Past 10
// s only the range keeps growing, so a drag moves by the same amount per distance in a 20 s file
// as in a 60 s one.
double SampleEditorTrimPage::trimKnobDragSpan(double duration)
{
    return std::clamp(duration, 0.001, 10.0);
}

// The common part of the six knobs on this page. Each brackets its edits with beginViewGesture()
// and endViewGesture(), so value handlers need not open or close a gesture themselves.
M8Knob *SampleEditorTrimPage::makeKnob(const QString &label, const QString &help,
                                       const QString &midiID)
{
    auto *knob = new M8Knob(this);
    knob->setLabel(label);
    knob->setHelp(help);
    knob->setMidiID(midiID);
    knob->setStyle(M8Knob::Style::regular);
    connect(knob, &M8Knob::editBegan, this, [this] { m_vm.beginViewGesture(); });
    connect(knob, &M8Knob::editEnded, this, [this] { m_vm.endViewGesture(); });
    return knob;
}

// Builds Start, then End, from one loop body, then the key row under them. `row` must already have
// a layout.
void SampleEditorTrimPage::buildTrimCluster(QWidget *row)
{
    auto *cluster = new M8KnobCluster(QStringLiteral("Trim"), row);
    for (const bool start : {true, false}) {
        M8Knob *knob = makeKnob(
            start ? QStringLiteral("Start") : QStringLiteral("End"),
            start ? QStringLiteral("Where the sample starts — the I flag; Alt-click resets it")
                  : QStringLiteral("Where the sample ends — the O flag; Alt-click resets it"),
            start ? QStringLiteral("trim.start") : QStringLiteral("trim.end"));
        // The same 0.01 s that stepTrimEdge() multiplies by; change the two together.
        knob->setStep(0.01);
        knob->setQuantum(0);
        knob->setValueWidth(72);
        knob->setFormat(EditorReadouts::secondsText);
        knob->setShownStep(EditorReadouts::kSecondsShownStep);
        knob->setReportsSteps(true);
        connect(knob, &M8Knob::valueProposed, this,
                [this, start](double value) { setTrimEdge(start, value); });
        // The lambdas capture `start` by value because they outlive the loop variable.
        connect(knob, &M8Knob::stepped, this,
                [this, start](int steps) { stepTrimEdge(start, steps); });
        connect(knob, &M8Knob::resetRequested, this, [this, start] {
            m_vm.reset({start ? Kind::trimStart : Kind::trimEnd, 0});
        });
        cluster->addWidget(knob);
        (start ? m_start : m_end) = knob;
    }
    auto *keys = new QWidget(cluster);
    auto *keyRow = new QHBoxLayout(keys);
    keyRow->setContentsMargins(0, 6, 0, 0);
    keyRow->setSpacing(4);
    // "I" and "O" are first titles only: refreshKeys() puts the bound shortcuts in their place at
    // the end of the constructor.
    m_trimStartKey = new M8KeyButton(QStringLiteral("I"), QString(), 32, keys);
    m_trimEndKey = new M8KeyButton(QStringLiteral("O"), QString(), 32, keys);
    // The keys call the model directly with no time of their own, so they bypass moveTrimEdge().
    connect(m_trimStartKey, &M8KeyButton::clicked, this, [this] { m_vm.setTrimStartAtCursor(); });
    connect(m_trimEndKey, &M8KeyButton::clicked, this, [this] { m_vm.setTrimEndAtCursor(); });
    keyRow->addWidget(m_trimStartKey);
    keyRow->addWidget(m_trimEndKey);
    cluster->addWidget(keys);
    m_sheet.midiLearn().dimWhileLearning(keys);
    row->layout()->addWidget(cluster);
}

// Builds one zone's Time and Curve knobs and files them under the zone's index. MIDI ids are made
// from the zone's prefix, for example "trim.fadeIn" + ".curve". `row` must already have a layout.
void SampleEditorTrimPage::buildFadeCluster(QWidget *row, FadeZone zone)
{
    const bool in = zone == FadeZone::fadeIn;
    const QString name = in ? QStringLiteral("Fade in") : QStringLiteral("Fade out");
    const QString id = in ? QStringLiteral("trim.fadeIn") : QStringLiteral("trim.fadeOut");
    auto *cluster = new M8KnobCluster(name, row);

    M8Knob *time = makeKnob(QStringLiteral("Time"), name + QStringLiteral("; Alt-click clears it"),
                            id + QStringLiteral(".time"));
    // Both clusters label this knob "Time", so the accessible label carries the zone as well:
    // "Fade in time".
    time->setAccessibleLabel(name + QStringLiteral(" time"));
    connect(time, &M8Knob::valueProposed, this,
            [this, zone](double value) { setFadeLength(zone, value); });
    connect(time, &M8Knob::resetRequested, this, [this, in] {
        m_vm.reset({in ? Kind::fadeIn : Kind::fadeOut, 0});
    });
    cluster->addWidget(time);

    M8Knob *curve = makeKnob(QStringLiteral("Curve"),
                             name + QStringLiteral(" curve; Alt-click makes it straight"),
                             id + QStringLiteral(".curve"));
    curve->setAccessibleLabel(name + QStringLiteral(" curve"));
    // Takes both knobs at once, so it has to wait until the curve knob exists.
    SampleEditorSliceControls::shapeFadeKnobs(*time, *curve);
    // Unlike setFadeLength(), this handler does not record a last touched point.
    connect(curve, &M8Knob::valueProposed, this, [this, in](double value) {
        if (in)
            m_vm.trim().setFadeInCurve(value);
        else
            m_vm.trim().setFadeOutCurve(value);
    });
    connect(curve, &M8Knob::resetRequested, this, [this, in] {
        m_vm.reset({in ? Kind::fadeInCurve : Kind::fadeOutCurve, 0});
    });
    cluster->addWidget(curve);

    m_fadeTime[zoneIndex(zone)] = time;
    m_fadeCurve[zoneIndex(zone)] = curve;
    row->layout()->addWidget(cluster);
}

void SampleEditorTrimPage::setTrimEdge(bool start, double displaySeconds)
{
    moveTrimEdge(start, displaySeconds, false);
}

// Counts from the model's edge and not from the knob's value, so if a snap has moved the edge, the
// next step starts where it landed. With the edge shown at 1.50, 3 steps ask for 1.53 and -2 steps
// for 1.48.
void SampleEditorTrimPage::stepTrimEdge(bool start, int steps)
{
    const double shown = start ? m_vm.trim().displayTrimStart() : m_vm.trim().displayTrimEnd();
    moveTrimEdge(start, shown + steps * 0.01, true);
}

void SampleEditorTrimPage::moveTrimEdge(bool start, double displaySeconds, bool fromCurrent)
{
    // The knobs work in display time and the model's setters take source time, so the conversion
    // has to come first.
    const double source = m_vm.trim().sourceSeconds(displaySeconds);
    if (start)
        m_vm.trim().setTrimStart(source, fromCurrent);
    else
        m_vm.trim().setTrimEnd(source, fromCurrent);
    // Recorded after the setter and whether or not the edge moved, so touching a knob is enough to
    // make its edge the last touched.
    m_vm.selection().setLastTouched(start ? TouchPoint::trimStart() : TouchPoint::trimEnd());
}

void SampleEditorTrimPage::setFadeLength(FadeZone zone, double seconds)
{
    if (zone == FadeZone::fadeIn)
        m_vm.trim().setFadeIn(seconds);
    else
        m_vm.trim().setFadeOut(seconds);
    // The first part of the key stays empty for a fade of the trim.
    m_vm.selection().setLastTouched(TouchPoint::fadeZone({std::nullopt, zone}));
}

void SampleEditorTrimPage::refresh()
{
    const SampleProcessing &recipe = m_vm.processing();
    m_reverse->setOn(recipe.reverse, true);
    m_snap->setOn(m_sheet.viewSettings().snapToZero(), true);

    const double duration = m_vm.loader().durationSeconds();
    // Range and span go in before the values below, so that each value is set against the range of
    // the present file and not of the one before.
    for (M8Knob *knob : {m_start, m_end}) {
        knob->setRange(0, trimKnobUpper(duration));
        knob->setDragSpan(trimKnobDragSpan(duration));
    }
    m_start->setValue(m_vm.trim().displayTrimStart());
    m_end->setValue(m_vm.trim().displayTrimEnd());

    // The longest fade the knobs offer is the trimmed length: a trim from 1.0 to 3.5 gives 2.5.
    // Should upper lie below lower, the result is 0 and not a negative maximum.
    const double maximum = std::max(0.0, recipe.trim.upper - recipe.trim.lower);
    for (const FadeZone zone : {FadeZone::fadeIn, FadeZone::fadeOut}) {
        const bool in = zone == FadeZone::fadeIn;
        M8Knob *time = fadeTimeKnob(zone);
        SampleEditorSliceControls::setFadeMaximum(*time, maximum);
        time->setValue(in ? recipe.fadeIn : recipe.fadeOut);
        fadeCurveKnob(zone)->setValue(in ? recipe.fadeInCurve : recipe.fadeOutCurve);
    }
}

// Puts the current shortcuts on the trim keys and in the snap switch's help. A bound "K" titles
// the start key "K" and reads "Trim start at the playhead (K)"; with no binding the title falls
// back to "I" and the brackets are left out.
void SampleEditorTrimPage::refreshKeys()
{
    struct Edge {
        M8KeyButton *button;
        AppAction action;
        const char *fallback;
        QString accessible;
    };
    const Edge edges[] = {
        {m_trimStartKey, AppAction::trimStart, "I", QStringLiteral("Trim start at the playhead")},
        {m_trimEndKey, AppAction::trimEnd, "O", QStringLiteral("Trim end at the playhead")},
    };
    for (const Edge &edge : edges) {
        const std::optional<QString> label = m_sheet.keyboard().shortcutLabel(edge.action);
        edge.button->setTitle(label.value_or(QString::fromLatin1(edge.fallback)));
        edge.button->setAccessibilityLabel(label ? edge.accessible + QStringLiteral(" (") + *label +
                                                       QLatin1Char(')')
                                                 : edge.accessible);
    }
    m_snap->setHelp(snapHelp(m_sheet));
}

// Works on a copy, so the shared kSnapHelp text never collects key labels.
QString SampleEditorTrimPage::snapHelp(const SampleEditorSheet &sheet)
{
    QString help = kSnapHelp;
    if (const std::optional<QString> label = sheet.keyboard().shortcutLabel(AppAction::toggleSnap))
        help += QStringLiteral(" (") + *label + QLatin1Char(')');
    return help;
}

} // namespace quillo
