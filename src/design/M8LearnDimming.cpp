/*
 * Fades a widget's share of opacity between 1 and kOpacity. The state sits in a child object of
 * the widget, which find() looks up among the direct children. setDimmed() starts the fade, each
 * step of it runs repaint(), and opacity() gives the combined result for a widget.
 */
#include "design/M8LearnDimming.h"

#include "design/M8Control.h"
#include "design/ReduceMotion.h"

#include <QWidget>

namespace quillo {

M8LearnDimming::M8LearnDimming(QWidget *widget) : QObject(widget), m_widget(widget)
{
    setObjectName(QStringLiteral("quilloLearnDimming"));
    connect(&m_amount, &AnimatedValue::valueChanged, this, &M8LearnDimming::repaint);
}

M8LearnDimming &M8LearnDimming::on(QWidget *widget)
{
    if (M8LearnDimming *found = find(widget))
        return *found;
    return *new M8LearnDimming(widget);
}

M8LearnDimming *M8LearnDimming::find(const QWidget *widget)
{
    return widget ? widget->findChild<M8LearnDimming *>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

double M8LearnDimming::opacity(const QWidget *widget)
{
    double opacity = 1.0;
    // Ends after the window, so a dialog is not dimmed by the window it belongs to. Two nested
    // dimmings at 0.4 give 0.16.
    for (; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        if (const M8LearnDimming *dimming = find(widget))
            opacity *= dimming->amount();
    }
    return opacity;
}

void M8LearnDimming::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    // Pointer input stops or returns at once, before the fade has run.
    m_widget->setAttribute(Qt::WA_TransparentForMouseEvents, dimmed);
    const double target = dimmed ? kOpacity : 1.0;
    if (reduceMotion())
        m_amount.setValue(target);
    else
        m_amount.animateTo(target, kFadeMs);
}

void M8LearnDimming::repaint()
{
    m_widget->update();
    // Controls paint their overhang in frames of their own.
    if (auto *control = qobject_cast<M8Control *>(m_widget))
        control->update();
    // The search is recursive, since the result of opacity() changes for deeper controls too.
    for (M8Control *control : m_widget->findChildren<M8Control *>())
        control->update();
}

} // namespace quillo
