#pragma once

#include "browse/BrowseSessionViewModel.h"
#include "core/AppSettings.h"

namespace quillo {

// Shows a version or a folder of this computer in a session, as choosing it in the sidebar
// does: the selection, and a reader of its tree.
struct BrowseSessionProbe {
    static void showVersion(BrowseSessionViewModel &session, const BackupSet &set,
                            const BackupVersion &version)
    {
        const QString rsync = session.settings().rsyncPath();
        session.setSelection(BrowseVersionSelection{version.url, rsync, set, version});
        session.setSelectedVersionID(version.id());
        session.setBrowser(session.makeBrowser(version.url, rsync,
                                               BackupBrowserViewModel::RootKind::backupVersion));
    }

    static void showMacFolder(BrowseSessionViewModel &session, const BackupSet &set,
                              const MacFolder &folder)
    {
        session.setMacSelection(BrowseMacSelection{set, folder, folder.path});
        session.setBrowser(
            session.makeBrowser(folder.path, {}, BackupBrowserViewModel::RootKind::macFolder));
    }
};

} // namespace quillo
