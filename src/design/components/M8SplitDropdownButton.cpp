/*
 * Paints one rounded box with a divider and lays a child button over each side of it. The owner
 * draws background, border and divider; the two Part children draw hover fill, focus ring and text
 * or chevron on top, with the label part reading its text, placeholder state and tint from the
 * owner. Setters that change the label's look therefore repaint the label part and not the owner.
 * layout() places the divider for painting and both children on resize, and the children's clicks
 * leave as clicked() and menuClicked().
 */
#include "design/components/M8SplitDropdownButton.h"

#include "design/AnimatedValue.h"
#include "design/Glyphs.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8DropdownButton.h"
#include "design/components/Paint.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace quillo {

namespace {

// Taken from M8DropdownButton, so that both kinds of button keep the same padding and corners.
constexpr double kPadding = M8DropdownButton::kPadding;
constexpr double kRadius = M8DropdownButton::kRadius;

} // namespace

// One click target of the split button: the label or the chevron, with its own hover fill; a
// tab stop of its own that Space, Return or Enter presses.
class M8SplitDropdownButton::Part : public QAbstractButton
{
public:
    // The owner is also the Qt parent, so the part is deleted with it and needs no cleanup of its
    // own.
    Part(M8SplitDropdownButton *owner, bool chevron)
        : QAbstractButton(owner), m_owner(owner), m_chevron(chevron)
    {
        // Reached by Tab only; a click does not move the focus here.
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        QObject::connect(&m_hover, &AnimatedValue::valueChanged, this, [this] { update(); });
    }

    bool isHovering() const { return m_hovering; }
    AnimatedValue &hover() { return m_hover; }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        setHovering(true);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        setHovering(false);
        QAbstractButton::leaveEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // A key that clickOnReturn() does not take goes on to QAbstractButton, which handles
        // Space.
        if (!KeyboardFocus::clickOnReturn(*this, *event))
            QAbstractButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        const M8Theme::Palette &palette = Theme::current().m8Palette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The owner's rounded box, less its border, clips the fill.
        const QRectF inner = QRectF(m_owner->bounds()).adjusted(1, 1, -1, -1);
        // The box is in the owner's coordinates and the painter in the part's, so pos() is
        // subtracted: for a part at x = 90, the box's left edge at 1 becomes -89. Each part thus
        // gets rounded corners only on its outer side and stays straight along the divider. The
        // radius is one less to follow the inside of the border.
        painter.setClipPath(Paint::roundedRect(inner.translated(-QPointF(pos())), kRadius - 1));
        if (isEnabled() && m_hover.value() > 0) {
            // The fill's own alpha is scaled by the animation: an opaque bg3 at hover 0.5 is drawn
            // at alpha 0.5.
            QColor fill = palette.bg3;
            fill.setAlphaF(fill.alphaF() * float(m_hover.value()));
            painter.fillRect(rect(), fill);
        }
        // The clip is for the hover fill only; the ring and the content are drawn without it.
        painter.setClipping(false);
        // Drawn inside the part: the owner's box holds both parts edge to edge.
        if (KeyboardFocus::showsRing(*this))
            m_owner->drawFocusRing(painter, QRectF(rect()).adjusted(3, 3, -3, -3), kRadius - 2);

        if (m_chevron) {
            const double size = M8DropdownButton::kChevronSize;
            // QRect::center() works on whole pixel indexes, so half a pixel is added: a part 27
            // wide gives 13, and its middle is 13.5.
            const QRectF box(QPointF(rect().center()) - QPointF(size / 2, size / 2) +
                                 QPointF(0.5, 0.5),
                             QSizeF(size, size));
            Glyphs::draw(painter, u"chevron.down", box, size, QFont::Bold, palette.ink2);
            return;
        }
        const QFont font = M8DropdownButton::labelFont();
        painter.setFont(font);
        painter.setPen(M8DropdownButton::labelColor(palette, m_owner->m_placeholder, isEnabled(),
                                                    m_owner->m_tint));
        const QRectF box = QRectF(rect()).adjusted(kPadding, 0, -kPadding, 0);
        // A label too long for the padded box loses its middle, so its start and end stay
        // readable.
        painter.drawText(
            box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetricsF(font).elidedText(m_owner->m_label, Qt::ElideMiddle, box.width()));
    }

private:
    void setHovering(bool hovering)
    {
        // Without this check a repeated call would start the animation again towards the value it
        // already heads for.
        if (hovering == m_hovering)
            return;
        m_hovering = hovering;
        m_hover.animateTo(hovering ? 1.0 : 0.0);
    }

    M8SplitDropdownButton *m_owner;
    bool m_chevron;
    bool m_hovering = false;
    AnimatedValue m_hover;
};

M8SplitDropdownButton::M8SplitDropdownButton(const QString &label, QWidget *parent)
    : M8Control(parent), m_label(label), m_labelPart(new Part(this, false)),
      m_chevronPart(new Part(this, true))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_labelPart, &QAbstractButton::clicked, this, &M8SplitDropdownButton::clicked);
    connect(m_chevronPart, &QAbstractButton::clicked, this, &M8SplitDropdownButton::menuClicked);
    // Gives both parts their tooltips and accessible names from the start, before any setter is
    // called.
    updateHelp();
}

M8SplitDropdownButton::~M8SplitDropdownButton() = default;

// Defined below Part because turning a Part pointer into a QAbstractButton pointer needs the
// complete class.
QAbstractButton *M8SplitDropdownButton::labelPart() const
{
    return m_labelPart;
}

QAbstractButton *M8SplitDropdownButton::chevronPart() const
{
    return m_chevronPart;
}

void M8SplitDropdownButton::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    updateHelp();
    // The size hint depends on the label's width, so the parent layout has to ask for it again.
    updateGeometry();
    m_labelPart->update();
}

void M8SplitDropdownButton::setPlaceholder(bool placeholder)
{
    m_placeholder = placeholder;
    // Only the colour of the label changes, so a repaint is enough and the size hint stays valid.
    m_labelPart->update();
}

void M8SplitDropdownButton::setTint(std::optional<QColor> tint)
{
    m_tint = tint;
    m_labelPart->update();
}

void M8SplitDropdownButton::setLabelHelp(const std::optional<QString> &help)
{
    // An empty optional brings back the default: the label's own text here, "Choose" for the
    // chevron.
    m_labelHelp = help;
    updateHelp();
}

void M8SplitDropdownButton::setChevronHelp(const std::optional<QString> &help)
{
    m_chevronHelp = help;
    updateHelp();
}

void M8SplitDropdownButton::updateHelp()
{
    // The default tooltip is the label, which is why setLabel() must come through here too. Help
    // text replaces only the tooltip of the label part, whose accessible name stays the label; for
    // the chevron it replaces both.
    m_labelPart->setToolTip(m_labelHelp.value_or(m_label));
    m_labelPart->setAccessibleName(m_label);
    const QString chevronHelp = m_chevronHelp.value_or(QStringLiteral("Choose"));
    m_chevronPart->setToolTip(chevronHelp);
    m_chevronPart->setAccessibleName(chevronHelp);
}

M8SplitDropdownButton::Layout M8SplitDropdownButton::layout(const QRectF &bounds)
{
    // Measured from the right edge, so the label part takes all the width that is left. Supposing
    // a chevron part of 28 and a divider of 1, a box from 0 to 120 gives label 0 to 91, divider 91
    // to 92 and chevron 92 to 120. In a box narrower than the chevron part, both limits give the
    // left edge: label and divider become zero wide and the chevron gets what there is.
    const double chevronLeft = std::max(bounds.left(), bounds.right() - kChevronPartWidth);
    const double dividerLeft = std::max(bounds.left(), chevronLeft - kDividerWidth);
    return {QRectF(bounds.left(), bounds.top(), dividerLeft - bounds.left(), bounds.height()),
            QRectF(dividerLeft, bounds.top(), chevronLeft - dividerLeft, bounds.height()),
            QRectF(chevronLeft, bounds.top(), bounds.right() - chevronLeft, bounds.height())};
}

QSize M8SplitDropdownButton::boundsSizeHint() const
{
    const double labelWidth =
        QFontMetricsF(M8DropdownButton::labelFont()).horizontalAdvance(m_label);
    // Counts the same padding on both sides that the label part takes off when it draws; rounding
    // up leaves the text room to show in full.
    return {int(std::ceil(kPadding + labelWidth + kPadding + kDividerWidth + kChevronPartWidth)),
            int(M8DropdownButton::kMinHeight)};
}

QSize M8SplitDropdownButton::boundsMinimumSizeHint() const
{
    const double ellipsis =
        QFontMetricsF(M8DropdownButton::labelFont()).horizontalAdvance(QStringLiteral("…"));
    // Room for an ellipsis alone, the least the label can be shortened to.
    return {int(std::ceil(kPadding + ellipsis + kPadding + kDividerWidth + kChevronPartWidth)),
            int(M8DropdownButton::kMinHeight)};
}

void M8SplitDropdownButton::paintControl(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    const QRectF box = bounds();
    painter.fillPath(Paint::roundedRect(box, kRadius), palette.bg2);
    Paint::strokeInside(painter, box, kRadius, palette.border0);
    // Drawn last, over the background fill; the child buttons paint after the owner and so lie on
    // top of all three.
    painter.fillRect(layout(box).divider, palette.border0);
}

void M8SplitDropdownButton::resizeEvent(QResizeEvent *event)
{
    M8Control::resizeEvent(event);
    const Layout parts = layout(bounds());
    // Rounds outwards to whole pixels, so a fractional edge is still covered by a click target.
    m_labelPart->setGeometry(parts.labelPart.toAlignedRect());
    m_chevronPart->setGeometry(parts.chevronPart.toAlignedRect());
}

} // namespace quillo
