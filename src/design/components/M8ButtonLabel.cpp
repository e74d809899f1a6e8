/*
 * Measures and draws the caption block of a text button, both for other code through static
 * functions and as a widget of its own. Sizing and painting go through the same layout():
 * naturalSize() calls it without a width limit, while paint() passes the width it was given and
 * lets the caption shrink. Both take the symbol's size from the size's font choice and measure the
 * title upper-cased, so a label given its natural size shows its whole caption. The setters end in
 * contentChanged() when a value differs, which renews the accessible name, the geometry and the
 * picture.
 */
#include "design/components/M8ButtonLabel.h"

#include "design/Glyphs.h"
#include "design/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillo {

M8ButtonMetrics M8ButtonMetrics::of(M8ButtonSize size)
{
    switch (size) {
    case M8ButtonSize::sm:
        return {M8Theme::TextRole::caption, 13, 32, 4};
    case M8ButtonSize::md:
        return {M8Theme::TextRole::small, 18, 40, 6};
    case M8ButtonSize::lg:
        return {M8Theme::TextRole::body, 22, 50, 6};
    }
    // Reached for a value outside the three enumerators; it gets the metrics of md.
    return {M8Theme::TextRole::small, 18, 40, 6};
}

// Works from left to right: padding, symbol and gap, caption, padding. For sm with a 100 wide
// caption and a 12 wide symbol, the symbol starts at 13, the caption at 31, and the width is 144.
// With 100 available, the caption gets 100 - 31 - 13 = 56.
M8ButtonLabel::Layout M8ButtonLabel::layout(M8ButtonSize size, double captionWidth, double iconSize,
                                            double availableWidth)
{
    const M8ButtonMetrics metrics = M8ButtonMetrics::of(size);
    double x = metrics.padding;
    QRectF icon;
    if (iconSize > 0) {
        icon = QRectF(x, (metrics.height - iconSize) / 2, iconSize, iconSize);
        x += iconSize + kSpacing;
    }
    // Stops at 0, so padding and symbol keep their widths and the result can be wider than
    // availableWidth when even they do not fit.
    const double room = std::max(availableWidth - x - metrics.padding, 0.0);
    const QRectF caption(x, 0, std::min(captionWidth, room), metrics.height);
    return {QSizeF(caption.right() + metrics.padding, metrics.height), icon, caption};
}

M8Theme::FontChoice M8ButtonLabel::fontChoice(M8ButtonSize size,
                                              const M8Theme::Typography &typography)
{
    return typography.fontChoice(M8ButtonMetrics::of(size).role, QFont::Bold);
}

QFont M8ButtonLabel::font(M8ButtonSize size)
{
    QFont font = M8Theme::font(fontChoice(size, Theme::current().m8Typography()));
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
    return font;
}

QSizeF M8ButtonLabel::naturalSize(const QString &title, const QString &systemImage,
                                  M8ButtonSize size)
{
    const QFont labelFont = font(size);
    const double iconSize =
        systemImage.isEmpty() ? 0 : fontChoice(size, Theme::current().m8Typography()).size;
    return layout(size, QFontMetricsF(labelFont).horizontalAdvance(title.toUpper()), iconSize).size;
}

QString M8ButtonLabel::shownCaption(const QString &title, const QFont &font, double width)
{
    const QString caption = title.toUpper();
    const QFontMetricsF metrics(font);
    // The width comes out of additions and subtractions of doubles, so a caption that fits exactly
    // may seem a hair too wide; the tolerance keeps it from being elided.
    if (metrics.horizontalAdvance(caption) <= width + 0.01)
        return caption;
    return metrics.elidedText(caption, Qt::ElideMiddle, width);
}

void M8ButtonLabel::paint(QPainter &painter, const QRectF &rect, const QString &title,
                          const QString &systemImage, M8ButtonSize size, const QColor &colour)
{
    const QFont labelFont = font(size);
    const double iconSize =
        systemImage.isEmpty() ? 0 : fontChoice(size, Theme::current().m8Typography()).size;
    const double natural = QFontMetricsF(labelFont).horizontalAdvance(title.toUpper());
    const Layout parts = layout(size, natural, iconSize, rect.width());
    // A rect wider than the label (a button given a fixed width) centres it.
    const QPointF origin(rect.left() + std::max((rect.width() - parts.size.width()) / 2, 0.0),
                         rect.center().y() - parts.size.height() / 2);
    if (iconSize > 0)
        Glyphs::draw(painter, systemImage, parts.icon.translated(origin), iconSize, QFont::Bold,
                     colour);
    painter.save();
    painter.setFont(labelFont);
    painter.setPen(colour);
    painter.drawText(parts.caption.translated(origin), Qt::AlignLeft | Qt::AlignVCenter,
                     shownCaption(title, labelFont, parts.caption.width()));
    painter.restore();
}

M8ButtonLabel::M8ButtonLabel(const QString &title, const QString &systemImage, M8ButtonSize size,
                             QWidget *parent)
    : M8Control(parent), m_title(title), m_systemImage(systemImage), m_size(size)
{
    // A layout may make the label narrower than its hint, which elides the caption, but not wider.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    contentChanged();
}

void M8ButtonLabel::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    contentChanged();
}

void M8ButtonLabel::setSystemImage(const QString &systemImage)
{
    if (systemImage == m_systemImage)
        return;
    m_systemImage = systemImage;
    contentChanged();
}

void M8ButtonLabel::setButtonSize(M8ButtonSize size)
{
    if (size == m_size)
        return;
    m_size = size;
    contentChanged();
}

void M8ButtonLabel::setForeground(const std::optional<QColor> &colour)
{
    // The colour has no part in the size, so a repaint is enough.
    m_foreground = colour;
    update();
}

QSize M8ButtonLabel::boundsSizeHint() const
{
    const QSizeF size = naturalSize(m_title, m_systemImage, m_size);
    // Rounds a fraction up so the caption is not cut, but takes off rounding noise first:
    // 144.0000001 gives 144, not 145. The heights are whole numbers, so the cast loses nothing.
    return {int(std::ceil(size.width() - 1e-6)), int(size.height())};
}

QSize M8ButtonLabel::boundsMinimumSizeHint() const
{
    // Measured with an empty title: md without a symbol can shrink to its two paddings, 36 by 40.
    return QSizeF(naturalSize(QString(), m_systemImage, m_size)).toSize();
}

void M8ButtonLabel::paintControl(QPainter &painter)
{
    paint(painter, bounds(), m_title, m_systemImage, m_size,
          m_foreground.value_or(theme().m8Palette().ink0));
}

void M8ButtonLabel::contentChanged()
{
    setAccessibleName(m_title);
    updateGeometry();
    update();
}

} // namespace quillo
