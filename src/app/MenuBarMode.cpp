/*
 * Narrows the general change signal to one key and reads the value afresh from the settings; both
 * captured references must outlive the connection, which ends with `context`.
 */
#include "app/MenuBarMode.h"

#include "app/StatusBarController.h"
#include "core/AppSettings.h"

namespace quillo {

void followMenuBarMode(AppSettings &settings, StatusBarController &statusBar, QObject *context)
{
    QObject::connect(&settings, &AppSettings::settingChanged, context,
                     [&settings, &statusBar](const QString &key) {
                         if (key != AppSettings::kMenuBarModeKey)
                             return;
                         if (!settings.menuBarMode())
                             statusBar.remove();
                         else if (!statusBar.isInstalled())
                             statusBar.install();
                     });
}

} // namespace quillo
