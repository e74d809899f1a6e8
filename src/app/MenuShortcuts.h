#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

class QAction;
class QKeySequence;
class QWidget;

namespace quillo {

// The main menu's shortcuts in every other top-level window of the application, as one menu bar
// serves them all: before Qt looks up a key, the window it goes to is lent the menu's actions,
// except those whose key the window binds itself (its own key wins; Qt would otherwise find two
// and run neither). A window-modal sheet, and a box standing in for a popup, is lent the sheet
// actions alone; an application-modal
// window, a popup (a menu among them) and a tooltip none. Only what was lent is ever taken back,
// so no menu, tool bar or window loses an action it held itself. In every window, the main one
// too, a key that the focused text field edits with goes to the field, not to any shortcut
// (KeyboardFocus::fieldEditsWith). Made and owned by the main menu; GUI thread.
class MenuShortcuts : public QObject
{
public:
    // `menuWindow` holds the menu bar; its keys stay with it. `sheetActions` are those of
    // `actions` a sheet takes.
    MenuShortcuts(const QList<QAction *> &actions, const QList<QAction *> &sheetActions,
                  QWidget *menuWindow, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Takes { none, sheetActions, all };
    static Takes takes(const QWidget &window);

    void lendTo(QWidget &window);
    void lend(QWidget &window, QAction *action);
    void takeBack(QWidget &window, QAction *action);
    // The keys the shortcuts and actions of `window` itself, none of the menu's, take now
    // (enabled, and in their context with the present focus).
    QList<QKeySequence> ownKeys(const QWidget &window) const;
    bool isMenuAction(const QAction *action) const;

    QList<QPointer<QAction>> m_actions;
    QSet<const QAction *> m_sheetActions;
    QPointer<QWidget> m_menuWindow;
    // What each window was lent and holds now; a window's entry goes with it.
    QHash<const QWidget *, QSet<const QAction *>> m_lent;
};

} // namespace quillo
