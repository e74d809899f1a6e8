/*
 * Lays out and paints a caption and a value that compete for one row's width. place() is the
 * centre of it: it measures both texts, has widths() divide the room, and derives the tops and the
 * total height, which heightForWidth() and paintControl() both use. Measuring and painting must
 * therefore use the same fonts and the same upper-cased caption. Setters that change a text pass
 * through contentChanged().
 */
#include "design/components/M8StatRow.h"

#include "design/Theme.h"
#include "design/components/WrappedText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {} // namespace

M8StatRow::Widths M8StatRow::widths(double width, double labelNatural, double valueNatural)
{
    // With a width of 228 the room is 200. Naturals 60 and 100 both fit; 60 and 300 give 60 and
    // 140; 150 and 90 give 110 and 90; 150 and 150 give 100 each. A row narrower than the gap has
    // no room, not a negative one.
    const double room = std::max(width - kGap, 0.0);
    if (labelNatural + valueNatural <= room)
        return {labelNatural, valueNatural};
    if (labelNatural <= room / 2)
        return {labelNatural, room - labelNatural};
    if (valueNatural <= room / 2)
        return {room - valueNatural, valueNatural};
    return {room / 2, room / 2};
}

M8Theme::FontChoice M8StatRow::labelFontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(9, QFont::Bold);
}

M8Theme::FontChoice M8StatRow::valueFontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(12, QFont::DemiBold);
}

M8StatRow::M8StatRow(const QString &label, const QString &value, QWidget *parent)
    : M8Control(parent), m_label(label), m_value(value)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    contentChanged();
}

void M8StatRow::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    contentChanged();
}

void M8StatRow::setValue(const QString &value)
{
    if (value == m_value)
        return;
    m_value = value;
    contentChanged();
}

QFont M8StatRow::labelFont() const
{
    QFont font = M8Theme::font(labelFontChoice(theme().m8Typography()));
    font.setLetterSpacing(QFont::AbsoluteSpacing, kLabelTracking);
    return font;
}

QFont M8StatRow::valueFont() const
{
    return M8Theme::font(valueFontChoice(theme().m8Typography()));
}

QString M8StatRow::shownValue(double width) const
{
    const QFontMetricsF metrics(valueFont());
    // The small tolerance keeps a value that fills its share exactly from being elided over a
    // rounding difference.
    if (metrics.horizontalAdvance(m_value) <= width + 0.01)
        return m_value;
    return metrics.elidedText(m_value, Qt::ElideMiddle, width);
}

M8StatRow::Placement M8StatRow::place(double width) const
{
    const QFont labelText = labelFont();
    const QFont valueText = valueFont();
    const QString caption = m_label.toUpper();
    const Widths shares = widths(
        width, WrappedText::measure(caption, labelText, WrappedText::kUnboundedWidth, 0).width(),
        QFontMetricsF(valueText).horizontalAdvance(m_value));
    const double labelHeight = WrappedText::measure(caption, labelText, shares.label, 0).height();
    const QFontMetricsF valueMetrics(valueText);
    // Both first lines share one baseline.
    const double labelAscent = WrappedText::firstAscent(caption, labelText);
    // The larger ascent sets the baseline and the other text moves down to it: ascents of 9 and 12
    // give a baseline of 12, a label top of 3 and a value top of 0.
    const double baseline = std::max(labelAscent, valueMetrics.ascent());
    const double labelTop = baseline - labelAscent;
    const double valueTop = baseline - valueMetrics.ascent();
    return {shares, labelTop, valueTop,
            std::max(labelTop + labelHeight, valueTop + valueMetrics.height())};
}

int M8StatRow::heightForWidth(int width) const
{
    return int(std::ceil(place(width).height));
}

QSize M8StatRow::boundsSizeHint() const
{
    const double width =
        WrappedText::measure(m_label.toUpper(), labelFont(), WrappedText::kUnboundedWidth, 0)
            .width() +
        kGap + QFontMetricsF(valueFont()).horizontalAdvance(m_value);
    // Rounded up, so the height is computed for a width in which both texts still fit unshortened
    // and the caption needs no wrapping.
    const int whole = int(std::ceil(width));
    return {whole, heightForWidth(whole)};
}

QSize M8StatRow::boundsMinimumSizeHint() const
{
    const int width = int(kGap);
    // The width may shrink to the bare gap, but the height is that of the row at its preferred
    // width; the extra height of a wrapped caption comes from heightForWidth().
    return {width, heightForWidth(boundsSizeHint().width())};
}

void M8StatRow::paintControl(QPainter &painter)
{
    const QRectF box = bounds();
    const Placement placement = place(box.width());
    const M8Theme::Palette &palette = theme().m8Palette();
    painter.setPen(palette.ink2);
    WrappedText::draw(painter, m_label.toUpper(), labelFont(),
                      QPointF(box.left(), box.top() + placement.labelTop), placement.widths.label,
                      0);
    const QFont valueText = valueFont();
    // The box ends at the row's right edge and is as wide as the value's share, the same width
    // shownValue() elides to.
    const QRectF valueBox(box.right() - placement.widths.value, box.top() + placement.valueTop,
                          placement.widths.value, QFontMetricsF(valueText).height());
    painter.setFont(valueText);
    painter.setPen(palette.ink0);
    painter.drawText(valueBox, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                     shownValue(placement.widths.value));
}

void M8StatRow::contentChanged()
{
    // Assistive technology gets the caption as given, not the upper-cased form that is painted.
    setAccessibleName(m_label);
    setAccessibleDescription(m_value);
    updateGeometry();
    update();
}

} // namespace quillo
