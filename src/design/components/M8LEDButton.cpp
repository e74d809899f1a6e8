/*
 * Paints a push button with a lamp and a name in capitals on a plate. Its owner sets two
 * independent states: lit switches the lamp at once, while open raises the plate and brightens the
 * name, with or without easing. The same layout calculation gives the size hint and the painted
 * rectangles, so changes to the label, help or theme go through changed, which refreshes the texts
 * and asks for a new geometry.
 */
#include "design/components/M8LEDButton.h"

#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/Paint.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {} // namespace

M8LEDButton::Layout M8LEDButton::layout(const QSizeF &name)
{
    constexpr double lampSize = M8LEDToggle::kLampSize;
    // The tallest part sets the height and the others are centred in it: a name 14 high in a
    // height of 20 starts at 3.
    const double height = std::max({kMinHeight, lampSize, name.height()});
    const double width = kInset + lampSize + kSpacing + name.width() + kInset;
    const QRectF lamp(kInset, (height - lampSize) / 2, lampSize, lampSize);
    const QRectF text(lamp.right() + kSpacing, (height - name.height()) / 2, name.width(),
                      name.height());
    return {QSizeF(width, height), lamp, text};
}

M8LEDButton::M8LEDButton(const QString &label, QWidget *parent)
    : M8PressableButton(parent), m_label(label), m_openAmount(0.0, this)
{
    connect(&m_openAmount, &AnimatedValue::valueChanged, this, [this] { update(); });
    setOverhang(kFocusRingReach);
    changed();
}

void M8LEDButton::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    changed();
}

void M8LEDButton::setLit(bool lit)
{
    if (lit == m_lit)
        return;
    m_lit = lit;
    // accessibleValueText reads m_lit, so the flag is set before assistive technology is told.
    accessibleValueChanged();
    accessibleStateChanged();
    update();
}

void M8LEDButton::setOpen(bool open, bool eased)
{
    if (open == m_open)
        return;
    m_open = open;
    // Painting reads m_openAmount, not m_open, so easing shows the steps between while the other
    // branch jumps to the end.
    if (eased)
        m_openAmount.easeTo(open ? 1.0 : 0.0);
    else
        m_openAmount.setValue(open ? 1.0 : 0.0);
    update();
}

void M8LEDButton::setHelp(const std::optional<QString> &help)
{
    if (help == m_help)
        return;
    m_help = help;
    changed();
}

QString M8LEDButton::accessibleValueText() const
{
    return m_lit ? tr("On") : tr("Off");
}

QSize M8LEDButton::boundsSizeHint() const
{
    const QSizeF size = currentLayout().size;
    // Rounded up, so a width of 63.2 asks for 64 and the name keeps its room.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void M8LEDButton::paintLabel(QPainter &painter)
{
    const Theme &t = theme();
    const M8Theme::Palette &palette = t.m8Palette();
    const QRectF plate = bounds();
    const Layout l = currentLayout();

    painter.save();
    // Multiplied into the painter's opacity, so any dimming already set is kept.
    painter.setOpacity(painter.opacity() * (isEnabled() ? 1.0 : M8LEDToggle::kDisabledOpacity));
    const double open = m_openAmount.value();
    // Hover fills only what open leaves: 0.5 open and 0.5 hovered give 0.75, and a fully open
    // plate shows no hover.
    const double highlight = open + (1 - open) * hoverAmount();
    painter.fillPath(Paint::roundedRect(plate, M8LEDToggle::kPlateRadius),
                     Paint::mix(palette.bg2, palette.bg3, highlight));
    Paint::strokeInside(painter, plate, M8LEDToggle::kPlateRadius, palette.border0);
    // The layout's rectangles start at (0, 0). The restore undoes this shift before the focus
    // ring, which uses the plate's own coordinates.
    painter.translate(plate.topLeft());
    M8LEDToggle::drawLamp(painter, l.lamp,
                          M8LEDToggle::lamp(m_lit ? 1.0 : 0.0, palette, t.m8Accent()));
    painter.setFont(nameFont());
    QColor name = Paint::mix(palette.ink2, palette.ink0, open);
    // A lit button has its name in full ink however far open it is.
    if (m_lit || open >= 1)
        name = palette.ink0;
    else if (open <= 0)
        name = palette.ink2;
    painter.setPen(name);
    painter.drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter, m_label.toUpper());
    painter.restore();

    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, plate, M8LEDToggle::kPlateRadius);
}

void M8LEDButton::themeChanged()
{
    // A new theme can bring another font, so the size is measured again, not just the colours
    // repainted.
    changed();
    M8PressableButton::themeChanged();
}

QFont M8LEDButton::nameFont() const
{
    QFont font = M8Theme::font(M8LEDToggle::nameFontChoice(theme().m8Typography()));
    font.setLetterSpacing(QFont::AbsoluteSpacing, M8LEDToggle::kNameTracking);
    return font;
}

M8LEDButton::Layout M8LEDButton::currentLayout() const
{
    const QFontMetricsF metrics(nameFont());
    // Measured in capitals because it is painted in capitals, which are usually wider.
    return layout(QSizeF(metrics.horizontalAdvance(m_label.toUpper()), metrics.height()));
}

void M8LEDButton::changed()
{
    setToolTip(M8LEDToggle::helpText(m_label, m_help, std::nullopt));
    setAccessibleName(M8LEDToggle::capitalized(m_label));
    updateGeometry();
    update();
}

} // namespace quillo
