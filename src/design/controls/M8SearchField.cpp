/*
 * Arranges a search icon, the text input, a clear button and an optional trailing widget inside a
 * field frame. The static layout() works out the rectangles from plain values, and currentLayout()
 * feeds it the present state for the input's place, the child widgets and the icon. A text change
 * lays the children out again and refreshes the completion hint, since both depend on whether
 * there is text.
 */
#include "design/controls/M8SearchField.h"

#include "design/Glyphs.h"
#include "design/Theme.h"
#include "design/controls/Paint.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace quillo {

// The clear control: an xmark in a 32-square button with a hover fill.
class M8SearchField::ClearButton : public QAbstractButton
{
public:
    explicit ClearButton(QWidget *parent) : QAbstractButton(parent)
    {
        // A click on the button must not take the focus from the input.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setToolTip(QStringLiteral("Clear search"));
        setAccessibleName(QStringLiteral("Clear search"));
        QObject::connect(&m_hover, &AnimatedValue::valueChanged, this, [this] { update(); });
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hover.animateTo(1.0);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hover.animateTo(0.0);
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const M8Theme::Palette &palette = Theme::current().m8Palette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && m_hover.value() > 0) {
            QColor fill = palette.bg3;
            // Scales the theme colour's own alpha, so the fill fades with the hover: at 0.5 it has
            // half its usual alpha.
            fill.setAlphaF(fill.alphaF() * float(m_hover.value()));
            painter.fillPath(Paint::roundedRect(rect(), 4), fill);
        }
        Glyphs::draw(painter, u"xmark", rect(), 12, QFont::Bold,
                     isEnabled() ? palette.ink1 : palette.ink2);
    }

private:
    AnimatedValue m_hover;
};

M8SearchField::M8SearchField(const QString &prompt, QWidget *parent)
    : M8FieldFrame(parent), m_clear(new ClearButton(this))
{
    setPrompt(prompt);
    input()->setAccessibleName(prompt);
    m_clear->hide();
    connect(m_clear, &QAbstractButton::clicked, this, &M8SearchField::clear);
    connect(this, &M8FieldFrame::textEdited, this, [this] { updateHint(); });
    // QLineEdit emits textChanged for text set by code too, so the clear button and the hint
    // follow either kind of change.
    connect(input(), &QLineEdit::textChanged, this, [this] {
        layoutChildren();
        updateHint();
    });
    // The icon's colour depends on the focus amount, so it needs a repaint at each step of the
    // animation.
    connect(&focusAnimation(), &AnimatedValue::valueChanged, this, [this] { update(); });
}

M8SearchField::~M8SearchField() = default;

QAbstractButton *M8SearchField::clearButton() const
{
    return m_clear;
}

void M8SearchField::setCompletion(const std::optional<QString> &completion)
{
    m_completion = completion;
    updateHint();
}

// Takes ownership: the previous widget is deleted at once, so callers must not keep using it.
// nullptr just removes it.
void M8SearchField::setTrailing(QWidget *trailing)
{
    // Without this return, setting the same widget again would delete it and then use it.
    if (m_trailing == trailing)
        return;
    delete m_trailing;
    m_trailing = trailing;
    if (trailing) {
        trailing->setParent(this);
        // Changing a widget's parent hides it, so it has to be shown again.
        trailing->show();
    }
    layoutChildren();
}

void M8SearchField::updateHint()
{
    // A completion is shown only while there is text; it stays stored and returns when typing
    // starts.
    setInputHint(text().isEmpty() ? QString() : m_completion.value_or(QString()));
}

// Works from the right edge inwards: the trailing widget, then the clear button if there is text,
// each moving `right` to its left edge less the spacing. The input gets what remains between the
// icon and `right`.
M8SearchField::Layout M8SearchField::layout(const QRectF &bounds, bool hasText,
                                            const std::optional<QSizeF> &trailingSize)
{
    Layout items;
    const double centre = bounds.center().y();
    items.icon = QRectF(bounds.left() + kPadding, centre - kIconSize / 2, kIconSize, kIconSize);
    double right = bounds.right() - (hasText ? kTrailingPaddingWithText : kPadding);
    if (trailingSize) {
        items.trailing = QRectF(right - trailingSize->width(), centre - trailingSize->height() / 2,
                                trailingSize->width(), trailingSize->height());
        right = items.trailing->left() - kSpacing;
    }
    if (hasText) {
        items.clear = QRectF(right - kClearSize, centre - kClearSize / 2, kClearSize, kClearSize);
        right = items.clear->left() - kSpacing;
    }
    const double left = items.icon.right() + kSpacing;
    // The width stops at 0 in a narrow field: left 40 and right 30 give 0, not -10.
    items.input = QRectF(left, bounds.top(), std::max(right - left, 0.0), bounds.height());
    return items;
}

M8SearchField::Layout M8SearchField::currentLayout() const
{
    std::optional<QSizeF> trailingSize;
    if (m_trailing)
        trailingSize = QSizeF(m_trailing->sizeHint());
    return layout(bounds(), !text().isEmpty(), trailingSize);
}

QRectF M8SearchField::inputRect() const
{
    return currentLayout().input;
}

void M8SearchField::layoutChildren()
{
    const Layout items = currentLayout();
    M8FieldFrame::layoutChildren();
    // The button's rectangle exists only while there is text, so this also hides it when the text
    // is emptied.
    m_clear->setVisible(items.clear.has_value());
    // Rounds outwards to whole pixels: a rectangle from 3.5 to 35.5 becomes 3 to 36.
    if (items.clear)
        m_clear->setGeometry(items.clear->toAlignedRect());
    if (m_trailing && items.trailing)
        m_trailing->setGeometry(items.trailing->toAlignedRect());
}

void M8SearchField::paintContent(QPainter &painter)
{
    const Theme &current = theme();
    // Moves from the secondary ink to the accent as the focus animation goes from 0 to 1.
    const QColor colour =
        Paint::mix(current.m8Palette().ink2, current.m8AccentText(), focusAmount());
    Glyphs::draw(painter, u"magnifyingglass", currentLayout().icon, kIconSize, QFont::Bold, colour);
}

bool M8SearchField::inputKeyPress(QKeyEvent *event)
{
    // The installed handler goes first and can claim any key, Escape included; auto-repeated keys
    // skip it.
    if (!event->isAutoRepeat() && m_keyHandler && m_keyHandler(*event) == KeyResult::handled)
        return true;
    // Escape clears the text and counts as handled even when the field is already empty.
    if (event->key() == Qt::Key_Escape) {
        if (!text().isEmpty())
            editText(QString());
        return true;
    }
    return false;
}

void M8SearchField::clear()
{
    editText(QString());
    // Puts the focus in the field, so typing can go on after a click on the button.
    setFocused(true);
}

} // namespace quillo
