/*
 * Measures and paints a caption above a value, each wrapped to the width it is given. Text changes
 * end in contentChanged(), which refreshes the accessible texts, the layout and the picture
 * together. Both size hints pick a width from the two texts and take their height from
 * heightForWidth(), which adds up the same parts that paintControl() stacks.
 */
#include "design/components/M8MetaBlock.h"

#include "design/Theme.h"
#include "design/components/WrappedText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {} // namespace

M8Theme::FontChoice M8MetaBlock::labelFontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(10, QFont::Bold);
}

M8Theme::FontChoice M8MetaBlock::valueFontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(11, QFont::DemiBold);
}

M8MetaBlock::M8MetaBlock(const QString &label, const QString &value, QWidget *parent)
    : M8Control(parent), m_label(label), m_value(value)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts consult heightForWidth() only when the size policy carries this flag, so it is set
    // on the policy before that is installed.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    contentChanged();
}

void M8MetaBlock::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    contentChanged();
}

void M8MetaBlock::setValue(const QString &value)
{
    // An equal value stops here, sparing a new layout pass and repaint.
    if (value == m_value)
        return;
    m_value = value;
    contentChanged();
}

QFont M8MetaBlock::labelFont() const
{
    QFont font = M8Theme::font(labelFontChoice(theme().m8Typography()));
    font.setLetterSpacing(QFont::AbsoluteSpacing, kLabelTracking);
    return font;
}

QFont M8MetaBlock::valueFont() const
{
    return M8Theme::font(valueFontChoice(theme().m8Typography()));
}

int M8MetaBlock::heightForWidth(int width) const
{
    // Measured from the upper-cased caption in the tracked font, exactly as painted; measuring
    // m_label as given could wrap differently and misplace the value.
    const double label = WrappedText::measure(m_label.toUpper(), labelFont(), width, 0).height();
    const double value = WrappedText::measure(m_value, valueFont(), width, 0).height();
    return int(std::ceil(label + kSpacing + value));
}

QSize M8MetaBlock::boundsSizeHint() const
{
    const double width = std::max(
        WrappedText::measure(m_label.toUpper(), labelFont(), WrappedText::kUnboundedWidth, 0)
            .width(),
        WrappedText::measure(m_value, valueFont(), WrappedText::kUnboundedWidth, 0).width());
    // Rounded up, since a width cut down to a whole number could be narrower than the text and
    // wrap it.
    const int whole = int(std::ceil(width));
    return {whole, heightForWidth(whole)};
}

QSize M8MetaBlock::boundsMinimumSizeHint() const
{
    const double width =
        std::max(WrappedText::measure(m_label.toUpper(), labelFont(), 0, 0).width(),
                 WrappedText::measure(m_value, valueFont(), 0, 0).width());
    const int whole = int(std::ceil(width));
    return {whole, heightForWidth(whole)};
}

void M8MetaBlock::paintControl(QPainter &painter)
{
    const QRectF box = bounds();
    const M8Theme::Palette &palette = theme().m8Palette();
    const QFont labelText = labelFont();
    const QString caption = m_label.toUpper();
    painter.setPen(palette.ink3);
    WrappedText::draw(painter, caption, labelText, box.topLeft(), box.width(), 0);
    // The value starts below the caption's real wrapped height, so a caption running to two lines
    // pushes it down instead of being overdrawn.
    const double labelHeight = WrappedText::measure(caption, labelText, box.width(), 0).height();
    painter.setPen(palette.ink0);
    WrappedText::draw(painter, m_value, valueFont(),
                      QPointF(box.left(), box.top() + labelHeight + kSpacing), box.width(), 0);
}

void M8MetaBlock::contentChanged()
{
    setAccessibleName(m_label);
    setAccessibleDescription(m_value);
    updateGeometry();
    update();
}

} // namespace quillo
