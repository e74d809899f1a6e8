/*
 * Lets a widget offer an action to the buttons anywhere below it. An environment object, a direct
 * child of that widget, holds the action; a button walks up its parents to the nearest one and
 * shows itself only while an action is set. The search runs at construction, on a change of parent
 * and when a watched parent shows. Click and shortcut both end in trigger.
 */
#include "design/components/ShowOnlyProgressButton.h"

#include <QCoreApplication>
#include <QEvent>
#include <QShortcut>

namespace quillo {

ShowOnlyProgressEnvironment::ShowOnlyProgressEnvironment(QWidget *scope) : QObject(scope)
{}

void ShowOnlyProgressEnvironment::set(QWidget &scope, std::optional<Action> action)
{
    // Direct children only, so that the environment of a scope nested deeper is not taken for this
    // one's.
    auto *environment =
        scope.findChild<ShowOnlyProgressEnvironment *>(QString(), Qt::FindDirectChildrenOnly);
    const bool created = !environment;
    if (created)
        environment = new ShowOnlyProgressEnvironment(&scope);
    const bool wasOffered = environment->m_action.has_value();
    environment->m_action = std::move(action);
    // Nothing is sent only when an existing environment had no action and gets none.
    if (created || wasOffered || environment->m_action) {
        Q_EMIT environment->changed();
        // Buttons below that were built before the scope had an environment look again.
        if (created) {
            for (auto *button : scope.findChildren<ShowOnlyProgressButton *>()) {
                // No parent changed: the event is used because the button answers it with bind().
                QEvent rebind(QEvent::ParentChange);
                QCoreApplication::sendEvent(button, &rebind);
            }
        }
    }
}

ShowOnlyProgressEnvironment *ShowOnlyProgressEnvironment::nearest(const QWidget *widget)
{
    // The widget itself is looked at first. The nearest environment wins even without an action,
    // so it hides the button although a scope further out offers one.
    for (; widget; widget = widget->parentWidget())
        if (auto *environment = widget->findChild<ShowOnlyProgressEnvironment *>(
                QString(), Qt::FindDirectChildrenOnly))
            return environment;
    return nullptr;
}

ShowOnlyProgressButton::ShowOnlyProgressButton(QWidget *parent)
    : M8IconButton(QStringLiteral("arrow.down.right.and.arrow.up.left"),
                   QStringLiteral("Show only the progress"), std::nullopt, parent),
      m_shortcut(new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+M")), this))
{
    setToolTip(QStringLiteral("Show only the progress (Ctrl+Shift+M)"));
    // The keys work wherever the focus is in the button's window.
    m_shortcut->setContext(Qt::WindowShortcut);
    connect(m_shortcut, &QShortcut::activated, this, &ShowOnlyProgressButton::trigger);
    connect(this, &M8IconButton::clicked, this, &ShowOnlyProgressButton::trigger);
    // The base class took the parent before this class's event() could answer, so the first search
    // is made here.
    bind();
}

bool ShowOnlyProgressButton::isOffered() const
{
    return m_environment && m_environment->action();
}

bool ShowOnlyProgressButton::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange) {
        // A section is often built before it joins the window: look again when the parent shows.
        if (m_watchedParent)
            m_watchedParent->removeEventFilter(this);
        // The filter moves along with the button, so an earlier parent no longer triggers a
        // search.
        m_watchedParent = parentWidget();
        if (m_watchedParent)
            m_watchedParent->installEventFilter(this);
        bind();
    }
    return M8IconButton::event(event);
}

bool ShowOnlyProgressButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedParent && event->type() == QEvent::Show)
        bind();
    return M8IconButton::eventFilter(watched, event);
}

void ShowOnlyProgressButton::bind()
{
    ShowOnlyProgressEnvironment *environment = ShowOnlyProgressEnvironment::nearest(this);
    // An unchanged environment keeps its connection; connecting again would run refresh twice per
    // change.
    if (environment != m_environment) {
        disconnect(m_connection);
        m_environment = environment;
        if (environment)
            m_connection = connect(environment, &ShowOnlyProgressEnvironment::changed, this,
                                   &ShowOnlyProgressButton::refresh);
    }
    // Also needed when no environment is found, as that hides the button.
    refresh();
}

void ShowOnlyProgressButton::refresh()
{
    setVisible(isOffered());
}

void ShowOnlyProgressButton::trigger()
{
    // Guards both the environment pointer and the optional action before they are dereferenced.
    if (isOffered())
        (*m_environment->action())();
}

} // namespace quillo
