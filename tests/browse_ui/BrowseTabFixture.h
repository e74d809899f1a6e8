/*
 * Sets up a browse session on temporary folders for the browse tests, with a rig, an edit store,
 * folder and sample set stores, and a trash that is simply another folder. The members are built
 * in declaration order and depend on one another, so that order matters. A test usually writes
 * sets to disk with makeSets, lets the session load them, and then looks them up by folder name
 * through set and version.
 */
#pragma once

#include "browse/BrowseSessionViewModel.h"
#include "browse/SampleSetStore.h"
#include "core/RsyncLocations.h"
#include "edits/EditManifestStore.h"
#include "support/FolderCardModel.h"
#include "support/Wait.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quillo::test {

// A browse session over the backup folder of a backup model rig: sets laid out as the engine
// writes them, a pending-edits store over the same folder and folders of this computer under
// "Here". Versions move to `trashFolder`.
class BrowseTabFixture : public ::testing::Test
{
protected:
    class FolderTrash : public Trash
    {
    public:
        explicit FolderTrash(QString folder) : m_folder(std::move(folder)) {}
        std::optional<QString> trashItem(const QString &path) override
        {
            // Only the last path component is kept, so items from different sets land side by
            // side. QDir::rename does not overwrite, so a second item of the same name ends in the
            // exception.
            const QString target = m_folder + "/" + QFileInfo(path).fileName();
            if (!QDir().rename(path, target))
                throw std::runtime_error("move failed");
            return target;
        }

    private:
        QString m_folder;
    };

    BrowseTabFixture() { rig.settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath)); }

    QTemporaryDir trashFolder;
    FolderTrash trash{trashFolder.path()};
    FolderCardModel rig{&trash};
    // The base folder is read once, here. A test that changes the folder has to make a new store
    // and hand it over itself.
    std::shared_ptr<EditManifestStore> editStore =
        std::make_shared<EditManifestStore>(rig.settings.backupBaseURL());
    MacFolderStore macFolders;
    SampleSetStore sampleSets;
    // dependencies() runs during this initialisation and takes the addresses of macFolders and
    // sampleSets, so both must stay declared above. They are also destroyed after the session.
    BrowseSessionViewModel session{rig.settings, BrowserCardAccess::of(*rig.cards), dependencies()};

    BrowseSessionViewModel::Dependencies dependencies()
    {
        BrowseSessionViewModel::Dependencies made;
        made.macFolders = &macFolders;
        made.sampleSets = &sampleSets;
        return made;
    }

    // Three versions of one card's set, each with a song and a sample, newest first.
    void makeSets()
    {
        // The explicit length 10 takes in the literal's terminating zero: nine letters and one NUL
        // byte.
        const QHash<QString, QByteArray> files{{"Songs/tune.m8s", QByteArray("M8VERSION", 10)},
                                               {"Samples/kick.wav", QByteArray("RIFF")}};
        rig.makeSet(kSet, {kNewest, kMiddle, kOldest}, files);
    }

    void loadSets()
    {
        // The spy exists before the reload starts, so a signal sent during the call is counted
        // too.
        QSignalSpy published(&session, &BrowseSessionViewModel::availableSetsChanged);
        session.reloadSets();
        ASSERT_TRUE(waitUntil([&] { return !published.isEmpty() && !session.isLoadingSets(); }));
    }

    // Call this only once sets are loaded, since the fallback takes the first one. ADD_FAILURE is
    // used because ASSERT macros cannot return from a function with a result.
    const BackupSet &set() const
    {
        for (const BackupSet &made : session.availableSets())
            if (made.folderName == kSet)
                return made;
        ADD_FAILURE() << "no set";
        return session.availableSets().first();
    }

    BackupVersion version(const QString &folder) const
    {
        for (const BackupVersion &made : set().versions)
            if (made.folderName == folder)
                return made;
        ADD_FAILURE() << "no version " << folder.toStdString();
        return {};
    }

    QStringList versionFolders() const
    {
        QStringList folders;
        for (const BackupSet &made : session.availableSets())
            for (const BackupVersion &listed : made.versions)
                folders << listed.folderName;
        return folders;
    }

    // The order matters: finished workers may have posted results, and handling those may schedule
    // deletions. processEvents alone leaves deleteLater objects waiting when no event loop is
    // running, so they are flushed explicitly.
    static void settle()
    {
        ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static inline const QString kSet = QStringLiteral("M8_ABCD-1234");
    static inline const QString kNewest = QStringLiteral("backup-2024-03-03-000000");
    static inline const QString kMiddle = QStringLiteral("backup-2024-03-02-000000");
    static inline const QString kOldest = QStringLiteral("backup-2024-03-01-000000");
};

} // namespace quillo::test
