/*
 * Paints a rounded panel with a heading in capitals and lays the added controls out in a row
 * beneath it. The heading is painted, not a child widget, so the layout learns of it only through
 * the margins, which are measured again on each theme change. Measuring and painting share
 * headingFont and headingRect, so the space kept and the text drawn agree.
 */
#include "design/components/M8KnobCluster.h"

#include "design/Theme.h"
#include "design/components/Paint.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace quillo {

M8KnobCluster::M8KnobCluster(const QString &title, QWidget *parent)
    : QWidget(parent), m_title(title), m_row(new QHBoxLayout(this))
{
    m_row->setSpacing(kItemSpacing);
    m_row->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(&Theme::current(), &Theme::changed, this, [this] {
        updateMargins();
        update();
    });
    updateMargins();
}

void M8KnobCluster::setTint(std::optional<QColor> tint)
{
    m_tint = tint;
    update();
}

QColor M8KnobCluster::headingColour() const
{
    // Looked up at each call, so an untinted heading follows a theme change with a repaint alone.
    return m_tint.value_or(Theme::current().m8Palette().ink3);
}

QFont M8KnobCluster::headingFont() const
{
    QFont font = Theme::current().m8Typography().monoFont(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    return font;
}

QRectF M8KnobCluster::headingRect() const
{
    const QFontMetricsF metrics(headingFont());
    return {double(kHorizontalInset), double(kVerticalInset),
            std::ceil(metrics.horizontalAdvance(m_title.toUpper())), std::ceil(metrics.height())};
}

void M8KnobCluster::addWidget(QWidget *widget)
{
    m_row->addWidget(widget, 0, Qt::AlignTop);
}

void M8KnobCluster::updateMargins()
{
    const QRectF heading = headingRect();
    // The row starts below the heading: one 12 high ends at 6 + 12 = 18, so the top margin is 18 +
    // 4 = 22.
    m_row->setContentsMargins(kHorizontalInset, int(heading.bottom()) + kHeadingSpacing,
                              kHorizontalInset, kVerticalInset);
    // The heading keeps its natural size: the panel is never narrower.
    setMinimumWidth(int(heading.width()) + 2 * kHorizontalInset);
    updateGeometry();
}

void M8KnobCluster::paintEvent(QPaintEvent *)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.bg0);
    painter.drawRoundedRect(panel, kRadius, kRadius);
    Paint::strokeInside(painter, panel, kRadius, palette.border1);

    painter.setFont(headingFont());
    painter.setPen(headingColour());
    painter.drawText(headingRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     m_title.toUpper());
}

} // namespace quillo
