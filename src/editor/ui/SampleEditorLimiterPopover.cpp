/*
 * Lays a click-catching layer and the limiter panel over the sheet and ties both to the sheet's
 * limiter state. Closing by click or key only changes that state; followSheet() then answers the
 * sheet's signal by moving focus, starting the fade and showing the popover. Hiding is left to
 * showFade(), once the fade has run out. Edits in the panel go to the view model, whose
 * processingChanged signal brings the stored values back through refresh().
 */
#include "editor/ui/SampleEditorLimiterPopover.h"

#include "design/AnimatedValue.h"
#include "design/M8Accessible.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/OpacityFade.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorColumnsMath.h"
#include "editor/ui/EditorResetPress.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleLimiterPanel.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quillo {

namespace {

using Kind = SampleEditorViewModel::ResettableControl::Kind;

} // namespace

// The transparent layer behind the panel: a click on it, its press by assistive technology (a
// button named "Close the limiter") or Space or Return once Tab reached it closes the limiter
// at once.
class SampleEditorLimiterPopover::Closer : public QWidget, public M8Accessible
{
public:
    Closer(SampleEditorSheet &sheet, QWidget *parent) : QWidget(parent), m_sheet(sheet)
    {
        setAccessibleName(kCloseName);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::TabFocus);
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    void accessiblePress() override { m_sheet.setShowLimiter(false); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The layer is invisible except for this focus ring, which tells a keyboard user that Tab
        // has reached it.
        if (!KeyboardFocus::showsRing(*this))
            return;
        QPainter painter(this);
        painter.setPen(QPen(Theme::current().m8Accent(), 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Clicks on the panel's own area stop at the panel; what reaches the layer lies outside.
        event->accept();
        accessiblePress();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (KeyboardFocus::isPress(*event)) {
            // A held key closes once; its repeats are swallowed here and not passed on to the
            // parent.
            if (!event->isAutoRepeat())
                accessiblePress();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        // The ring depends on focus, so gaining or losing it needs a repaint.
        update();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    SampleEditorSheet &m_sheet;
};

// The close layer is created before the panel, and Qt stacks later siblings on top, so the panel
// stays above the layer and gets its own clicks.
SampleEditorLimiterPopover::SampleEditorLimiterPopover(SampleEditorSheet &sheet, QWidget *anchor)
    : QWidget(&sheet), m_sheet(sheet), m_vm(sheet.model()), m_anchor(anchor),
      m_closer(new Closer(sheet, this)), m_fade(new AnimatedValue(0.0, this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    connect(m_fade, &AnimatedValue::valueChanged, this, &SampleEditorLimiterPopover::showFade);

    m_toggle = new M8LEDToggle(QStringLiteral("LIMIT"));
    m_toggle->setMidiID(QStringLiteral("output.limit"));
    m_toggle->setPlateHeight(32);
    connect(m_toggle, &M8LEDToggle::toggled, this, [this](bool on) {
        m_vm.mutateProcessing([on](SampleProcessing &p) { p.limit = on; });
    });
    new EditorResetPress(m_toggle, [this] {
        // In MIDI learn the press may be choosing the toggle as a target, so the reset is skipped.
        if (!m_sheet.midiLearn().learning())
            m_vm.reset({Kind::limit, 0});
    });

    // The actions hold the model by reference, so it has to outlive the panel that keeps them.
    SampleEditorViewModel &vm = m_vm;
    SampleLimiterPanel::Actions actions;
    actions.onBegin = [&vm] { vm.beginViewGesture(); };
    actions.onEnd = [&vm] { vm.endViewGesture(); };
    actions.setCeiling = [&vm](double db) {
        vm.dynamics().setLimiterCeilingDB(db, EditorColumns::kCeilingLowest,
                                          EditorColumns::kCeilingHighest);
    };
    actions.setRelease = [&vm](double ms) {
        // AUTO is a position on the release scale, not a time: from kReleaseAuto up the auto
        // setting is stored, below it the milliseconds.
        if (ms >= EditorColumns::kReleaseAuto)
            vm.dynamics().setLimiterAutoRelease();
        else
            vm.dynamics().setLimiterReleaseMS(ms, EditorColumns::kReleaseLowest,
                                              EditorColumns::kReleaseHighest);
    };
    actions.setStyle = [&vm](LimiterStyle style) { vm.dynamics().setLimiterStyle(style); };
    actions.resetCeiling = [&vm] { vm.reset({Kind::limiterCeiling, 0}); };
    actions.resetRelease = [&vm] { vm.reset({Kind::limiterRelease, 0}); };
    m_panel = new SampleLimiterPanel(vm.playback(), m_toggle, std::move(actions), this);

    // The button moves when it or any of its parents below the sheet moves.
    sheet.installEventFilter(this);
    // A move event reaches only the widget that moved, so a shift of a parent would go unnoticed
    // if the button alone were watched.
    for (QWidget *w = anchor; w && w != &sheet; w = w->parentWidget())
        w->installEventFilter(this);
    connect(&vm, &SampleEditorViewModel::processingChanged, this,
            &SampleEditorLimiterPopover::refresh);
    connect(&sheet, &SampleEditorSheet::showLimiterChanged, this,
            &SampleEditorLimiterPopover::followSheet);
    // No signal has come yet, so the stored settings and the sheet's open state are taken over by
    // hand.
    refresh();
    followSheet();
}

QWidget *SampleEditorLimiterPopover::closeLayer() const
{
    return m_closer;
}

QRectF SampleEditorLimiterPopover::anchorRect() const
{
    // The anchor is a QPointer and turns null when the button is destroyed; the rectangle is then
    // empty.
    if (!m_anchor)
        return {};
    return QRectF(m_anchor->mapTo(&m_sheet, QPoint(0, 0)), QSizeF(m_anchor->size()));
}

void SampleEditorLimiterPopover::place()
{
    setGeometry(m_sheet.rect());
    m_closer->setGeometry(rect());
    const QSize size = m_panel->sizeHint();
    // The panel needs its size before the move, as the origin is worked out from the button's
    // rectangle and that size.
    m_panel->resize(size);
    m_panel->move(EditorColumns::limiterPanelOrigin(anchorRect(), QSizeF(size)).toPoint());
}

void SampleEditorLimiterPopover::followSheet()
{
    // Without its button the popover counts as closed, whatever the sheet says.
    const bool shown = m_sheet.showLimiter() && m_anchor;
    const bool opens = shown && !m_open;
    const bool closes = !shown && m_open;
    m_open = shown;
    // Open, it takes the keys as a small window does; closed, it gives them back to LIMIT (before
    // it hides, which would hand them on).
    if (closes && KeyboardFocus::isInside(*this) && m_anchor && m_anchor->parentWidget())
        KeyboardFocus::moveInto(*m_anchor->parentWidget(), m_anchor);
    // Only a hidden popover is placed and starts from 0. Reopened halfway through closing, at 0.4
    // for example, it is still visible and eases up from 0.4 without a jump.
    if (shown && isHidden()) {
        place();
        raise();
        m_fade->setValue(0.0);
    }
    // Closing, it takes no more clicks while it fades.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (m_sheet.limiterChangeEases())
        m_fade->easeTo(shown ? 1.0 : 0.0);
    else
        m_fade->setValue(shown ? 1.0 : 0.0);
    if (shown)
        setVisible(true);
    // Called directly too, so opacity and hiding are settled even when the fade's value did not
    // change.
    showFade();
    if (opens && QApplication::activeWindow() == window())
        KeyboardFocus::moveInto(*m_panel);
}

bool SampleEditorLimiterPopover::holdsTheKeys() const
{
    return m_open && KeyboardFocus::isInside(*this);
}

void SampleEditorLimiterPopover::showFade()
{
    setFadeOpacity(*m_panel, m_fade->value());
    // The target is tested as well because an opening fade also starts at 0; the value alone would
    // hide the popover as it opens.
    if (m_fade->value() <= 0.0 && m_fade->target() == 0.0)
        setVisible(false);
}

void SampleEditorLimiterPopover::refresh()
{
    const SampleProcessing &p = m_vm.processing();
    m_toggle->setOn(p.limit);
    m_panel->setShown(EditorColumns::limiterShown(p));
}

bool SampleEditorLimiterPopover::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Ignored while hidden, since followSheet() places a hidden popover when it opens. The event
    // is only observed and goes on to its receiver.
    if (isVisible() && (type == QEvent::Resize || type == QEvent::Move) && watched != this)
        place();
    return QWidget::eventFilter(watched, event);
}

void SampleEditorLimiterPopover::mousePressEvent(QMouseEvent *event)
{
    // What the close layer leaves (nothing while the popover is placed) closes it as the layer
    // does.
    event->accept();
    m_sheet.setShowLimiter(false);
}

} // namespace quillo
