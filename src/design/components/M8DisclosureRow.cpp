/*
 * Shows a heading with a chevron that opens and closes a section, and tells its listeners about
 * it. Mouse and keyboard both end in toggle(), which changes the state through setExpanded() and
 * then emits toggled(). The state itself switches at once; the chevron's angle follows as an
 * animation that repaints the row. Size hint and painting share labelSize(), so the room asked for
 * matches the text drawn.
 */
#include "design/components/M8DisclosureRow.h"

#include "core/CountText.h"
#include "design/Glyphs.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/Paint.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr double kLabelTracking = 1.2;
// In degrees, clockwise: the right-pointing chevron points down when open.
constexpr double kOpenAngle = 90;
// The ring reaches kRingOutset beyond the row; one more pixel for its smoothing.
constexpr int kOverhang = int(M8DisclosureRow::kRingOutset) + 1;

} // namespace

QString M8DisclosureRow::labelText(const QString &title, std::optional<int> count)
{
    QString text = title.toUpper();
    // Tests for a count being set, not for its value: "Recent" with 0 reads "RECENT · 0", and
    // without a count just "RECENT".
    if (count)
        text += QStringLiteral(" · ") + QString::number(*count);
    return text;
}

QString M8DisclosureRow::accessibleLabel(const QString &title, std::optional<int> count)
{
    if (!count)
        return title;
    // Spoken text keeps the title's own case, and the counted noun is fixed here, whatever the
    // title says.
    return title + QStringLiteral(", ") + countText(*count, QStringLiteral("shortcut"));
}

M8Theme::FontChoice M8DisclosureRow::labelFontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(9, QFont::Bold);
}

// Centres both parts on the row's middle. The label keeps its natural width even when the row is
// narrower.
M8DisclosureRow::Layout M8DisclosureRow::layout(const QRectF &bounds, const QSizeF &labelSize)
{
    const double middle = bounds.center().y();
    const QRectF chevron(bounds.left() + kPadding, middle - kChevronSize / 2, kChevronSize,
                         kChevronSize);
    const QRectF label(chevron.right() + kSpacing, middle - labelSize.height() / 2,
                       labelSize.width(), labelSize.height());
    return {chevron, label};
}

M8DisclosureRow::M8DisclosureRow(const QString &title, std::optional<int> count, QWidget *parent)
    : M8Control(parent), m_title(title), m_count(count)
{
    // The focus ring is drawn outside bounds(), so the widget needs this margin around the row.
    setOverhang(kOverhang);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab reaches the row; a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    connect(&m_angle, &AnimatedValue::valueChanged, this, [this] { update(); });
    textChanged();
}

void M8DisclosureRow::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    textChanged();
}

void M8DisclosureRow::setCount(std::optional<int> count)
{
    if (count == m_count)
        return;
    m_count = count;
    textChanged();
}

// Does not emit toggled(), so code may set the state without setting off its own handler.
void M8DisclosureRow::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    // Set before the accessibility notices below, because the value and states they announce are
    // read from this field.
    m_expanded = expanded;
    m_angle.animateTo(expanded ? kOpenAngle : 0.0);
    accessibleValueChanged();
    accessibleStateChanged();
    update();
}

void M8DisclosureRow::addAccessibleStates(QAccessible::State &state) const
{
    state.expandable = true;
    state.expanded = m_expanded;
    state.collapsed = !m_expanded;
}

QString M8DisclosureRow::accessibleValueText() const
{
    return m_expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed");
}

QSize M8DisclosureRow::boundsSizeHint() const
{
    const QSizeF label = labelSize();
    const double width = kPadding + kChevronSize + kSpacing + label.width() + kPadding;
    // The tallest of the three decides, so a large label font makes the row grow instead of being
    // cut.
    const double height = std::max({kMinHeight, label.height(), kChevronSize});
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize M8DisclosureRow::boundsMinimumSizeHint() const
{
    // The label is not elided, so the row asks never to be narrower than its content.
    return boundsSizeHint();
}

void M8DisclosureRow::paintControl(QPainter &painter)
{
    const Theme &t = theme();
    const M8Theme::Palette &palette = t.m8Palette();
    const QRectF row = bounds();
    const double hover = hoverAmount();

    if (hover > 0) {
        QColor fill = palette.bg2;
        // Scales the palette's own opacity: an opaque bg2 at hover 0.5 is painted half
        // transparent.
        fill.setAlphaF(fill.alphaF() * float(hover));
        painter.fillPath(Paint::roundedRect(row, kRadius), fill);
    }

    const Layout parts = layout(row, labelSize());
    painter.save();
    // Moves the origin to the chevron's centre, turns, and moves back, so it spins in place;
    // turning alone would swing it around the painter's origin. The restore() afterwards keeps the
    // label upright.
    painter.translate(parts.chevron.center());
    painter.rotate(chevronAngle());
    painter.translate(-parts.chevron.center());
    Glyphs::draw(painter, u"chevron.right", parts.chevron, kChevronSize, QFont::Bold, palette.ink2);
    painter.restore();

    painter.setFont(labelFont());
    painter.setPen(Paint::mix(palette.ink1, palette.ink0, hover));
    painter.drawText(parts.label, Qt::AlignLeft | Qt::AlignVCenter, labelText(m_title, m_count));

    if (KeyboardFocus::showsRing(*this)) {
        // 2 pt wide, inside a rounded rectangle 2 pt larger than the row.
        const QRectF ring = row.adjusted(-kRingOutset, -kRingOutset, kRingOutset, kRingOutset);
        Paint::strokeInside(painter, ring, kRingRadius, t.m8Accent(), 2.0);
    }
}

void M8DisclosureRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !inBounds(event->position())) {
        event->ignore();
        return;
    }
    // Remembers that the press began on the row; a release without it does nothing.
    m_pressed = true;
}

void M8DisclosureRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    // Cleared before the position is checked, so dragging off the row and releasing there cancels
    // the click.
    m_pressed = false;
    if (inBounds(event->position()))
        toggle();
}

void M8DisclosureRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Every auto-repeat of a held key toggles again.
        toggle();
        event->accept();
        return;
    default:
        M8Control::keyPressEvent(event);
    }
}

void M8DisclosureRow::focusInEvent(QFocusEvent *event)
{
    M8Control::focusInEvent(event);
    // The ring depends on the focus, so gaining or losing it needs a repaint.
    update();
}

void M8DisclosureRow::focusOutEvent(QFocusEvent *event)
{
    M8Control::focusOutEvent(event);
    update();
}

void M8DisclosureRow::toggle()
{
    // The state changes first, so listeners of toggled() already find the row in its new state.
    setExpanded(!m_expanded);
    Q_EMIT toggled(m_expanded);
}

QFont M8DisclosureRow::labelFont() const
{
    QFont font = M8Theme::font(labelFontChoice(theme().m8Typography()));
    font.setLetterSpacing(QFont::AbsoluteSpacing, kLabelTracking);
    return font;
}

QSizeF M8DisclosureRow::labelSize() const
{
    const QFontMetricsF metrics(labelFont());
    return {metrics.horizontalAdvance(labelText(m_title, m_count)), metrics.height()};
}

void M8DisclosureRow::textChanged()
{
    // Title and count both enter the accessible name and the label's width, so a change to either
    // renews the name and the geometry along with the picture.
    setAccessibleName(accessibleLabel(m_title, m_count));
    updateGeometry();
    update();
}

} // namespace quillo
