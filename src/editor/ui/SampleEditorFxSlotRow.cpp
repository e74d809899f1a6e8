/*
 * Shows one slot of the chain as a row, with a handle that carries its number and reorders it by
 * drag or arrow key. The controls write to the model by slot number; refresh() reads the recipe
 * back, condenses it in slotState() and fills the controls from that. A drag starts in the handle,
 * which packs its slot number into the MIME data, and ends in the dropEvent() of the row under it,
 * where the page checks the source and makes the move. While it hovers, the page's drop target
 * drives the row's highlight.
 */
#include "editor/ui/SampleEditorFxSlotRow.h"

#include "design/AnimatedValue.h"
#include "design/Glyphs.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8SplitDropdownButton.h"
#include "editor/SampleEditorInserts.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorReadouts.h"
#include "editor/ui/EffectSlotLevel.h"
#include "editor/ui/SampleEditorFxPage.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

namespace quillo {

namespace {

using Kind = SampleEditorViewModel::ResettableControl::Kind;

// Shared by sizeHint() and paintEvent(), so the measured width is that of the number drawn.
QFont handleNumberFont()
{
    QFont font = m8Typography().monoFont(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

constexpr double kGripSize = 9;

} // namespace

// With a maximum of 4, two effects give slots 0 and 1 and an add row for index 2; four effects
// give four slots and no add row. While learning, slots 0 to 3 are listed whatever the count, so
// that the controls of empty ones can be reached too.
std::vector<EffectPageRow> EffectPageRow::rowsForSlots(int count, int maximum, bool learning)
{
    std::vector<EffectPageRow> rows;
    if (learning) {
        for (int slot = 0; slot < maximum; ++slot)
            rows.push_back({Kind::slot, slot});
        return rows;
    }
    for (int slot = 0; slot < std::min(count, maximum); ++slot)
        rows.push_back({Kind::slot, slot});
    if (count < maximum)
        rows.push_back({Kind::add, count});
    return rows;
}

// --- Handle ---

SampleEditorFxSlotHandle::SampleEditorFxSlotHandle(SampleEditorFxPage &page, int slot,
                                                   QWidget *parent)
    : QWidget(parent), m_page(page), m_slot(slot)
{
    setMinimumHeight(32);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setAccessibleName(QStringLiteral("FX ") + QString::number(slot + 1));
    // A theme can bring another font and with it another width, so the layout is told as well as
    // the repaint.
    connect(&Theme::current(), &Theme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void SampleEditorFxSlotHandle::setSlot(int slot)
{
    if (slot == m_slot)
        return;
    m_slot = slot;
    setAccessibleName(QStringLiteral("FX ") + QString::number(slot + 1));
    updateGeometry();
    update();
}

// The name decides whether the handle works: with one it can be dragged, takes the keyboard focus
// and shows its grip; without one it is just a number, as in the add row.
void SampleEditorFxSlotHandle::setPluginName(std::optional<QString> name)
{
    if (name == m_name)
        return;
    m_name = std::move(name);
    setToolTip(m_name ? kHelp : QString());
    setAccessibleDescription(m_name ? kKeysHelp : QString());
    setCursor(m_name ? Qt::OpenHandCursor : Qt::ArrowCursor);
    // The keyboard's way to reorder: a slot with a plug-in is a tab stop.
    setFocusPolicy(m_name ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void SampleEditorFxSlotHandle::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
    const int count = static_cast<int>(m_page.model().processing().effects.size());
    const int to = m_slot + step;
    if (!m_name || step == 0 || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted before the range test, so an arrow at the end of the chain is used up here and does
    // not reach a parent: Up on FX 1 gives -1 for the new slot and nothing moves.
    event->accept();
    if (to < 0 || to >= count)
        return;
    // Plug-ins move between rows that stay in place, so the focus has to be handed to the handle
    // at the new slot. Down pressed twice on FX 1 then carries the same plug-in to FX 3.
    m_page.model().inserts().moveEffect(m_slot, to);
    // The focus goes with the plug-in.
    if (SampleEditorFxSlotRow *row = m_page.slotRow(to))
        row->handle()->setFocus(Qt::OtherFocusReason);
}

QSize SampleEditorFxSlotHandle::sizeHint() const
{
    const QFontMetrics metrics(handleNumberFont());
    const int number = metrics.horizontalAdvance(QString::number(m_slot + 1));
    // The number, a gap of 4 and the grip with 2 spare pixels: a number 6 wide gives 6 + 4 + 9 + 2
    // = 21. paintEvent() places the grip by the same sums, so change both together.
    return {number + 4 + static_cast<int>(kGripSize) + 2, 32};
}

void SampleEditorFxSlotHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const M8Theme::Palette &p = m8Palette();
    const QFont font = handleNumberFont();
    const QString number = QString::number(m_slot + 1);
    const int numberWidth = QFontMetrics(font).horizontalAdvance(number);
    painter.setFont(font);
    painter.setPen(p.ink2);
    painter.drawText(QRect(0, 0, numberWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     number);
    // The grip keeps its room without a plug-in.
    if (m_name)
        Glyphs::draw(painter, u"line.3.horizontal",
                     QRectF(numberWidth + 4, 0, kGripSize + 2, height()), kGripSize, QFont::Bold,
                     KeyboardFocus::showsRing(*this) ? Theme::current().m8Accent() : p.ink2);
}

void SampleEditorFxSlotHandle::mousePressEvent(QMouseEvent *event)
{
    if (m_name && event->button() == Qt::LeftButton)
        m_pressAt = event->position().toPoint();
    else
        QWidget::mousePressEvent(event);
}

void SampleEditorFxSlotHandle::mouseMoveEvent(QMouseEvent *event)
{
    // A drag waits until the pointer has gone Qt's start distance, horizontal and vertical steps
    // added up. With a distance of 10, a move by (6, 3) is 9 and waits; (6, 4) starts it.
    if (!m_pressAt || !m_name || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - *m_pressAt).manhattanLength() <
            QApplication::startDragDistance())
        return;
    // Cleared before exec(), which returns only when the drag is over, so that later moves cannot
    // start a second drag from the same press.
    m_pressAt.reset();
    // Two marks travel: the text carries the index that droppedSlot() reads, and the extra format
    // is what isOwnDrag() looks for. A drop needs both.
    auto *mime = new QMimeData;
    mime->setText(SampleEditorFxPage::kDragPrefix + QString::number(m_slot));
    mime->setData(SampleEditorFxPage::kDragMimeType, QByteArray::number(m_slot));
    // The drag takes ownership of the MIME data, and Qt deletes the drag itself. The result of
    // exec() is not needed, since the row that takes the drop makes the move.
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(dragPreview(*m_name, devicePixelRatioF()));
    drag->exec(Qt::MoveAction);
}

QPixmap SampleEditorFxSlotHandle::dragPreview(const QString &name, qreal devicePixelRatio)
{
    const M8Theme::Palette &p = m8Palette();
    const QFont font = m8Typography().monoFont(11, QFont::Normal);
    // Sizes are logical pixels, with 8 on each side of the text. A text 100 wide at a ratio of 2
    // gives 116 by 32, stored as 232 by 64 pixels. The ratio must be set before painting, or the
    // drawing would fill just a quarter of the pixmap.
    const QSize size(QFontMetrics(font).horizontalAdvance(name) + 16, 32);
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap starts with undefined content, which would show outside the rounded corners.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.bg2);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 6, 6);
    painter.setFont(font);
    painter.setPen(p.ink0);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, name);
    return pixmap;
}

// --- Row ---

SampleEditorFxSlotRow::SlotState SampleEditorFxSlotRow::slotState(const SampleProcessing &recipe,
                                                                  const std::set<int> &missing,
                                                                  bool loading, int slot)
{
    SlotState state;
    // A slot outside the chain is allowed: it keeps no effect and gets a dash as its title.
    if (slot >= 0 && slot < static_cast<int>(recipe.effects.size()))
        state.effect = recipe.effects[static_cast<std::size_t>(slot)];
    state.missing = missing.contains(slot);
    // Live needs an effect that is neither bypassed nor missing, in a chain that is not loading.
    // refresh() enables TO TARGET and MATCH by it.
    state.live = state.effect && !state.effect->bypass && !state.missing && !loading;
    if (!state.effect)
        state.title = QStringLiteral("\u2014");
    else if (state.missing)
        state.title =
            QStringLiteral("MISSING \u00B7 ") + QString::fromStdString(state.effect->name);
    else
        state.title = QString::fromStdString(state.effect->name);
    return state;
}

QString SampleEditorFxSlotRow::targetLabel(double dB)
{
    // Negative zero equals 0 as well and so reads "0 dBFS", where %.0f would keep its sign.
    const QString number =
        dB == 0 ? QStringLiteral("0") : EditorReadouts::formatWithMinusSign("%.0f", dB);
    return number + QStringLiteral(" dBFS");
}

QString SampleEditorFxSlotRow::chevronHelp(int slot)
{
    return QStringLiteral("Choose a plugin for FX ") + QString::number(slot + 1);
}

SampleEditorFxSlotRow::SampleEditorFxSlotRow(SampleEditorFxPage &page, int slot, QWidget *parent)
    : QWidget(parent), m_page(page), m_slot(slot), m_dropHighlight(new AnimatedValue(0.0, this))
{
    // Runs while the page is still being built, so of the page it may call just sheet() and
    // model(), which rest on m_sheet. The controls get their values in refresh(), which the page
    // calls at the end of its own constructor.
    SampleEditorSheet &sheet = page.sheet();
    SampleEditorViewModel &vm = page.model();
    SampleEditorEffectMeters &meters = vm.effectMeters();
    const QString number = QString::number(slot + 1);
    setFixedHeight(kHeight);
    setAcceptDrops(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);

    m_handle = new SampleEditorFxSlotHandle(page, slot, this);
    // The controls dimmed while learning are those without a MIDI id. On, In and Out have one and
    // are left out of it.
    sheet.midiLearn().dimWhileLearning(m_handle);
    row->addWidget(m_handle);

    m_inputDot = new EffectSlotLevel(meters, slot, M8LevelDot::Side::input(-12), this);
    m_inputDot->setAccessibleLabel(QStringLiteral("FX %1 input level").arg(number));
    row->addWidget(m_inputDot);

    m_name = new M8SplitDropdownButton(QString(), this);
    m_name->setChevronHelp(chevronHelp(slot));
    m_name->setMinimumWidth(64);
    m_name->setMaximumWidth(320);
    // It gives up its width first.
    m_name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_name, &M8SplitDropdownButton::clicked, this,
            [this] { m_page.openOrChooseEffect(m_state.hasEffect(), m_slot); });
    connect(m_name, &M8SplitDropdownButton::menuClicked, this,
            [this] { m_page.browseEffectSlot(m_slot); });
    sheet.midiLearn().dimWhileLearning(m_name);
    row->addWidget(m_name, 1);

    m_outputDot = new EffectSlotLevel(meters, slot, M8LevelDot::Side::output(), this);
    m_outputDot->setAccessibleLabel(QStringLiteral("FX %1 output level").arg(number));
    row->addWidget(m_outputDot);

    m_on = new M8LEDToggle(QStringLiteral("On"), this);
    m_on->setHelp(kOnHelp);
    // Ids use the number shown on screen, so slot 0 has fx.1.on, fx.1.in and fx.1.out.
    m_on->setMidiID(QStringLiteral("fx.") + number + QStringLiteral(".on"));
    m_on->setPlateHeight(32);
    // The switch says on where the model stores bypass, so the value is inverted here and again in
    // refresh().
    connect(m_on, &M8LEDToggle::toggled, this,
            [this](bool on) { m_page.model().inserts().setEffectBypass(!on, m_slot); });
    row->addWidget(m_on);

    m_in = makeGainKnob(QStringLiteral("In"), kInHelp,
                        QStringLiteral("fx.") + number + QStringLiteral(".in"), true);
    row->addWidget(m_in);

    M8MenuOptions targets;
    for (const double dB : {0.0, -6.0, -12.0})
        targets.append({QVariant(dB), targetLabel(dB)});
    m_target = new M8Dropdown(targets, QVariant(-12.0), QStringLiteral("Target"), this);
    m_target->setFixedWidth(124);
    m_target->setToolTip(kTargetHelp);
    connect(m_target, &M8Dropdown::selectionPicked, this, [this](const QVariant &value) {
        m_page.model().inserts().setEffectTargetPeak(m_slot, value.toDouble());
    });
    sheet.midiLearn().dimWhileLearning(m_target);
    row->addWidget(m_target);

    m_toTarget = new M8GhostButton(QStringLiteral("TO TARGET"), QString(), M8ButtonSize::sm, this);
    m_toTarget->setToolTip(kToTargetHelp);
    connect(m_toTarget, &M8GhostButton::clicked, this,
            [this] { m_page.model().inserts().targetEffectInput(m_slot); });
    sheet.midiLearn().dimWhileLearning(m_toTarget);
    row->addWidget(m_toTarget);

    m_out = makeGainKnob(QStringLiteral("Out"), kOutHelp,
                         QStringLiteral("fx.") + number + QStringLiteral(".out"), false);
    row->addWidget(m_out);

    m_matchDot = new EffectSlotLevel(meters, slot, M8LevelDot::Side::output(), this);
    m_matchDot->setAccessibleLabel(QStringLiteral("FX %1 output level, Match").arg(number));
    row->addWidget(m_matchDot);

    m_match = new M8GhostButton(QStringLiteral("MATCH"), QString(), M8ButtonSize::sm, this);
    m_match->setToolTip(kMatchHelp);
    connect(m_match, &M8GhostButton::clicked, this,
            [this] { m_page.model().inserts().matchEffectOutput(m_slot); });
    sheet.midiLearn().dimWhileLearning(m_match);
    row->addWidget(m_match);

    connect(m_dropHighlight, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    // Each row hears the change. The row whose slot is the target fades in and the others fade
    // out; an empty target equals no slot number, so then they all fade out.
    connect(&page, &SampleEditorFxPage::effectDropTargetChanged, this,
            [this] { m_dropHighlight->easeTo(m_page.effectDropTarget() == m_slot ? 1.0 : 0.0); });
}

M8Knob *SampleEditorFxSlotRow::makeGainKnob(const QString &label, const QString &help,
                                            const QString &midiID, bool input)
{
    auto *knob = new M8Knob(this);
    knob->setLabel(label);
    knob->setHelp(help);
    knob->setMidiID(midiID);
    knob->setRange(-SampleEditorInserts::kEffectGainLimitDB,
                   SampleEditorInserts::kEffectGainLimitDB);
    knob->setStep(0.1);
    knob->setQuantum(0);
    knob->setBipolar(true);
    knob->setStyle(M8Knob::Style::compact);
    knob->setValueWidth(56);
    knob->setFormat(EditorReadouts::signedDecibelText);
    connect(knob, &M8Knob::editBegan, this, [this] { m_page.model().beginViewGesture(); });
    connect(knob, &M8Knob::editEnded, this, [this] { m_page.model().endViewGesture(); });
    // One builder serves both knobs: input picks the gain to write here and the kind to restore on
    // a reset. The knob's value is set from the model in refresh().
    connect(knob, &M8Knob::valueProposed, this, [this, input](double dB) {
        SampleEditorInserts &inserts = m_page.model().inserts();
        if (input)
            inserts.setEffectInputGain(m_slot, dB);
        else
            inserts.setEffectOutputGain(m_slot, dB);
    });
    connect(knob, &M8Knob::resetRequested, this, [this, input] {
        m_page.model().reset({input ? Kind::fxIn : Kind::fxOut, m_slot});
    });
    return knob;
}

void SampleEditorFxSlotRow::refresh()
{
    const SampleEditorViewModel &vm = m_page.model();
    const SampleEditorInserts &inserts = vm.inserts();
    // Kept in m_state because a click on the name button or a drop asks later whether the slot has
    // an effect.
    m_state =
        slotState(vm.processing(), inserts.missingEffects(), inserts.effectsLoading(), m_slot);
    const std::optional<SampleEffect> &effect = m_state.effect;
    const bool learning = m_page.sheet().midiLearn().learning();
    // An empty slot row shows only while learning, and then takes input for learning.
    setEnabled(m_state.hasEffect() || learning);

    m_handle->setPluginName(effect ? std::optional(QString::fromStdString(effect->name))
                                   : std::nullopt);
    m_inputDot->setSide(M8LevelDot::Side::input(effect ? effect->targetPeakDB : 0));
    m_name->setLabel(m_state.title);
    m_name->setPlaceholder(!effect);
    m_name->setTint(m_state.missing ? std::optional(m8Palette().warn) : std::nullopt);
    m_name->setLabelHelp(effect ? QString::fromStdString(effect->manufacturerName) +
                                      QStringLiteral(" \u2014 ") +
                                      QString::fromStdString(effect->name) +
                                      QStringLiteral(": open the plugin's own window")
                                : kChooseHelp);
    m_on->setOn(effect && !effect->bypass);
    m_in->setValue(effect ? effect->inputGainDB : 0);
    m_out->setValue(effect ? effect->outputGainDB : 0);
    m_target->setSelection(QVariant(effect ? effect->targetPeakDB : -12.0));
    // A slot whose own run is under way keeps its button enabled even when it is not live. With no
    // run the optional is empty and equals no slot.
    m_toTarget->setEnabled(m_state.live || inserts.targetingEffectSlot() == m_slot);
    m_match->setEnabled(m_state.live || inserts.matchingEffectSlot() == m_slot);
    update();
}

void SampleEditorFxSlotRow::paintEvent(QPaintEvent *)
{
    // The highlight fades by opacity and is painted before the child widgets, so it lies behind
    // the controls.
    const double shown = m_dropHighlight->value();
    if (shown <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(shown);
    painter.setBrush(m8Palette().bg3);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

void SampleEditorFxSlotRow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_page.isOwnDrag(event->mimeData(), event->source())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_page.setEffectDropTarget(true, m_slot);
}

void SampleEditorFxSlotRow::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_page.isOwnDrag(event->mimeData(), event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SampleEditorFxSlotRow::dragLeaveEvent(QDragLeaveEvent *)
{
    m_page.setEffectDropTarget(false, m_slot);
}

void SampleEditorFxSlotRow::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight is cleared here first, also for a
    // drop that is then refused.
    m_page.setEffectDropTarget(false, m_slot);
    // The source is tested before the text, because dropEffectSlot() does more than test: it also
    // makes the move.
    const QMimeData *mime = event->mimeData();
    if (!m_page.isOwnDrag(mime, event->source()) ||
        !m_page.dropEffectSlot({mime->text()}, m_state.hasEffect(), m_slot)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

} // namespace quillo
