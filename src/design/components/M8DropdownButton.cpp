/*
 * Draws a labelled box with a chevron and turns a left click, Space or Return into clicked(). Size
 * hints and painting share labelFont() and the same padding constants, so a button at its hinted
 * width shows its label whole. Setters return early when nothing changes; otherwise they refresh
 * just what depends on the value: geometry, pixels or the accessible name.
 */
#include "design/components/M8DropdownButton.h"

#include "design/Glyphs.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/Paint.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quillo {

M8DropdownButton::M8DropdownButton(const QString &label, QWidget *parent)
    : M8Control(parent), m_label(label)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Takes the focus by Tab alone; a mouse click leaves it where it was.
    setFocusPolicy(Qt::TabFocus);
    setOverhang(3);
}

void M8DropdownButton::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    // The label sets the preferred width, the drawn text and part of the accessible name, so all
    // three are refreshed. The caption is not drawn, which is why setCaption() only renews the
    // name.
    updateGeometry();
    update();
    accessibleNameChanged();
}

void M8DropdownButton::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    accessibleNameChanged();
}

// The comma appears only between two non-empty parts. With one of them empty the other stands
// alone, and with both empty the name is empty.
QString M8DropdownButton::accessibleFallbackName() const
{
    if (m_caption.isEmpty() || m_label.isEmpty())
        return m_caption.isEmpty() ? m_label : m_caption;
    return m_caption + QStringLiteral(", ") + m_label;
}

void M8DropdownButton::setPlaceholder(bool placeholder)
{
    if (placeholder == m_placeholder)
        return;
    m_placeholder = placeholder;
    update();
}

void M8DropdownButton::setTint(std::optional<QColor> tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

// A tint wins over everything, so a tinted label keeps its colour as a placeholder and while
// disabled.
QColor M8DropdownButton::labelColor(const M8Theme::Palette &palette, bool placeholder, bool enabled,
                                    const std::optional<QColor> &tint)
{
    if (tint)
        return *tint;
    return placeholder || !enabled ? palette.ink2 : palette.ink0;
}

QColor M8DropdownButton::fillColor(const M8Theme::Palette &palette, double hoverAmount,
                                   bool enabled)
{
    return enabled ? Paint::mix(palette.bg2, palette.bg3, hoverAmount) : palette.bg2;
}

// In bounds 100 by 32 at the origin the chevron starts at x 83 (100 - 8 - 9) and y 11.5, and the
// label runs from 8 to 75. At widths of 33 and below the label's width is held at 0 rather than
// turning negative.
M8DropdownButton::Layout M8DropdownButton::layout(const QRectF &bounds)
{
    const double chevronLeft = bounds.right() - kPadding - kChevronSize;
    const QRectF chevron(chevronLeft, bounds.center().y() - kChevronSize / 2, kChevronSize,
                         kChevronSize);
    const double labelLeft = bounds.left() + kPadding;
    const double labelRight = std::max(labelLeft, chevronLeft - kSpacing);
    return {QRectF(labelLeft, bounds.top(), labelRight - labelLeft, bounds.height()), chevron};
}

// The reverse of layout(): a label 50 wide needs 8 + 50 + 8 + 9 + 8 = 83, and layout() gives back
// exactly 50 for that width. Change the two together.
QSizeF M8DropdownButton::sizeFor(double labelWidth)
{
    return {kPadding + labelWidth + kSpacing + kChevronSize + kPadding, kMinHeight};
}

// The open list measures and draws its rows with this font too, so a change here also alters the
// list's width.
QFont M8DropdownButton::labelFont()
{
    QFont font = theme().m8Typography().font(M8Theme::TextRole::caption, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}

QSize M8DropdownButton::boundsSizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const QSizeF size = sizeFor(metrics.horizontalAdvance(m_label));
    // Rounded up, so that a fraction of a pixel does not cause the label to be elided.
    return {int(std::ceil(size.width())),
            int(std::ceil(std::max(size.height(), metrics.height())))};
}

// Leaves room for a lone ellipsis, so a layout may squeeze the button far below its label's width;
// the height does not shrink.
QSize M8DropdownButton::boundsMinimumSizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const QSizeF size = sizeFor(metrics.horizontalAdvance(QStringLiteral("…")));
    return {int(std::ceil(size.width())), boundsSizeHint().height()};
}

void M8DropdownButton::paintControl(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    const QRectF box = bounds();
    painter.fillPath(Paint::roundedRect(box, kRadius),
                     fillColor(palette, hoverAmount(), isEnabled()));
    Paint::strokeInside(painter, box, kRadius, palette.border0);

    const Layout parts = layout(box);
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(labelColor(palette, m_placeholder, isEnabled(), m_tint));
    // Measured with the font that draws it, tracking included; other metrics would cut the text
    // too early or too late.
    const QString shown =
        QFontMetricsF(font).elidedText(m_label, Qt::ElideMiddle, parts.label.width());
    painter.drawText(parts.label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    Glyphs::draw(painter, u"chevron.down", parts.chevron, kChevronSize, QFont::Bold, palette.ink2);
    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, box, kRadius);
}

void M8DropdownButton::mousePressEvent(QMouseEvent *event)
{
    // A press with another button, or in the overhang outside the bounds, is left unaccepted and
    // can pass on to the parent.
    m_pressed = event->button() == Qt::LeftButton && inBounds(event->position());
    event->setAccepted(m_pressed);
}

void M8DropdownButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && inBounds(event->position());
    // Cleared before the signal and on the release of any button, so one press yields at most one
    // click. Dragging out and releasing there gives none.
    m_pressed = false;
    if (click)
        Q_EMIT clicked();
}

void M8DropdownButton::keyPressEvent(QKeyEvent *event)
{
    if (KeyboardFocus::isPress(*event)) {
        // A held key clicks once. Its repeats are still consumed here rather than handed to the
        // base class, so an opened list does not flicker shut again.
        if (!event->isAutoRepeat())
            Q_EMIT clicked();
        return;
    }
    M8Control::keyPressEvent(event);
}

} // namespace quillo
