#pragma once

#include "backup/BackupOperationError.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/OperationLock.h"
#include "core/RsyncLocations.h"
#include "restore/RestoreViewModel.h"
#include "support/FakeEjector.h"
#include "support/M8SongFixture.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace quillo::test {

using Files = QMap<QString, QByteArray>;

// Every file below `folder` (hidden ones too) by relative path, with its content; contents
// longer than 64 bytes are given by size and SHA-1 so that a failure prints briefly.
inline Files filesIn(const QString &folder)
{
    Files files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            ADD_FAILURE() << "unreadable " << path.toStdString();
        QByteArray content = file.readAll();
        if (content.size() > 64)
            content = QByteArray::number(content.size()) + " bytes, SHA-1 " +
                      QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex();
        files.insert(QDir(folder).relativeFilePath(path), content);
    }
    return files;
}

// A backup folder with one set of one M8 version, a card folder to restore onto, and a model
// whose seams are the manual clock, a private operation lock, a fake ejector and an identity
// check that only asks that the card folder still exists. rsync and the files are real.
class RestoreFixture : public ::testing::Test
{
protected:
    static constexpr const char *kUUID = "6BFF-9663";

    RestoreFixture()
        : settings(tree.path("settings.ini"), QSettings::IniFormat), appSettings(settings)
    {
        appSettings.setBackupBaseDirPath(tree.path("Backups"));
        appSettings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
        card = {tree.mkdir("card"), "M8", kUUID, SDCard::Kind::m8};
        versionFolder = tree.mkdir("Backups/M8_BFF-9663/backup-2024-01-02-030405");
    }

    // Counts its calls and asks only that the card folder still exists.
    BackupOperation::ConfirmIdentity identityCheck()
    {
        return [this](const SDCard &target, std::stop_token) {
            ++identityChecks;
            if (!QFileInfo(target.mountPath).isDir())
                throw BackupOperationError::message(QStringLiteral(
                    "Volume identity or mount path changed. Reconnect the card and select "
                    "it again."));
        };
    }

    RestoreViewModel::Services services()
    {
        RestoreViewModel::Services s;
        s.scanner.volumesProvider = [] { return QList<MountedVolume>{}; };
        s.confirmIdentity = identityCheck();
        s.ejector = &ejector;
        s.clock = &clock;
        s.operationLock = &lock;
        return s;
    }

    RestoreViewModel &model()
    {
        if (!m_model)
            m_model = std::make_unique<RestoreViewModel>(appSettings, services());
        return *m_model;
    }
    void destroyModel() { m_model.reset(); }
    void makeModel(RestoreViewModel::Services s)
    {
        m_model = std::make_unique<RestoreViewModel>(appSettings, std::move(s));
    }

    // The version's files as a restore copies them: without its note and sizes cache.
    Files versionFiles() const
    {
        Files files = filesIn(versionFolder);
        files.remove(".m8backup-sizes.json");
        files.remove(".m8backup-note");
        return files;
    }

    QString writeVersionFile(const QString &relative, const QByteArray &content)
    {
        return tree.writeFile(QDir(tree.root()).relativeFilePath(versionFolder) + u'/' + relative,
                              content);
    }
    QString writeCardFile(const QString &relative, const QByteArray &content)
    {
        return tree.writeFile(QStringLiteral("card/") + relative, content);
    }

    // A version of an M8 card: two songs that use samples, an unused sample, an instrument.
    void makeM8Version()
    {
        writeVersionFile("System/STARTUP.m8s", QByteArray("M8VERSION", 10));
        writeVersionFile("Instruments/bass.m8i", "bass");
        writeVersionFile("Samples/kick.wav", "kick");
        writeVersionFile("Samples/drums/snare.wav", "snare");
        writeVersionFile("Samples/unused.wav", "unused");
        M8SongFixture first;
        first.setSampler(0, "KICK", "/Samples/kick.wav");
        ASSERT_TRUE(first.writeSong(writeVersionFile("Songs/alpha.m8s", {})));
        M8SongFixture second;
        second.setSampler(0, "SNARE", "Samples/drums/snare.wav");
        second.setSampler(1, "KICK", "Samples/kick.wav");
        ASSERT_TRUE(second.writeSong(writeVersionFile("Songs/beta.m8s", {})));
    }

    // Walks the wizard to the folders step of the version.
    void chooseVersion()
    {
        RestoreViewModel &vm = model();
        vm.selectTarget(card);
        ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingSets(); }));
        ASSERT_EQ(vm.availableSets().size(), 1);
        vm.selectSet(vm.availableSets().first());
        ASSERT_EQ(vm.selection().selectedSet()->versions.size(), 1);
        vm.selectVersion(vm.selection().selectedSet()->versions.first());
        ASSERT_TRUE(waitUntil([&] {
            return !vm.selection().isLoadingSongs() && vm.selection().folderSizesLoaded();
        }));
    }

    // Runs the restore to its end.
    void restore()
    {
        RestoreViewModel &vm = model();
        vm.startRestore();
        ASSERT_TRUE(waitUntil([&] { return !vm.run().isRestoreTaskRunning(); }));
        ASSERT_EQ(vm.step().kind, RestoreViewModel::Step::Kind::done);
    }

    QString outcomeText()
    {
        const auto &outcome = model().step().outcome;
        return outcome ? outcome->errorText() : QStringLiteral("<no outcome>");
    }

    // Runs the preview to its end.
    void preview()
    {
        RestoreViewModel &vm = model();
        vm.loadPreview();
        ASSERT_TRUE(waitUntil([&] { return !vm.preview().isLoadingDiff(); }));
    }

    TestTree tree;
    QSettings settings;
    AppSettings appSettings;
    ManualClock clock;
    OperationLock lock;
    FakeEjector ejector;
    SDCard card;
    QString versionFolder;
    std::atomic_int identityChecks = 0;

private:
    std::unique_ptr<RestoreViewModel> m_model;
};

} // namespace quillo::test
