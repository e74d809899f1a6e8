#pragma once

class QWidget;

namespace quillo::KeyboardFocus {

// Whether `widget` should draw its focus ring: it has the focus and its window's focus last
// moved by the keyboard (Tab, Backtab or a shortcut), not by a click or by the window opening.
bool showsRing(const QWidget &widget);

} // namespace quillo::KeyboardFocus
