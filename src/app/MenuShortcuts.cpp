/*
 * Makes the main window's menu keys work in the application's other windows by adding the menu's
 * actions to them. An application-wide event filter does this lazily: just before Qt looks up a
 * shortcut, the window at the end of the override check gets the actions it may take, and loses
 * those whose keys it uses itself. What was added is recorded per window in m_lent, so only lent
 * actions are ever taken away again.
 */
#include "app/MenuShortcuts.h"

#include "design/components/KeyboardFocus.h"
#include "design/components/PopupStandIn.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace quillo {

namespace {

// Whether Qt would take a key bound at `owner` in `context` now.
bool inContext(const QWidget &owner, Qt::ShortcutContext context)
{
    // Hidden or disabled owners do not count, so their keys stay free for the menu.
    if (!owner.isVisible() || !owner.isEnabled())
        return false;
    const QWidget *focus = QApplication::focusWidget();
    switch (context) {
    case Qt::WidgetShortcut:
        return focus == &owner;
    case Qt::WidgetWithChildrenShortcut:
        return focus && (focus == &owner || owner.isAncestorOf(focus));
    case Qt::WindowShortcut:
    case Qt::ApplicationShortcut:
        return true;
    }
    return false;
}

bool sharesAKey(const QList<QKeySequence> &own, const QList<QKeySequence> &keys)
{
    for (const QKeySequence &key : own) {
        // Empty sequences are skipped, or two actions without a key would seem to clash.
        if (!key.isEmpty() && keys.contains(key))
            return true;
    }
    return false;
}

// The windows whose shortcuts Qt takes while `window` is active: a tool window also keeps its
// parent's working.
QList<QWidget *> windowsKeyedFrom(QWidget &window)
{
    QList<QWidget *> windows{&window};
    if (window.windowType() == Qt::Tool && window.parentWidget())
        windows.append(window.parentWidget()->window());
    return windows;
}

} // namespace

MenuShortcuts::MenuShortcuts(const QList<QAction *> &actions, const QList<QAction *> &sheetActions,
                             QWidget *menuWindow, QObject *parent)
    : QObject(parent), m_menuWindow(menuWindow)
{
    for (QAction *action : actions)
        m_actions.append(action);
    for (const QAction *action : sheetActions)
        m_sheetActions.insert(action);
    qApp->installEventFilter(this);
}

MenuShortcuts::Takes MenuShortcuts::takes(const QWidget &window)
{
    if (window.windowType() == Qt::Popup || window.windowType() == Qt::ToolTip)
        return Takes::none;
    // A box standing in for a popup holds the keys as a sheet does.
    if (PopupStandIn::standsIn(window))
        return Takes::sheetActions;
    switch (window.windowModality()) {
    case Qt::NonModal:
        return Takes::all;
    case Qt::WindowModal:
        return Takes::sheetActions;
    case Qt::ApplicationModal:
        return Takes::none;
    }
    return Takes::none;
}

bool MenuShortcuts::isMenuAction(const QAction *action) const
{
    for (const QPointer<QAction> &mine : m_actions) {
        if (mine == action)
            return true;
    }
    return false;
}

QList<QKeySequence> MenuShortcuts::ownKeys(const QWidget &window) const
{
    const auto inWindow = [&window](const QWidget *widget) {
        return widget && widget->window() == &window;
    };
    QList<QKeySequence> keys;
    // findChildren() also reaches into child windows such as dialogs, so each owner is checked
    // against this window; a shortcut whose parent is not a widget is left out.
    for (const QShortcut *shortcut : window.findChildren<QShortcut *>()) {
        const auto *owner = qobject_cast<const QWidget *>(shortcut->parent());
        if (inWindow(owner) && shortcut->isEnabled() && inContext(*owner, shortcut->context()))
            keys += shortcut->keys();
    }
    QList<QWidget *> widgets = window.findChildren<QWidget *>();
    // findChildren() leaves out the window itself, whose own actions count too.
    widgets.prepend(const_cast<QWidget *>(&window));
    for (const QWidget *widget : std::as_const(widgets)) {
        if (!inWindow(widget))
            continue;
        for (const QAction *action : widget->actions()) {
            // Lent actions sit in the same list as the window's own. Counted here, a lent Ctrl+B
            // would look like the window's key and be taken back at the next key press.
            if (!isMenuAction(action) && action->isEnabled() &&
                inContext(*widget, action->shortcutContext()))
                keys += action->shortcuts();
        }
    }
    return keys;
}

bool MenuShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    // A key that a focused text field edits with is the field's, in every window: no shortcut
    // (the menu's, a window's own) takes it there.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->hasFocus() &&
        KeyboardFocus::fieldEditsWith(static_cast<QWidget *>(watched),
                                      *static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    // The override check reaches the window last, and only when nothing on the way took the key.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->isWindow())
        lendTo(*static_cast<QWidget *>(watched));
    return QObject::eventFilter(watched, event);
}

void MenuShortcuts::lendTo(QWidget &window)
{
    if (&window == m_menuWindow)
        return;
    const Takes taken = takes(window);
    // A window that takes nothing still goes on if it was lent something, as when it has since
    // become application modal: the loop then takes everything back.
    if (taken == Takes::none && !m_lent.contains(&window))
        return;
    const QList<QWidget *> keyed = windowsKeyedFrom(window);
    QList<QKeySequence> own;
    for (const QWidget *each : keyed)
        own += ownKeys(*each);
    for (const QPointer<QAction> &action : std::as_const(m_actions)) {
        if (!action)
            continue;
        const QList<QKeySequence> keys = action->shortcuts();
        // Qt reports a key bound twice in reach as ambiguous and triggers neither action, so the
        // window's own binding makes the menu's step aside. One shared key is enough to withhold
        // the whole action.
        const bool ownKey = sharesAKey(own, keys);
        const bool takesThis = taken == Takes::all ||
                               (taken == Takes::sheetActions && m_sheetActions.contains(action));
        if (takesThis && !keys.isEmpty() && !ownKey)
            lend(window, action);
        else
            takeBack(window, action);
        // The parent of a tool window steps aside too; it takes the keys back with its own.
        for (QWidget *each : keyed) {
            if (each != &window && ownKey)
                takeBack(*each, action);
        }
    }
}

void MenuShortcuts::lend(QWidget &window, QAction *action)
{
    // An action the window already has is not recorded as lent, so takeBack() will not remove it.
    if (window.actions().contains(action))
        return;
    // Connected with the first loan only; the entry stays even when its set empties, so later
    // loans add no second connection. Dropping it on destruction keeps a new window at the same
    // address from inheriting it.
    if (!m_lent.contains(&window))
        connect(&window, &QObject::destroyed, this, [this, &window] { m_lent.remove(&window); });
    m_lent[&window].insert(action);
    window.addAction(action);
}

void MenuShortcuts::takeBack(QWidget &window, QAction *action)
{
    const auto lent = m_lent.find(&window);
    // Removes only what the record shows as lent, and clears the record in the same step.
    if (lent == m_lent.end() || !lent->remove(action))
        return;
    window.removeAction(action);
}

} // namespace quillo
