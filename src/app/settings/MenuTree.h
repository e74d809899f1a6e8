#pragma once

#include "keys/KeyConflict.h"

#include <QList>

class QAction;
class QMenuBar;

namespace quillo {

// The application's menus as the key conflict search reads them: titles without mnemonics,
// shortcuts, the full-screen item and the submenus. GUI thread.
namespace MenuTree {

// The boolean QAction property that marks the window's full-screen toggle.
inline constexpr char kTogglesFullScreenProperty[] = "quilloTogglesFullScreen";

// Every menu of `menuBar` with its items, depth first in menu order; separators left out.
QList<KeyConflict::MenuItem> fromMenuBar(const QMenuBar &menuBar);
// One item (with its submenu's items when it opens one).
KeyConflict::MenuItem fromAction(const QAction &action);
// A menu text as shown: "&&" as "&", other "&" dropped, anything after a tab dropped.
QString plainTitle(const QString &text);

} // namespace MenuTree
} // namespace quillo
