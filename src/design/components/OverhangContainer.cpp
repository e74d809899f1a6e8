/*
 * Hands a control's size questions to the layout installed on it and draws nothing of its own, so
 * what shows comes from the child widgets.
 */
#include "design/components/OverhangContainer.h"

#include <QLayout>

namespace quillo {

OverhangContainer::OverhangContainer(QWidget *parent) : M8Control(parent)
{
    setAttribute(Qt::WA_Hover, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void OverhangContainer::setBoundsLayout(QLayout *layout, const QMargins &margins)
{
    layout->setContentsMargins(margins);
    setLayout(layout);
}

QSize OverhangContainer::boundsSizeHint() const
{
    // Until a layout is set this is an invalid QSize, Qt's sign for no preference.
    return layout() ? layout()->totalSizeHint() : QSize();
}

QSize OverhangContainer::boundsMinimumSizeHint() const
{
    return layout() ? layout()->totalMinimumSize() : QSize();
}

void OverhangContainer::paintControl(QPainter &)
{}

} // namespace quillo
