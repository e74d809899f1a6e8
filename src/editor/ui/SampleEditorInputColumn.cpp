/*
 * Builds the caption, scale, fader thumb and NORMALIZE switch of one narrow column, and lets the
 * single thumb edit either the sample's input gain or the selected slice's gain. Edits go from the
 * widgets to the view model and its slices. The display is filled by refresh, which runs on
 * processing, selection and theme changes and rereads the model instead of keeping a copy. The
 * target is worked out anew by targetSlice on each refresh, but a drag holds on to the target it
 * started with. That needs beginGainDrag before the proposed values and endGainDrag after them.
 */
#include "editor/ui/SampleEditorInputColumn.h"

#include "design/Theme.h"
#include "design/components/M8FaderThumb.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/Paint.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorColumnsMath.h"
#include "editor/ui/EditorMeterViews.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/EditorResetPress.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

using Kind = SampleEditorViewModel::ResettableControl::Kind;

QFont gainCaptionFont()
{
    QFont font = m8Typography().monoFont(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

} // namespace

// --- Caption ---

SampleEditorGainCaption::SampleEditorGainCaption(QWidget *parent)
    : QWidget(parent), m_hoverAmount(0.0, this)
{
    connect(&m_hoverAmount, &AnimatedValue::valueChanged, this, [this] { update(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    connect(&Theme::current(), &Theme::changed, this, [this] {
        updateGeometry();
        update();
    });
    // Fills the tool tip and the accessible name at once, so the caption describes IN until its
    // owner sets a target.
    setTarget(std::nullopt, 0);
}

// The slice index counts from 0 and is shown from 1, so index 2 reads "SLICE 3". The tool tip and
// accessible name are rebuilt here too, because neither follows from a repaint.
void SampleEditorGainCaption::setTarget(std::optional<int> slice, double valueDB)
{
    m_slice = slice;
    m_valueDB = valueDB;
    setToolTip(slice ? QStringLiteral("The thumb sets slice %1's gain. Click here or press Escape "
                                      "for the sample's IN")
                           .arg(*slice + 1)
                     : QStringLiteral("The thumb sets the sample's IN — the level into the FX, "
                                      "after NORMALIZE. Select a slice to set its own"));
    setAccessibleName(targetText() + QLatin1Char(' ') + valueText());
    update();
}

QSize SampleEditorGainCaption::sizeHint() const
{
    const double line = QFontMetricsF(gainCaptionFont()).height();
    return {70, std::max(26, int(std::ceil(2 * line)))};
}

QString SampleEditorGainCaption::targetText() const
{
    return m_slice ? QStringLiteral("SLICE %1").arg(*m_slice + 1) : QStringLiteral("IN");
}

QString SampleEditorGainCaption::valueText() const
{
    return EditorReadouts::formatWithMinusSign("%+.1f dB", m_valueDB);
}

// The hover look shows only while a slice is the target, because only then does a click change
// anything. With IN as the target the animation still runs, but its value is ignored here.
QColor SampleEditorGainCaption::captionColour() const
{
    const M8Theme::Palette &palette = m8Palette();
    const double hover = m_slice ? m_hoverAmount.value() : 0.0;
    if (hover <= 0)
        return palette.ink2;
    // At full hover the palette colour is returned as it is; the mix is used only for the steps in
    // between.
    return hover >= 1 ? palette.ink0 : Paint::mix(palette.ink2, palette.ink0, hover);
}

// The warning colour marks that the thumb sets one slice and not the whole sample. The value line
// keeps captionColour in both cases.
QColor SampleEditorGainCaption::targetColour() const
{
    return m_slice ? m8Palette().warn : captionColour();
}

void SampleEditorGainCaption::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont font = gainCaptionFont();
    const QFontMetricsF natural(font);
    // Both lines share one font, so the wider of them decides the size. At a width of 70, a widest
    // line of 80 scales the font by 0.875; one of 100 would need 0.7 but stops at 0.8, which keeps
    // the text readable at the price of a line wider than the caption.
    const double widest =
        std::max(natural.horizontalAdvance(targetText()), natural.horizontalAdvance(valueText()));
    if (widest > width() && widest > 0)
        font.setPointSizeF(font.pointSizeF() * std::max(0.8, width() / widest));
    painter.setFont(font);
    // Measured again after the possible shrink, so the pair of lines is centred by the size really
    // drawn.
    const double line = QFontMetricsF(font).height();
    const double top = (height() - 2 * line) / 2;
    painter.setPen(targetColour());
    painter.drawText(QRectF(0, top, width(), line), Qt::AlignRight | Qt::AlignVCenter,
                     targetText());
    painter.setPen(captionColour());
    painter.drawText(QRectF(0, top + line, width(), line), Qt::AlignRight | Qt::AlignVCenter,
                     valueText());
}

void SampleEditorGainCaption::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    m_hoverAmount.easeTo(1.0);
    QWidget::enterEvent(event);
}

void SampleEditorGainCaption::leaveEvent(QEvent *event)
{
    m_hover = false;
    m_hoverAmount.easeTo(0.0);
    QWidget::leaveEvent(event);
}

// Fires on the press, not the release, and whatever the target is; the column's backToSampleInput
// decides whether there is a slice to leave. Other buttons go to the base class.
void SampleEditorGainCaption::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        Q_EMIT clicked();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// --- Column ---

SampleEditorInputColumn::SampleEditorInputColumn(SampleEditorSheet &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_vm(sheet.model())
{
    setFixedWidth(70);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_gainPart = new QWidget(this);
    auto *gain = new QVBoxLayout(m_gainPart);
    gain->setContentsMargins(0, 0, 0, 0);
    gain->setSpacing(0);
    m_caption = new SampleEditorGainCaption(m_gainPart);
    connect(m_caption, &SampleEditorGainCaption::clicked, this,
            &SampleEditorInputColumn::backToSampleInput);
    gain->addWidget(m_caption);
    auto *scaleRow = new QHBoxLayout();
    scaleRow->setContentsMargins(0, 0, 0, 0);
    scaleRow->setSpacing(4);
    m_scale = new WaveformGainScale(m_gainPart);
    m_scale->setFixedWidth(34);
    scaleRow->addWidget(m_scale);
    m_thumb = new M8FaderThumb(m_gainPart);
    m_thumb->setKeyboardFocusable(true);
    m_thumb->setFixedWidth(32);
    m_thumb->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The range is symmetric around 0 dB and uses the same limit that setDraggedGain clamps IN to.
    m_thumb->setRange(-EditorColumns::kGainLimitDB, EditorColumns::kGainLimitDB);
    m_thumb->setStep(0.1);
    m_thumb->setShowsTrack(true);
    m_thumb->setPosition(&EditorColumns::gainFaderPosition);
    m_thumb->setReading(&EditorColumns::faderGain);
    connect(m_thumb, &M8FaderThumb::editBegan, this, &SampleEditorInputColumn::beginGainDrag);
    connect(m_thumb, &M8FaderThumb::valueProposed, this, &SampleEditorInputColumn::setDraggedGain);
    connect(m_thumb, &M8FaderThumb::editEnded, this, &SampleEditorInputColumn::endGainDrag);
    connect(m_thumb, &M8FaderThumb::resetRequested, this, &SampleEditorInputColumn::resetGain);
    scaleRow->addWidget(m_thumb);
    gain->addLayout(scaleRow, 1);
    column->addWidget(m_gainPart, 1);

    // 28 high; the switch keeps its whole width at the column's trailing edge.
    auto *normalizeFrame = new QWidget(this);
    normalizeFrame->setFixedHeight(28);
    auto *normalizeLayout = new QHBoxLayout(normalizeFrame);
    normalizeLayout->setContentsMargins(0, 0, 0, 0);
    m_normalize = new M8LEDToggle(QStringLiteral("Norm"), normalizeFrame);
    m_normalize->setHelp(kNormalizeHelp);
    m_normalize->setMidiID(QStringLiteral("output.normalize"));
    m_normalize->setPlateHeight(22);
    m_normalize->setCompact(true);
    m_normalize->setBare(false);
    // Only the model is written here; the switch is set from the model in refresh.
    connect(m_normalize, &M8LEDToggle::toggled, this, [this](bool on) {
        m_vm.mutateProcessing([on](SampleProcessing &p) { p.normalize = on; });
    });
    // The learn state is read at each press, so a reset press does nothing to the setting while
    // MIDI learn is on.
    new EditorResetPress(m_normalize, [this] {
        if (!m_sheet.midiLearn().learning())
            m_vm.reset({Kind::normalize, 0});
    });
    normalizeLayout->addWidget(m_normalize, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(normalizeFrame);

    // Only the gain part is handed over. The NORMALIZE switch sits outside it and carries a MIDI
    // ID of its own.
    sheet.midiLearn().dimWhileLearning(m_gainPart);
    connect(&m_vm, &SampleEditorViewModel::processingChanged, this,
            &SampleEditorInputColumn::refresh);
    connect(&m_vm.selection(), &SampleEditorSelection::selectedSliceChanged, this,
            &SampleEditorInputColumn::refresh);
    connect(&Theme::current(), &Theme::changed, this, &SampleEditorInputColumn::refresh);
    refresh();
}

// A selected index can point past the list after slices are removed, so it is checked against the
// current count: with 3 slices, index 2 is a target and index 3 falls back to IN.
std::optional<int> SampleEditorInputColumn::targetSlice() const
{
    const std::optional<int> selected = m_vm.selection().selectedSlice();
    if (selected && *selected >= 0 && *selected < int(m_vm.processing().slices.size()))
        return selected;
    return std::nullopt;
}

// Indexing the slices relies on the range check in targetSlice. An unset input gain reads as 0 dB.
double SampleEditorInputColumn::gainThumbValue() const
{
    const SampleProcessing &p = m_vm.processing();
    if (const std::optional<int> slice = targetSlice())
        return p.slices[std::size_t(*slice)].gainDB;
    return p.inputGainDB.value_or(0);
}

// Takes target and value once and hands the same pair to caption and thumb, so the two cannot
// disagree. The tint comes from the palette, which is why a theme change has to run this as well.
void SampleEditorInputColumn::refresh()
{
    const std::optional<int> slice = targetSlice();
    const double value = gainThumbValue();
    m_caption->setTarget(slice, value);
    const QString label =
        slice ? QStringLiteral("Slice %1 gain").arg(*slice + 1) : QStringLiteral("Input gain");
    m_thumb->setValue(value, EditorReadouts::formatWithMinusSign("%+.1f dB", value));
    m_thumb->setAccessibilityLabel(label);
    m_thumb->setHelp(label + QStringLiteral(": drag up or down, Ctrl for fine steps, Alt-click "
                                            "resets it"));
    m_thumb->setTint(slice ? std::optional(m8Palette().ink0)
                           : std::optional(Theme::current().m8Accent()));
    m_normalize->setOn(m_vm.processing().normalize);
}

// The outer optional says that a drag is under way, the inner one which slice it began on. A drag
// on IN therefore stores a present but empty value, which differs from no drag at all. The view
// gesture opened here is closed in endGainDrag.
void SampleEditorInputColumn::beginGainDrag()
{
    m_gainDrag = targetSlice();
    m_vm.beginViewGesture();
}

// During a drag the stored target wins, so a selection that changes midway does not send the rest
// of the movement to another slice. Values proposed outside a drag go to the current target. IN is
// clamped here; a slice's gain is passed on as it comes.
void SampleEditorInputColumn::setDraggedGain(double db)
{
    const std::optional<int> slice = m_gainDrag ? *m_gainDrag : targetSlice();
    if (slice) {
        m_vm.slices().setSliceGain(*slice, db);
        return;
    }
    m_vm.mutateProcessing([db](SampleProcessing &p) {
        p.inputGainDB = std::clamp(db, -EditorColumns::kGainLimitDB, EditorColumns::kGainLimitDB);
    });
}

// Closes the gesture from beginGainDrag and drops the stored target, after which proposed values
// follow the selection again.
void SampleEditorInputColumn::endGainDrag()
{
    m_vm.endViewGesture();
    m_gainDrag.reset();
}

// Resets what the column shows now, so it asks targetSlice and not the drag's stored target.
void SampleEditorInputColumn::resetGain()
{
    if (const std::optional<int> slice = targetSlice())
        m_vm.reset({Kind::sliceGain, *slice});
    else
        m_vm.reset({Kind::inputGain, 0});
}

// Clearing the selection is what brings back IN, as the target is derived from it. Without a valid
// target slice the click changes nothing.
void SampleEditorInputColumn::backToSampleInput()
{
    if (targetSlice() && m_vm.selection().selectedSlice())
        m_vm.selection().setSelectedSlice(std::nullopt);
}

} // namespace quillo
