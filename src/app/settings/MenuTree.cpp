/*
 * Turns live Qt menus into plain KeyConflict::MenuItem trees. fromMenuBar and fromAction share one
 * loop that drops separators, and it recurses through submenus until an action opens none.
 */
#include "app/settings/MenuTree.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace quillo::MenuTree {
namespace {

QList<KeyConflict::MenuItem> items(const QList<QAction *> &actions)
{
    QList<KeyConflict::MenuItem> result;
    for (const QAction *action : actions) {
        if (!action->isSeparator())
            result.append(fromAction(*action));
    }
    return result;
}

} // namespace

QList<KeyConflict::MenuItem> fromMenuBar(const QMenuBar &menuBar)
{
    return items(menuBar.actions());
}

KeyConflict::MenuItem fromAction(const QAction &action)
{
    KeyConflict::MenuItem item;
    item.title = plainTitle(action.text());
    item.shortcut = action.shortcut();
    item.togglesFullScreen = action.property(kTogglesFullScreenProperty).toBool();
    // menuInAction returns null for an action that opens no menu; the children then stay empty.
    if (const QMenu *menu = QMenu::menuInAction(&action))
        item.children = items(menu->actions());
    return item;
}

QString plainTitle(const QString &text)
{
    QString title;
    const qsizetype end = text.indexOf(QLatin1Char('\t'));
    const QStringView shown = QStringView(text).left(end < 0 ? text.size() : end);
    // Walks by hand because a pair must count once: "Save && &Quit" gives "Save & Quit", and a
    // lone "&" at the end is dropped without reading past the text.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] == QLatin1Char('&')) {
            if (i + 1 < shown.size() && shown[i + 1] == QLatin1Char('&'))
                title += QLatin1Char('&');
            else
                continue;
            ++i;
            continue;
        }
        title += shown[i];
    }
    return title;
}

} // namespace quillo::MenuTree
