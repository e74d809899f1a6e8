/*
 * Gives Qt accessibility a factory that presents a widget also deriving from AccessibleValue as a
 * single childless element. The first AccessibleValue constructed installs it; the interface then
 * asks its owner for the value text and for whether it can be pressed at each call, and leaves the
 * rest to QAccessibleWidget.
 */
#include "design/components/AccessibleValue.h"

#include <QAccessibleWidget>
#include <QWidget>

#include <mutex>

namespace quillo {

namespace {

class ValueAccessible : public QAccessibleWidget
{
public:
    ValueAccessible(QWidget *widget, AccessibleValue *owner)
        : QAccessibleWidget(widget, owner->accessibleRole()), m_owner(owner)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return m_owner->accessibleValueText();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        // The base actions stay in the list, such as setting the focus, and the press is added to
        // them.
        QStringList names = QAccessibleWidget::actionNames();
        if (m_owner->accessiblePressable())
            names << pressAction();
        return names;
    }

    void doAction(const QString &name) override
    {
        // Asks again whether a press is possible, as that may have changed since the names were
        // read; other names go to the base class.
        if (name == pressAction() && m_owner->accessiblePressable())
            m_owner->accessiblePress();
        else
            QAccessibleWidget::doAction(name);
    }

    // One element: what it is made of is not announced.
    int childCount() const override { return 0; }
    // Agrees with childCount(): a reader that asks for a child by index gets none either.
    QAccessibleInterface *child(int) const override { return nullptr; }

private:
    AccessibleValue *m_owner;
};

QAccessibleInterface *valueFactory(const QString &, QObject *object)
{
    auto *owner = dynamic_cast<AccessibleValue *>(object);
    if (!owner || !object->isWidgetType())
        return nullptr;
    return new ValueAccessible(static_cast<QWidget *>(object), owner);
}

} // namespace

AccessibleValue::AccessibleValue()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(valueFactory); });
}

} // namespace quillo
