/*
 * Adds a search icon, a clear button, an optional trailing widget and a completion hint to a
 * framed input. layout() computes all positions from the bounds and the present items, and both
 * painting and child placement use it. Text changes drive the rest: they show or hide the clear
 * button, move the input's edge and refresh the hint.
 */
#include "design/components/M8SearchField.h"

#include "design/Glyphs.h"
#include "design/Theme.h"
#include "design/components/M8IconButton.h"
#include "design/components/Paint.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace quillo {

M8SearchField::M8SearchField(const QString &prompt, QWidget *parent)
    : M8FieldFrame(parent),
      m_clear(new M8IconButton(QStringLiteral("xmark"), QStringLiteral("Clear search"),
                               std::nullopt, this))
{
    // Tab goes from the input to the next control, not to the clear button.
    m_clear->setFocusPolicy(Qt::NoFocus);
    setPrompt(prompt);
    input()->setAccessibleName(prompt);
    m_clear->hide();
    connect(m_clear, &M8PressableButton::clicked, this, &M8SearchField::clear);
    connect(this, &M8FieldFrame::textEdited, this, [this] { updateHint(); });
    // textChanged also fires when code sets the text, so the clear button and the hint follow
    // changes that were not typed.
    connect(input(), &QLineEdit::textChanged, this, [this] {
        layoutChildren();
        updateHint();
    });
    // The icon's colour depends on the focus amount, so each step of that animation repaints.
    connect(&focusAnimation(), &AnimatedValue::valueChanged, this, [this] { update(); });
}

M8SearchField::~M8SearchField() = default;

void M8SearchField::setCompletion(const std::optional<QString> &completion)
{
    m_completion = completion;
    updateHint();
}

void M8SearchField::setTrailing(QWidget *trailing)
{
    // Setting the same widget again must stop here, or the delete below would destroy the widget
    // being set.
    if (m_trailing == trailing)
        return;
    // The field owns its trailing widget, so the former one is destroyed; nullptr just removes it.
    delete m_trailing;
    m_trailing = trailing;
    if (trailing) {
        trailing->setParent(this);
        trailing->show();
    }
    layoutChildren();
}

void M8SearchField::updateHint()
{
    // An empty field shows no completion even if one is set; it appears once there is text.
    setInputHint(text().isEmpty() ? QString() : m_completion.value_or(QString()));
}

// Places the icon at the left, then works inwards from the right edge, moving `right` past each
// item present. With `right` at 200, a trailing widget 40 wide spans 160 to 200, and the next item
// ends kSpacing before 160. The input gets what is left between. Absent items stay unset in the
// result.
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
    // In a very narrow field the items would cross, so the width stops at 0.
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
    // The clear button has a rectangle only while there is text, so the layout also decides its
    // visibility.
    m_clear->setVisible(items.clear.has_value());
    if (items.clear)
        m_clear->setGeometry(items.clear->toAlignedRect());
    if (m_trailing && items.trailing)
        m_trailing->setGeometry(items.trailing->toAlignedRect());
}

void M8SearchField::paintContent(QPainter &painter)
{
    const Theme &current = theme();
    // Blends from ink2 to the accent text colour as the focus eases in.
    const QColor colour =
        Paint::mix(current.m8Palette().ink2, current.m8AccentText(), focusAmount());
    Glyphs::draw(painter, u"magnifyingglass", currentLayout().icon, kIconSize, QFont::Bold, colour);
}

bool M8SearchField::inputKeyPress(QKeyEvent *event)
{
    // The handler goes first and can take over any key, Escape included. Repeats of a held key
    // skip it, so one long press calls it once, and they fall through to the handling below.
    if (!event->isAutoRepeat() && m_keyHandler && m_keyHandler(*event) == KeyResult::handled)
        return true;
    // Escape is consumed even when the field is already empty, so it does not go on to the input.
    if (event->key() == Qt::Key_Escape) {
        if (!text().isEmpty())
            editText(QString());
        return true;
    }
    return false;
}

void M8SearchField::clear()
{
    // Goes through editText(), as Escape does, then returns the focus so that typing can continue
    // after a click on the button.
    editText(QString());
    setFocused(true);
}

} // namespace quillo
