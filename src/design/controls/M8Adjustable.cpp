/*
 * Exposes adjustable widgets to assistive technology as sliders. Qt calls the factory for an
 * object, which wraps it in an interface that forwards the value text and the two step actions to
 * the widget's M8Adjustable side and leaves the rest to QAccessibleWidget.
 */
#include "design/controls/M8Adjustable.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include <mutex>

namespace quillo {

namespace {

class AdjustableAccessible : public QAccessibleWidget
{
public:
    AdjustableAccessible(QWidget *widget, M8Adjustable *adjustable)
        : QAccessibleWidget(widget, QAccessible::Slider), m_adjustable(adjustable)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return m_adjustable->accessibleValueText();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
    }

    void doAction(const QString &name) override
    {
        if (name == increaseAction())
            m_adjustable->accessibleAdjust(+1);
        else if (name == decreaseAction())
            m_adjustable->accessibleAdjust(-1);
        else
            QAccessibleWidget::doAction(name);
    }

private:
    // Not owned: it is another base of the widget this interface describes.
    M8Adjustable *m_adjustable;
};

QAccessibleInterface *adjustableFactory(const QString &, QObject *object)
{
    // A cross-cast, since M8Adjustable is no QObject; nullptr leaves the object to Qt's other
    // factories.
    auto *adjustable = dynamic_cast<M8Adjustable *>(object);
    if (!adjustable || !object->isWidgetType())
        return nullptr;
    return new AdjustableAccessible(static_cast<QWidget *>(object), adjustable);
}

} // namespace

M8Adjustable::M8Adjustable()
{
    // The first control constructed installs the factory for the whole process.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(adjustableFactory); });
}

} // namespace quillo
