/*
 * Gives Qt accessibility a factory that wraps a widget also deriving from AccessibleButton in an
 * interface answering from that object's virtual methods. The first AccessibleButton constructed
 * installs the factory for the whole process. Value, on/off state and actions are asked of the
 * button at each call, while the role is read once, as the interface is made.
 */
#include "design/components/AccessibleButton.h"

#include <QAccessibleWidget>
#include <QWidget>

#include <mutex>

namespace quillo {

namespace {

class ButtonAccessible : public QAccessibleWidget
{
public:
    ButtonAccessible(QWidget *widget, AccessibleButton *button)
        : QAccessibleWidget(widget, button->accessibleRole()), m_button(button)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return m_button->accessibleValue();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Tests that there is a value, not that it is true: an optional holding false still makes
        // the element checkable, and unchecked.
        if (const std::optional<bool> checked = m_button->accessibleChecked()) {
            state.checkable = true;
            state.checked = *checked;
        }
        return state;
    }

    QStringList actionNames() const override
    {
        if (!widget()->isEnabled())
            return {};
        return {m_button->accessibleChecked() ? toggleAction() : pressAction()};
    }

    void doAction(const QString &name) override
    {
        // Takes either name, so a press still arrives if the on/off state came or went since
        // actionNames() was read.
        if (widget()->isEnabled() && (name == pressAction() || name == toggleAction()))
            m_button->accessiblePress();
    }

private:
    AccessibleButton *m_button;
};

QAccessibleInterface *buttonFactory(const QString &, QObject *object)
{
    // AccessibleButton is not a QObject, so only a dynamic_cast can cross to it from the object's
    // other base.
    auto *button = dynamic_cast<AccessibleButton *>(object);
    if (!button || !object->isWidgetType())
        return nullptr;
    return new ButtonAccessible(static_cast<QWidget *>(object), button);
}

} // namespace

AccessibleButton::AccessibleButton()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(buttonFactory); });
}

} // namespace quillo
