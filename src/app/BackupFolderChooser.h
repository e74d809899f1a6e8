#pragma once

class QWidget;

namespace quillo {

class AppSettings;

// A modal folder panel, opened at the current backup base folder, that lets the user pick a
// new one (folders only, new folders allowed). Confirming stores the folder's path in
// backupBaseDirPath and gives true; cancelling changes nothing. Either way the keys go back to
// `parent`'s window. GUI thread.
bool chooseBackupFolder(AppSettings &settings, QWidget *parent);

} // namespace quillo
