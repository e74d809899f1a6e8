#pragma once

#include "browse/BrowseSessionViewModel.h"
#include "browse/MacFolderStore.h"
#include "browse/ui/VersionPanelList.h"
#include "chip/ChipTuneService.h"
#include "core/AppSettings.h"
#include "edits/EditManifestStore.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QListView>
#include <QSettings>

#include "PreviewRig.h"

#include <memory>

namespace quillo::test {

// A version pane list over a real folder tree read by the real session: `tree` holds the
// settings and the browsed folders.
struct VersionPanelListRig {
    TestTree tree;
    PreviewRig base{tree.path(QStringLiteral("Quillo.conf"))};
    AppSettings &settings = base.settings;
    BrowseSessionViewModel &session = base.session;
    BackupSet set = [] {
        BackupSet s;
        s.id = QStringLiteral("/backups/MYCARD_6BFF-9663");
        s.folderName = QStringLiteral("MYCARD_6BFF-9663");
        s.volumeName = QStringLiteral("MYCARD");
        return s;
    }();
    std::unique_ptr<VersionPanelList> list;

    // Shows `root` (a folder of this computer, or a version) in a new list, read to the end.
    VersionPanelList &show(const QString &root, bool asFolder = true,
                           std::shared_ptr<EditManifestStore> store = nullptr)
    {
        using Kind = BackupBrowserViewModel::RootKind;
        list.reset();
        session.clearLocation();
        session.search().resetSearch();
        session.setBrowser(
            session.makeBrowser(root, {}, asFolder ? Kind::macFolder : Kind::backupVersion));
        BackupBrowserViewModel &browser = *session.browser();
        waitUntil(
            [&] { return browser.isTopLevelRead() && (asFolder || browser.isTreeComplete()); });
        VersionPanelList::Place place;
        place.backupSet = set;
        if (asFolder)
            place.macSelection =
                BrowseMacSelection{set, MacFolder{QUuid::createUuid(), root}, root};
        else
            place.version = BackupVersion(root, QStringLiteral("backup-2026-03-01-093000"),
                                          QDateTime(QDate(2026, 3, 1), QTime(9, 30)), true);
        list =
            std::make_unique<VersionPanelList>(session, settings, browser, place, std::move(store));
        list->resize(700, 400);
        return *list;
    }

    QStringList names() const
    {
        QStringList shown;
        const BrowseFileListModel &model = list->model();
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.index(row).data().toString();
        return shown;
    }

    // A folder only the application's caches hold, with one sample in it.
    static QString cachedFolder()
    {
        const QString folder = ChipTuneService::chipCacheFolder() + QStringLiteral("/Loose");
        QDir().mkpath(folder);
        QFile(folder + QStringLiteral("/left.wav")).open(QIODevice::WriteOnly);
        return folder;
    }

    // The row of the file named `name`.
    int row(const QString &name) const
    {
        const BrowseFileListModel &model = list->model();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.index(row).data().toString() == name)
                return row;
        return -1;
    }

    const FileNode &node(const QString &name) const { return *list->model().node(row(name)); }

    // A press of `key` on the list as a test tool sends it (no native key code); whether the
    // list took it.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {},
               bool repeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text, repeat);
        QApplication::sendEvent(list->listView(), &event);
        return event.isAccepted();
    }
    // Whether the list claims the press ahead of the window's shortcuts.
    bool overrides(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                   const QString &text = {})
    {
        QKeyEvent event(QEvent::ShortcutOverride, key, modifiers, text);
        event.ignore();
        QApplication::sendEvent(list->listView(), &event);
        return event.isAccepted();
    }
};

} // namespace quillo::test
