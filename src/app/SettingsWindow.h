#pragma once

#include <QWidget>

class QMenuBar;

namespace quillo {

class SettingsView;
struct AppServices;

// The settings window: the settings screen in a window of its own, in the application's theme
// (GUI thread). Escape or Ctrl+W that no control takes closes it; closing it only hides it, and
// the keys go back to the main window.
class SettingsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsWindow(AppServices &services, QMenuBar *mainMenu, QWidget *parent = nullptr);

    SettingsView *view() const { return m_view; }
    // Shows the window and brings it forward.
    void present();

protected:
    // Tab and Backtab follow the reading order.
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SettingsView *m_view;
};

} // namespace quillo
