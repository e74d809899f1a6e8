#pragma once

#include "core/M8ThemeTypes.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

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
// The window a question of the whole application opens over: the active window (the one under it
// when that is a popup), else the main window; nullptr without either.
QWidget *windowInFront();
// Whether `window` is visible, not minimised, and it or a window of its own (a dialog, a tool
// window) is active.
bool isInFront(const QWidget &window);

// Whether moves and resizes of the main window are saved; initially true. Off while the window
// is shrunk to the compact progress strip.
bool frameSavingEnabled();
void setFrameSavingEnabled(bool enabled);

// The window's saved-frame text: its geometry with the screen it is on, as
// QWidget::saveGeometry() gives it, in Base64; QWidget::restoreGeometry() reads it back.
QString frameString(const QWidget &window);

// Stores frameString() under kFrameKey in `defaults`, only while frame saving is enabled.
void saveFrame(const QWidget &window, QSettings &defaults);

// The content size of a main window without a saved frame, by text size (960 × 600 up to
// 1356 × 875); each side is capped by `screen` when one with both sides above 0 is given.
QSize defaultContentSize(M8Theme::TypeScale scale, const std::optional<QRect> &screen = {});

// Applies the frame saved in `defaults`; without one (or an unreadable one) gives the window
// the default content size for `scale` and centres it on its screen. Then tracks the frame.
void restoreAndTrackFrame(QWidget &window, QSettings &defaults, M8Theme::TypeScale scale);

// From now on every move and resize of `window` runs saveFrame(). `defaults` must outlive the
// window.
void trackFrame(QWidget &window, QSettings &defaults);

// Companion windows: shown and hidden together with the main window. Both drop entries whose
// windows are gone; registering a window again moves it to the end.
void registerCompanionWindow(QWidget *window);
void unregisterCompanionWindow(QWidget *window);
QList<QWidget *> companionWindows();

// Run whenever the main window is hidden rather than closed (menu-bar mode's close, the tray's
// toggle). Empty: nothing runs.
void setOnMainWindowHidden(std::function<void()> hook);
void runOnMainWindowHidden();

// Companion windows hidden together with the main window by the last toggle, still open.
QList<QWidget *> hiddenWithMainWindow();

// Brings the main window (and the companions hidden with it) forward.
void showMainWindow();
// Hides the main window and its visible companions when it is in front (visible, not
// minimised, and it or its dialog active), else shows it. The next show brings those companions
// back.
void toggleMainWindow();
// Hides the main window alone, running the hidden hook first.
void hideMainWindow();

} // namespace quillo::MainWindowPresenter
