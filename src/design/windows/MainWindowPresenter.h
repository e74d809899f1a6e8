#pragma once

#include <QList>
#include <QString>

class QSettings;
class QWidget;

// The application's one main window as the rest of the shell finds it, and the saving of its
// frame. Process-wide state; GUI thread.
namespace quillo::MainWindowPresenter {

// The settings key of the saved frame.
inline constexpr const char *kFrameKey = "m8MainWindowFrame";

// The remembered main window; nullptr when none was remembered or it is gone (held weakly).
QWidget *mainWindow();
void setMainWindow(QWidget *window);

// Whether moves and resizes of the main window are saved; initially true. Off while the window
// is shrunk to the compact progress strip.
bool frameSavingEnabled();
void setFrameSavingEnabled(bool enabled);

// The window's saved-frame text: its geometry with the screen it is on, as
// QWidget::saveGeometry() gives it, in Base64; QWidget::restoreGeometry() reads it back.
QString frameString(const QWidget &window);

// Stores frameString() under kFrameKey in `defaults`, only while frame saving is enabled.
void saveFrame(const QWidget &window, QSettings &defaults);

// From now on every move and resize of `window` runs saveFrame(). `defaults` must outlive the
// window.
void trackFrame(QWidget &window, QSettings &defaults);

// Companion windows: shown and hidden together with the main window. Both drop entries whose
// windows are gone; registering a window again moves it to the end.
void registerCompanionWindow(QWidget *window);
void unregisterCompanionWindow(QWidget *window);
QList<QWidget *> companionWindows();

// Brings the main window (and the companions hidden with it) forward.
void showMainWindow();
// Hides the main window and its visible companions when it is in front, else shows it.
void toggleMainWindow();

} // namespace quillo::MainWindowPresenter
