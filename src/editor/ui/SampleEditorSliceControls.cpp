/*
 * Edits one slice's gain, fades, reverse and normalize, laid out as a cluster of regular knobs or
 * as a compact row that breaks into two lines when narrow. Edits go one way: a control proposes a
 * value, the view model changes the recipe, and processingChanged brings the result back through
 * refresh, so the recipe stays the one source of what is shown. The slice is known only by its
 * index, which is checked against the recipe before its data is read, as slices can go away while
 * the controls still exist.
 */
#include "editor/ui/SampleEditorSliceControls.h"

#include "design/Theme.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8KnobCluster.h"
#include "design/components/M8LEDToggle.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/EditorResetPress.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace quillo {

namespace {

using Kind = SampleEditorViewModel::ResettableControl::Kind;

// The place of a zone's knobs in m_fadeTime and m_fadeCurve: 0 for the fade in, 1 for the fade
// out.
int sliceZoneIndex(FadeZone zone)
{
    return zone == FadeZone::fadeIn ? 0 : 1;
}

// The row's slice number: bold, monospaced, in the warning colour, right-aligned.
class SliceNumberCell : public QWidget
{
public:
    SliceNumberCell(int number, QWidget *parent) : QWidget(parent), m_text(QString::number(number))
    {
        setFixedWidth(SampleEditorSliceControls::kNumberWidth);
        setAccessibleName(m_text);
        // The colour is read from the palette at each paint, so a theme change needs nothing more
        // than a repaint.
        connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

    QSize sizeHint() const override
    {
        return {SampleEditorSliceControls::kNumberWidth,
                QFontMetrics(m8Typography().monoFont(9, QFont::Bold)).height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(m8Typography().monoFont(9, QFont::Bold));
        painter.setPen(m8Palette().warn);
        painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

SampleEditorSliceControls::SampleEditorSliceControls(SampleEditorSheet &sheet, Form form, int index,
                                                     QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_vm(sheet.model()), m_form(form), m_index(index)
{
    // MIDI ids go to the cluster alone. They carry no slice index, so two rows would claim the
    // same id.
    const bool ids = form == Form::cluster;
    if (form == Form::row)
        m_number = new SliceNumberCell(index + 1, this);

    m_gain = makeKnob(QStringLiteral("Gain"),
                      QStringLiteral("Slice %1's gain; Alt-click resets it").arg(index + 1),
                      QStringLiteral("slice.gain"));
    m_gain->setRange(-24, 24);
    m_gain->setStep(0.5);
    m_gain->setQuantum(0.5);
    m_gain->setBipolar(true);
    m_gain->setFormat(EditorReadouts::signedDecibelText);
    m_gain->setAccessibleLabel(spokenName(QStringLiteral("Gain")));
    // The proposed gain goes to the recipe and not to the knob; refresh sets the knob from what
    // the recipe then holds.
    connect(m_gain, &M8Knob::valueProposed, this,
            [this](double db) { m_vm.slices().setSliceGain(m_index, db); });
    connect(m_gain, &M8Knob::resetRequested, this, [this] {
        m_vm.reset({Kind::sliceGain, m_index});
    });
    buildFadePair(FadeZone::fadeIn);
    buildFadePair(FadeZone::fadeOut);

    m_reverse = new M8LEDToggle(QStringLiteral("REVERSE"), this);
    m_normalize = new M8LEDToggle(QStringLiteral("NORMALIZE"), this);
    for (M8LEDToggle *toggle : {m_reverse, m_normalize})
        toggle->setPlateHeight(32);
    m_reverse->setAccessibleLabel(spokenName(QStringLiteral("Reverse")));
    m_normalize->setAccessibleLabel(spokenName(QStringLiteral("Normalize")));
    if (ids) {
        m_reverse->setMidiID(QStringLiteral("slice.reverse"));
        m_normalize->setMidiID(QStringLiteral("slice.normalize"));
    }
    // The switch hands over the opposite of what it showed; the flag flips only when that
    // differs from the recipe, so a stale view never flips it back.
    connect(m_reverse, &M8LEDToggle::toggled, this, [this](bool on) {
        const auto &slices = m_vm.processing().slices;
        // The index is tested first because the slice may have been removed since the switch was
        // last refreshed.
        if (m_index < static_cast<int>(slices.size()) &&
            slices[static_cast<std::size_t>(m_index)].reverse != on)
            m_vm.slices().toggleSliceReverse(m_index);
    });
    connect(m_normalize, &M8LEDToggle::toggled, this,
            [this](bool on) { m_vm.slices().setSliceNormalize(on, m_index); });
    // While MIDI learn is on, a reset press on either switch leaves the recipe alone.
    new EditorResetPress(m_reverse, [this] {
        if (!m_sheet.midiLearn().learning())
            m_vm.reset({Kind::sliceReverse, m_index});
    });
    new EditorResetPress(m_normalize, [this] {
        if (!m_sheet.midiLearn().learning())
            m_vm.reset({Kind::sliceNormalize, m_index});
    });

    m_reset = new QWidget(this);
    auto *resetInset = new QVBoxLayout(m_reset);
    // The cluster lowers the button by 6 pixels from the top its knobs align to; in a row it gets
    // no inset.
    resetInset->setContentsMargins(0, ids ? 6 : 0, 0, 0);
    m_resetButton =
        new M8GhostButton(QStringLiteral("RESET"), QString(), M8ButtonSize::sm, m_reset);
    resetInset->addWidget(m_resetButton);
    if (form == Form::row)
        m_resetButton->setAccessibleName(QStringLiteral("Reset slice %1").arg(index + 1));
    // Resets the slice as a whole, where the knobs' and switches' own resets each name a single
    // control.
    connect(m_resetButton, &M8GhostButton::clicked, this, [this] {
        m_vm.reset({Kind::slice, m_index});
    });

    if (form == Form::cluster) {
        sheet.midiLearn().dimWhileLearning(m_reset);
        layOutCluster();
    } else {
        auto *lines = new QVBoxLayout(this);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        m_firstLine = new QHBoxLayout;
        m_fadeLine = new QHBoxLayout;
        for (QHBoxLayout *line : {m_firstLine, m_fadeLine}) {
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            lines->addLayout(line);
        }
        // As wide as the number cell and followed by the same 8 pixel spacing, so on a second line
        // the fades start under the gain knob.
        m_fadeIndent = new QWidget(this);
        m_fadeIndent->setFixedWidth(kNumberWidth);
        // Starts on one line; resizeEvent breaks it once the real width is known.
        layOutRow(false);
    }

    // Catches recipe changes from elsewhere too, such as undo or another view. The direct call
    // below gives the controls their first values.
    connect(&m_vm, &SampleEditorViewModel::processingChanged, this,
            &SampleEditorSliceControls::refresh);
    refresh();
}

M8Knob *SampleEditorSliceControls::fadeTimeKnob(FadeZone zone) const
{
    return m_fadeTime[sliceZoneIndex(zone)];
}

M8Knob *SampleEditorSliceControls::fadeCurveKnob(FadeZone zone) const
{
    return m_fadeCurve[sliceZoneIndex(zone)];
}

// Makes a knob with what all the slice's knobs share. The caller still sets the range or shape and
// connects the proposals and resets.
M8Knob *SampleEditorSliceControls::makeKnob(const QString &label, const QString &help,
                                            const QString &midiID)
{
    auto *knob = new M8Knob(this);
    knob->setLabel(label);
    knob->setHelp(help);
    knob->setStyle(m_form == Form::row ? M8Knob::Style::compact : M8Knob::Style::regular);
    knob->setValueWidth(64);
    if (m_form == Form::cluster)
        knob->setMidiID(midiID);
    // Brackets a knob's edit, so the view model knows that the values proposed in between belong
    // to one gesture.
    connect(knob, &M8Knob::editBegan, this, [this] { m_vm.beginViewGesture(); });
    connect(knob, &M8Knob::editEnded, this, [this] { m_vm.endViewGesture(); });
    return knob;
}

// A row names its slice, as its neighbours hold controls of the same name: index 1 with "Fade in
// curve" gives "Slice 2 fade in curve". The cluster keeps the plain name.
QString SampleEditorSliceControls::spokenName(const QString &name) const
{
    if (m_form != Form::row)
        return name;
    return QStringLiteral("Slice %1 %2").arg(m_index + 1).arg(name.toLower());
}

// Makes the length and curve knobs of one zone and files them under its index. The ids are built
// from the zone's, so the fade in gives slice.fadeIn.time and slice.fadeIn.curve. The length knob
// gets its range later, from refresh, because it depends on the slice.
void SampleEditorSliceControls::buildFadePair(FadeZone zone)
{
    const bool in = zone == FadeZone::fadeIn;
    const QString name = in ? QStringLiteral("Fade in") : QStringLiteral("Fade out");
    const QString id = in ? QStringLiteral("slice.fadeIn") : QStringLiteral("slice.fadeOut");

    M8Knob *time = makeKnob(name, name + QStringLiteral("; Alt-click clears it"),
                            id + QStringLiteral(".time"));
    time->setAccessibleLabel(spokenName(name));
    connect(time, &M8Knob::valueProposed, this,
            [this, zone](double seconds) { setFadeLength(zone, seconds); });
    connect(time, &M8Knob::resetRequested, this, [this, in] {
        m_vm.reset({in ? Kind::sliceFadeIn : Kind::sliceFadeOut, m_index});
    });

    M8Knob *curve = makeKnob(QStringLiteral("Curve"),
                             name + QStringLiteral(" curve; Alt-click makes it straight"),
                             id + QStringLiteral(".curve"));
    curve->setAccessibleLabel(spokenName(name + QStringLiteral(" curve")));
    shapeFadeKnobs(*time, *curve);
    // Unlike a length, a curve does not depend on the slice's span, so it goes to the recipe
    // without clamping here.
    connect(curve, &M8Knob::valueProposed, this, [this, in](double value) {
        if (in)
            m_vm.slices().setSliceFadeInCurve(m_index, value);
        else
            m_vm.slices().setSliceFadeOutCurve(m_index, value);
    });
    connect(curve, &M8Knob::resetRequested, this, [this, in] {
        m_vm.reset({in ? Kind::sliceFadeInCurve : Kind::sliceFadeOutCurve, m_index});
    });

    m_fadeTime[sliceZoneIndex(zone)] = time;
    m_fadeCurve[sliceZoneIndex(zone)] = curve;
}

// Reads the fade knobs back by zone, so both buildFadePair calls must have run before it.
void SampleEditorSliceControls::layOutCluster()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(M8KnobCluster::kItemSpacing);
    row->addWidget(m_gain, 0, Qt::AlignTop);
    for (const FadeZone zone : {FadeZone::fadeIn, FadeZone::fadeOut}) {
        row->addWidget(fadeTimeKnob(zone), 0, Qt::AlignTop);
        row->addWidget(fadeCurveKnob(zone), 0, Qt::AlignTop);
    }
    m_switches = new QWidget(this);
    auto *column = new QVBoxLayout(m_switches);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(m_reverse, 0, Qt::AlignLeft);
    column->addWidget(m_normalize, 0, Qt::AlignLeft);
    row->addWidget(m_switches, 0, Qt::AlignTop);
    row->addWidget(m_reset, 0, Qt::AlignTop);
    // Made after RESET, the switches would come after it in Tab's reading order.
    m_switches->stackUnder(m_reset);
}

// Moves the existing widgets between the two lines; none is made or deleted, so values and
// connections survive. It can run any number of times, because it first empties both lines.
void SampleEditorSliceControls::layOutRow(bool twoLines)
{
    m_twoLines = twoLines;
    QWidget *const fades[] = {fadeTimeKnob(FadeZone::fadeIn), fadeCurveKnob(FadeZone::fadeIn),
                              fadeTimeKnob(FadeZone::fadeOut), fadeCurveKnob(FadeZone::fadeOut)};
    QWidget *const all[] = {m_number, m_gain,    fades[0],    fades[1], fades[2],
                            fades[3], m_reverse, m_normalize, m_reset,  m_fadeIndent};
    // Each widget is taken out of both lines, as it may be in either; removing one that a layout
    // does not hold does nothing.
    for (QWidget *widget : all) {
        m_firstLine->removeWidget(widget);
        m_fadeLine->removeWidget(widget);
    }
    // What remains is the stretch of the last layout. Left in place, another would pile up with
    // each change and push the widgets aside.
    while (m_firstLine->count() > 0)
        delete m_firstLine->takeAt(0);
    m_firstLine->addWidget(m_number);
    m_firstLine->addWidget(m_gain);
    if (twoLines) {
        m_fadeLine->addWidget(m_fadeIndent);
        for (QWidget *fade : fades)
            m_fadeLine->addWidget(fade);
        m_fadeLine->addStretch(1);
    } else {
        // The stretch from an earlier two-line layout goes too, leaving the fade line empty.
        while (m_fadeLine->count() > 0)
            delete m_fadeLine->takeAt(0);
        for (QWidget *fade : fades)
            m_firstLine->addWidget(fade);
    }
    // On one line the indent is in no layout, so it has to be hidden or it would lie over the row.
    m_fadeIndent->setVisible(twoLines);
    m_firstLine->addWidget(m_reverse);
    m_firstLine->addWidget(m_normalize);
    m_firstLine->addWidget(m_reset);
    m_firstLine->addStretch(1);
}

// The width the row would need on a single line, whichever layout it has now. With all nine
// widgets shown that is their size hints plus 8 gaps of 8, or 64 pixels; with the four fade knobs
// hidden, five widgets and 32 pixels.
int SampleEditorSliceControls::oneLineWidth() const
{
    int width = 0;
    int items = 0;
    for (const QWidget *widget :
         {m_number, static_cast<QWidget *>(m_gain), static_cast<QWidget *>(m_fadeTime[0]),
          static_cast<QWidget *>(m_fadeCurve[0]), static_cast<QWidget *>(m_fadeTime[1]),
          static_cast<QWidget *>(m_fadeCurve[1]), static_cast<QWidget *>(m_reverse),
          static_cast<QWidget *>(m_normalize), m_reset}) {
        // isHidden() and not !isVisible(): before the window is shown no child is visible, yet its
        // width must count.
        if (widget->isHidden())
            continue;
        width += widget->sizeHint().width();
        ++items;
    }
    return width + std::max(0, items - 1) * 8;
}

void SampleEditorSliceControls::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_form != Form::row)
        return;
    // The layout is rebuilt only when the answer changes, not at every resize. A row needing 600
    // pixels breaks at 599 and joins again at 600.
    const bool twoLines = oneLineWidth() > width();
    if (twoLines != m_twoLines)
        layOutRow(twoLines);
}

// Clamps a proposed length so that the two fades never overlap, then writes it with the slice's
// bounds and marks the zone as last touched.
void SampleEditorSliceControls::setFadeLength(FadeZone zone, double seconds)
{
    const auto span = m_vm.sliceSpan(m_index);
    const auto &slices = m_vm.processing().slices;
    if (!span || m_index >= static_cast<int>(slices.size()))
        return;
    const SampleSlice &slice = slices[static_cast<std::size_t>(m_index)];
    const bool in = zone == FadeZone::fadeIn;
    const double other = in ? slice.fadeOut : slice.fadeIn;
    // The span holds start and length. In a slice of 2 s with a fade out of 0.5 s, a proposed fade
    // in of 3 s becomes 1.5 s, and -1 becomes 0. If the other fade is longer than the slice, the
    // inner maximum keeps the limit at 0 rather than below it.
    const double length = std::min(std::max(0.0, seconds), std::max(0.0, span->second - other));
    const double start = span->first;
    const double end = span->first + span->second;
    if (in)
        m_vm.slices().setSliceFadeIn(m_index, length, start, end);
    else
        m_vm.slices().setSliceFadeOut(m_index, length, start, end);
    m_vm.selection().setLastTouched(SampleEditorSelection::TouchPoint::fadeZone({m_index, zone}));
}

// Copies the slice's recipe values into the controls; it runs at construction and after each
// processingChanged.
void SampleEditorSliceControls::refresh()
{
    const auto &slices = m_vm.processing().slices;
    if (m_index < 0 || m_index >= static_cast<int>(slices.size()))
        return; // the owner drops controls whose slice went away
    const SampleSlice &slice = slices[static_cast<std::size_t>(m_index)];
    m_gain->setValue(slice.gainDB);
    const auto span = m_vm.sliceSpan(m_index);
    const double maximum = span ? std::max(0.0, span->second) : 0.0;
    for (const FadeZone zone : {FadeZone::fadeIn, FadeZone::fadeOut}) {
        const bool in = zone == FadeZone::fadeIn;
        M8Knob *time = fadeTimeKnob(zone);
        M8Knob *curve = fadeCurveKnob(zone);
        // Without a span there is no length to fade over, so the fade knobs are hidden while the
        // gain and switches stay.
        time->setVisible(span.has_value());
        curve->setVisible(span.has_value());
        // The range is set before the value, so that the value meets the slice's present length
        // and not an earlier one.
        setFadeMaximum(*time, maximum);
        time->setValue(in ? slice.fadeIn : slice.fadeOut);
        curve->setValue(in ? slice.fadeInCurve : slice.fadeOutCurve);
    }
    m_reverse->setOn(slice.reverse, true);
    m_normalize->setOn(slice.normalize, true);
}

// Sets the steps, formats and curve range of a fade pair. The length's range is left to
// setFadeMaximum, as it follows the slice.
void SampleEditorSliceControls::shapeFadeKnobs(M8Knob &time, M8Knob &curve)
{
    time.setStep(0.01);
    time.setValueWidth(64);
    time.setFormat(EditorReadouts::secondsText);
    time.setShownStep(EditorReadouts::kSecondsShownStep);
    curve.setRange(-1, 1);
    curve.setStep(0.1);
    curve.setBipolar(true);
    curve.setValueWidth(64);
    curve.setFormat(EditorReadouts::curveLabel);
}

// Keeps the range from collapsing: a maximum of 0 still gives 0 to 0.001. The drag span follows
// the maximum up to 5, so a 2 s slice drags over 2 and a 12 s slice over 5 while its range still
// reaches 12.
void SampleEditorSliceControls::setFadeMaximum(M8Knob &time, double maximum)
{
    time.setRange(0, std::max(0.001, maximum));
    time.setDragSpan(std::min(std::max(0.001, maximum), 5.0));
}

// Stands in for the cluster while no slice is selected, with the same knob labels in the same
// order. The knobs are connected to nothing, show a dash whatever their value, and are disabled
// together through the cluster.
M8KnobCluster *SampleEditorSliceControls::placeholderCluster(QWidget *parent)
{
    auto *cluster = new M8KnobCluster(QStringLiteral("No slice selected"), parent);
    for (const char *label : {"Gain", "Fade in", "Curve", "Fade out", "Curve"}) {
        auto *knob = new M8Knob(cluster);
        knob->setLabel(QString::fromLatin1(label));
        knob->setRange(0, 1);
        knob->setStep(1);
        knob->setValueWidth(64);
        knob->setStyle(M8Knob::Style::regular);
        knob->setFormat([](double) { return QStringLiteral("—"); });
        cluster->addWidget(knob);
    }
    cluster->setEnabled(false);
    return cluster;
}

} // namespace quillo
