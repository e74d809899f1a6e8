/*
 * Combines the widget's own focus with the keyboard-focus attribute Qt keeps on its window.
 */
#include "design/controls/KeyboardFocus.h"

#include <QWidget>

namespace quillo::KeyboardFocus {

bool showsRing(const QWidget &widget)
{
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

} // namespace quillo::KeyboardFocus
