#pragma once

class QApplication;
class QObject;
class QScrollBar;

namespace quillo {

// Every scroll bar of the application drawn in the theme: a thin rounded handle on the screen's
// background, repainted when the theme changes. Installed once at start-up; GUI thread. Deleting
// the returned object (owned by `app`) stops styling new scroll bars.
QObject *installScrollBarTheme(QApplication &app);

// The style sheet a scroll bar gets under the current theme.
void applyScrollBarTheme(QScrollBar &bar);

} // namespace quillo
