#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QKeySequence;
class QWidget;

namespace quillo {

// The main menu's shortcuts in every other top-level window of the application, as one menu bar
// serves them all: before Qt looks up a key, the window it goes to takes the menu's actions,
// except those whose key the window binds itself (its own key wins; Qt would otherwise find two
// and run neither), and none while it is modal or a popup. Made and owned by the main menu; GUI
// thread.
class MenuShortcuts : public QObject
{
public:
    // `menuWindow` holds the menu bar; its keys stay with it.
    MenuShortcuts(const QList<QAction *> &actions, QWidget *menuWindow, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void lendTo(QWidget &window);
    // The keys the shortcuts and actions of `window` itself, none of the menu's, take now
    // (enabled, and in their context with the present focus).
    QList<QKeySequence> ownKeys(const QWidget &window) const;
    bool isMenuAction(const QAction *action) const;

    QList<QPointer<QAction>> m_actions;
    QPointer<QWidget> m_menuWindow;
};

} // namespace quillo
