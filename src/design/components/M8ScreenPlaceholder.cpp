/*
 * Paints a title and a wrapped detail line as one vertically centred block. Fonts and colours are
 * read from the theme at each paint, so a theme change needs only a repaint.
 */
#include "design/components/M8ScreenPlaceholder.h"

#include "design/Theme.h"

#include <QPainter>

namespace quillo {

M8ScreenPlaceholder::M8ScreenPlaceholder(QString title, QWidget *parent)
    : QWidget(parent), m_title(std::move(title))
{
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void M8ScreenPlaceholder::setDetail(const QString &detail)
{
    // An unchanged detail returns early, so it is not announced again.
    if (detail == m_detail)
        return;
    m_detail = detail;
    update();
    accessibleValueChanged();
}

void M8ScreenPlaceholder::paintEvent(QPaintEvent *)
{
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.fillRect(rect(), theme.m8Palette().bg0);

    const QFont titleFont = theme.m8Typography().font(M8Theme::TextRole::heading, QFont::Bold);
    const QFont detailFont = theme.m8Typography().font(M8Theme::TextRole::small, QFont::Normal);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int gap = 8;
    // Room for three lines is reserved whatever the text, so the title does not jump when the
    // detail changes length.
    const int detailHeight = QFontMetrics(detailFont).height() * 3;
    // With a height of 400, a title of 30 and a detail of 48, the block starts at (400 - 30 - 8 -
    // 48) / 2 = 157.
    const int top = (height() - titleHeight - gap - detailHeight) / 2;

    painter.setFont(titleFont);
    painter.setPen(theme.m8AccentText());
    painter.drawText(QRect(0, top, width(), titleHeight), Qt::AlignCenter, m_title);
    painter.setFont(detailFont);
    painter.setPen(theme.m8Palette().ink2);
    painter.drawText(QRect(24, top + titleHeight + gap, width() - 48, detailHeight),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_detail);
}

} // namespace quillo
