/*
 * Paints a box, its border and a focus ring around a line edit, with hooks for extra content, keys
 * and text rules that do nothing by default. Typed text comes in through editText() and the
 * owner's through setText(); both lay out the children again. Signs of a focus change come from
 * several sources and all end in refreshFocus(), which alone updates m_focused, starts the ring's
 * animation and emits focusChanged().
 */
#include "design/components/M8FieldFrame.h"

#include "design/Theme.h"
#include "design/components/Paint.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>

namespace quillo {

namespace {

// Qt's line edit keeps this much room between its contents rectangle and the text.
constexpr double kLineEditTextMargin = 2.0;

} // namespace

// The plain input, which also draws the hint after the typed text.
class M8FieldFrame::Input : public QLineEdit
{
public:
    explicit Input(QWidget *parent) : QLineEdit(parent)
    {
        // The frame paints its own box and ring, so the native ones are turned off.
        setFrame(false);
        setAttribute(Qt::WA_MacShowFocusRect, false);
    }

    void setHint(const QString &hint)
    {
        if (hint == m_hint)
            return;
        m_hint = hint;
        update();
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        // Taking the focus moves the caret, which QLineEdit would tell before Qt tells the
        // focus: a reader that hears of the caret first takes the field as known and says
        // nothing of it. The caret moves once the focus is told.
        QMetaObject::invokeMethod(
            this,
            [this, reason = event->reason()] {
                // The call is queued, so the focus may have moved on before it runs; a late
                // focus-in would then start a caret in a field without focus.
                if (!hasFocus())
                    return;
                // The original event is gone by the time this runs, so a new one is made with the
                // reason copied from it.
                QFocusEvent in(QEvent::FocusIn, reason);
                QLineEdit::focusInEvent(&in);
            },
            Qt::QueuedConnection);
    }

    void paintEvent(QPaintEvent *event) override
    {
        // Painted first, so that the hint lands on top of the finished field.
        QLineEdit::paintEvent(event);
        if (m_hint.isEmpty() || text().isEmpty())
            return;
        QStyleOptionFrame option;
        initStyleOption(&option);
        // The style's own text area less the margins, so that the hint lines up with what
        // QLineEdit paints.
        const QRectF contents =
            QRectF(style()->subElementRect(QStyle::SE_LineEditContents, &option, this))
                .marginsRemoved(textMargins());
        const QFontMetricsF metrics(font());
        // In contents 100 wide there are 96 for text, 2 being kept at each side. Text 40 wide puts
        // the hint at 42, and text 97 wide suppresses it.
        const double typed = metrics.horizontalAdvance(text());
        const double left = contents.left() + kLineEditTextMargin;
        // A text scrolled inside the input leaves no room for the hint.
        if (typed > contents.width() - 2 * kLineEditTextMargin)
            return;
        QPainter painter(this);
        // A hint longer than the remaining room is cut at the edge of the input.
        painter.setClipRect(contents);
        painter.setPen(Theme::current().m8Palette().ink3);
        painter.drawText(QRectF(left + typed, contents.top(), contents.right() - left - typed,
                                contents.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_hint);
    }

private:
    QString m_hint;
};

M8FieldFrame::M8FieldFrame(QWidget *parent) : M8Control(parent), m_input(new Input(this))
{
    // The ring lies outside the box, and the overhang gives it room inside the widget.
    setOverhang(int(kRingOutset) + 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focus given to the frame, by Tab or by code, goes straight to the input.
    setFocusProxy(m_input);
    setFocusPolicy(Qt::StrongFocus);
    m_input->installEventFilter(this);
    // textEdited() comes only from the user's edits, textChanged() also from setText(). The prompt
    // has to follow both, hence the different signals.
    connect(m_input, &QLineEdit::textEdited, this, &M8FieldFrame::editText);
    connect(m_input, &QLineEdit::textChanged, this, &M8FieldFrame::placePrompt);
    // The input hears of no change when the focus it was given before its window showed goes
    // elsewhere as the window opens; the application's focus changes cover that.
    connect(qApp, &QApplication::focusChanged, this, &M8FieldFrame::refreshFocus);
    connect(&m_focusAmount, &AnimatedValue::valueChanged, this, [this] { update(); });
    applyInputLook();
}

M8FieldFrame::~M8FieldFrame()
{
    // The input is a child and is destroyed only after this body has run, so its last events must
    // no longer be sent to this filter.
    m_input->removeEventFilter(this);
}

QLineEdit *M8FieldFrame::input() const
{
    return m_input;
}

QString M8FieldFrame::text() const
{
    return m_input->text();
}

void M8FieldFrame::setText(const QString &text)
{
    // Before the first showing the text is taken as given; adjustment starts once showEvent() has
    // set m_appeared.
    const QString kept = m_appeared ? adjustedText(text) : text;
    // QLineEdit::setText() moves the caret to the end and clears the undo history, so it is
    // avoided when nothing differs.
    if (kept != m_input->text())
        m_input->setText(kept);
    layoutChildren();
    update();
    // The owner knows the text it passed, so it is told only when the adjustment made it a
    // different one.
    if (kept != text)
        Q_EMIT textEdited(kept);
}

void M8FieldFrame::editText(const QString &text)
{
    const QString kept = adjustedText(text);
    // This does not come back here, since setText() on the input emits no textEdited().
    if (kept != m_input->text())
        m_input->setText(kept);
    layoutChildren();
    update();
    Q_EMIT textEdited(kept);
}

void M8FieldFrame::setPrompt(const QString &prompt)
{
    m_prompt = prompt;
    placePrompt();
    accessibleNameChanged();
}

void M8FieldFrame::placePrompt()
{
    // The placeholder is removed while there is text. QLineEdit paints it only when empty, so this
    // alters what can be read from the property, not the picture.
    const QString placeholder = m_input->text().isEmpty() ? m_prompt : QString();
    if (m_input->placeholderText() != placeholder)
        m_input->setPlaceholderText(placeholder);
}

bool M8FieldFrame::isFocused() const
{
    return m_focused;
}

void M8FieldFrame::setFocused(bool focused)
{
    if (focused)
        m_input->setFocus(Qt::OtherFocusReason);
    else
        m_input->clearFocus();
    // In a window that is not active the focus widget changes without a focus event, so the state
    // is read here directly.
    refreshFocus();
}

void M8FieldFrame::refreshFocus()
{
    // Asks for the window's focus widget, not hasFocus(), so the field still counts as focused,
    // and keeps its ring, while another window is active.
    const bool focused = m_input->window()->focusWidget() == m_input;
    if (focused == m_focused)
        return;
    // Stored before the signal, so that a slot asking isFocused() gets the new state. The early
    // return above lets several sources report the same change while the signal goes out once.
    m_focused = focused;
    m_focusAmount.animateTo(focused ? 1.0 : 0.0);
    Q_EMIT focusChanged(focused);
}

QColor M8FieldFrame::fillColor(const M8Theme::Palette &palette, double hoverAmount)
{
    return Paint::mix(palette.bg2, palette.bg3, hoverAmount);
}

QRectF M8FieldFrame::ringRect(const QRectF &bounds)
{
    return bounds.adjusted(-kRingOutset, -kRingOutset, kRingOutset, kRingOutset);
}

QFont M8FieldFrame::inputFont()
{
    return theme().m8Typography().font(M8Theme::TextRole::small, QFont::Normal);
}

QSize M8FieldFrame::boundsSizeHint() const
{
    return {200, int(kHeight)};
}

void M8FieldFrame::paintControl(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    const QRectF box = bounds();
    painter.fillPath(Paint::roundedRect(box, kRadius), fillColor(palette, hoverAmount()));
    Paint::strokeInside(painter, box, kRadius, palette.border0);
    // Between the border and the ring, so that the ring stays on top of any content.
    paintContent(painter);
    if (focusAmount() > 0) {
        // The opacity is meant for the ring alone and must not stay on the painter.
        painter.save();
        painter.setOpacity(focusAmount());
        // A 2-wide line from 1 to 3 outside the box: the ring's rectangle stroked inside.
        const double inset = kRingOutset - kRingWidth;
        drawFocusRing(painter, box.adjusted(-inset, -inset, inset, inset), kRingRadius - kRingWidth,
                      kRingWidth);
        painter.restore();
    }
}

void M8FieldFrame::paintContent(QPainter &)
{}

QRectF M8FieldFrame::inputRect() const
{
    return bounds().adjusted(kPadding, 0, -kPadding, 0);
}

void M8FieldFrame::layoutChildren()
{
    // Runs after a change of text as well as on resize and showing, so the input's place is always
    // taken from the current inputRect().
    m_input->setGeometry(inputRect().toAlignedRect());
}

bool M8FieldFrame::inputKeyPress(QKeyEvent *)
{
    // True would mean the key is used up and kept from the input, as eventFilter() returns it to
    // Qt.
    return false;
}

QString M8FieldFrame::adjustedText(const QString &text) const
{
    // A replacement should leave its own result unchanged: an owner that passes the reported text
    // back through setText() would otherwise be sent another textEdited().
    return text;
}

void M8FieldFrame::setInputHint(const QString &hint)
{
    m_input->setHint(hint);
}

void M8FieldFrame::applyInputLook()
{
    const Theme &current = theme();
    const M8Theme::Palette &palette = current.m8Palette();
    QPalette colours = m_input->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, palette.ink0);
    colours.setColor(QPalette::PlaceholderText, palette.ink2);
    QColor selection = current.m8Accent();
    // The selection is see-through, so the selected text keeps its normal colour.
    selection.setAlphaF(0.35f);
    colours.setColor(QPalette::Highlight, selection);
    colours.setColor(QPalette::HighlightedText, palette.ink0);
    m_input->setPalette(colours);
    m_input->setFont(inputFont());
}

void M8FieldFrame::themeChanged()
{
    applyInputLook();
    M8Control::themeChanged();
}

void M8FieldFrame::resizeEvent(QResizeEvent *event)
{
    M8Control::resizeEvent(event);
    layoutChildren();
}

void M8FieldFrame::showEvent(QShowEvent *event)
{
    M8Control::showEvent(event);
    m_appeared = true;
    layoutChildren();
    // Catches a focus that was given before the window was shown.
    refreshFocus();
}

void M8FieldFrame::mousePressEvent(QMouseEvent *event)
{
    // Covers the padding beside the input; presses on the input itself go to it directly. The
    // overhang outside the box takes no focus.
    if (event->button() == Qt::LeftButton && inBounds(event->position())) {
        setFocused(true);
        event->accept();
        return;
    }
    M8Control::mousePressEvent(event);
}

bool M8FieldFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // Only observed: the event goes on, so the input still handles its own focus.
            refreshFocus();
            break;
        case QEvent::KeyPress:
            if (inputKeyPress(static_cast<QKeyEvent *>(event)))
                return true;
            break;
        default:
            break;
        }
    }
    return M8Control::eventFilter(watched, event);
}

} // namespace quillo
