#pragma once

class QObject;

namespace quillo {

class AppSettings;
class StatusBarController;

// From now on, while `context` lives, turning "menuBarMode" on installs the tray item (one at
// most) and turning it off removes it. The state at the call is left to the launch.
void followMenuBarMode(AppSettings &settings, StatusBarController &statusBar, QObject *context);

} // namespace quillo
