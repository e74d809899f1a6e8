// The set step's badges while real backups run: the sets in progress come from the backup model.
#include "restore/RestoreViewModel.h"
#include "restore/ui/StepSet.h"
#include "support/BackupModelRig.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::waitUntil;

// Two M8 card folders the injected mount list reports as FAT cards, each with a backup set of
// one version and pending edits; a real backup model whose rsync copies are held at their first
// progress line until released, and the set step of a restore model aimed at the first card.
class StepSetBadgesTest : public ::testing::Test, public test::BackupModelRig
{
protected:
    StepSetBadgesTest() : BackupModelRig({.editStore = true})
    {
        for (const auto &[folder, uuid] : {std::pair{"M8A", kFirst}, std::pair{"M8B", kSecond}}) {
            const QString path = tree.mkdir(folder);
            tree.writeFile(QString(folder) + "/System/STARTUP.m8s", QByteArray("M8VERSION", 10));
            tree.writeFile(QString(folder) + "/Songs/a.m8s", "song a");
            volumes.mount(path, QString("/dev/fake") + folder,
                          test::InjectedVolumes::fatCard(uuid, folder));
        }
        copies.close(); // until release()

        RestoreViewModel::Services restoreServices;
        restoreServices.operationLock = &lock;
        restoreServices.scanner = volumes.scannerOptions();
        restoreServices.ejector = &ejector;
        restore = std::make_unique<RestoreViewModel>(settings, restoreServices);
    }

    ~StepSetBadgesTest() override
    {
        release();
        step.reset();
        if (backup)
            waitUntil([&] {
                clock.advance(std::chrono::milliseconds(100));
                return !backup->run().hasRunningTask(kFirst) &&
                       !backup->run().hasRunningTask(kSecond);
            });
        backup.reset();
    }

    void release() { copies.open(); }

    SDCard card(const QString &uuid) const
    {
        for (const SDCard &card : cards->m8Cards()) {
            if (card.diskUtilUUID == uuid)
                return card;
        }
        ADD_FAILURE() << "no card " << uuid.toStdString();
        return {};
    }

    // A version of the card's set and `count` pending edits in the set's manifest.
    void makeSet(const SDCard &card, int count)
    {
        const QString set = card.setFolderName();
        tree.writeFile("Backups/" + set + "/backup-2024-03-01-090000/Songs/a.m8s", "song a");
        QJsonArray edits;
        for (int n = 0; n < count; ++n) {
            const QString staged = QString("edit%1.wav").arg(n);
            tree.writeFile("Backups/.edits/" + set + "/staged/" + staged, "staged");
            edits.append(QJsonObject{
                {"id", QString("11111111-1111-1111-1111-11111111111%1").arg(n)},
                {"kind", "sampleTrim"},
                {"mode", "saveAsNew"},
                {"createdAt", "2025-01-02T03:04:05Z"},
                {"sourceVersionFolder", "backup-2024-03-01-090000"},
                {"sourceRelativePath", "/Samples/kick.wav"},
                {"targetRelativePath", QString("/Samples/kick%1.wav").arg(n)},
                {"stagedFileName", staged},
                {"affectedSongs", QJsonArray{}},
                {"parameters",
                 QJsonObject{{"sampleTrim",
                              QJsonObject{{"start", 0}, {"end", 1}, {"originalDuration", 1}}}}}});
        }
        tree.writeFile(
            "Backups/.edits/" + set + "/manifest.json",
            QJsonDocument(
                QJsonObject{{"schemaVersion", 2}, {"backupRootName", set}, {"edits", edits}})
                .toJson());
    }

    QHash<QString, QStringList> badgesByTitle() const
    {
        QHash<QString, QStringList> badges;
        for (const StepSet::RowView &row : step->rows())
            badges.insert(row.title, row.badges);
        return badges;
    }

    static constexpr const char *kFirst = "AAAA-1111";
    static constexpr const char *kSecond = "BBBB-2222";

    std::unique_ptr<RestoreViewModel> restore;
    std::unique_ptr<StepSet> step;
};

// MATCH, BACKUP IN PROGRESS and N PENDING, in that order, before, during and after the backups
// of both cards; the first card is the restore target.
TEST_F(StepSetBadgesTest, BadgesFollowTheRunningBackupsInTheirOrder)
{
    const QFuture<void> scan = cards->scanForCards();
    ASSERT_TRUE(waitUntil([&] { return scan.isFinished(); }));
    ASSERT_EQ(cards->m8Cards().size(), 2);
    const SDCard first = card(kFirst);
    const SDCard second = card(kSecond);
    makeSet(first, 1);
    makeSet(second, 2);
    const QString a = first.setFolderName();
    const QString b = second.setFolderName();
    restore->selectTarget(first);
    ASSERT_TRUE(waitUntil([&] { return !restore->isLoadingSets(); }));
    step = std::make_unique<StepSet>(*restore, *cards, *pendingEdits);
    step->resize(760, 560);
    step->show();
    ASSERT_TRUE(waitUntil([&] {
        return step->state() == StepSet::State::list && step->rows().size() == 2 &&
               step->pendingEditCounts().size() == 2;
    }));

    using Badges = QHash<QString, QStringList>;
    EXPECT_EQ(badgesByTitle(), (Badges{{a, {"MATCH", "1 PENDING"}}, {b, {"2 PENDING"}}}));

    for (const SDCard &each : {first, second}) {
        backup->run().requestBackup(each);
        backup->run().startBackup(each);
    }
    ASSERT_TRUE(waitUntil([&] { return copies.arrived() == 2; }));
    EXPECT_EQ(cards->runningBackupSetNames(), (QSet<QString>{a, b}));
    ASSERT_TRUE(waitUntil([&] { return badgesByTitle().value(b).size() == 2; }));
    EXPECT_EQ(badgesByTitle(), (Badges{{a, {"MATCH", "BACKUP IN PROGRESS", "1 PENDING"}},
                                       {b, {"BACKUP IN PROGRESS", "2 PENDING"}}}));

    release();
    ASSERT_TRUE(waitUntil(
        [&] {
            clock.advance(std::chrono::milliseconds(100));
            return !backup->run().hasRunningTask(kFirst) && !backup->run().hasRunningTask(kSecond);
        },
        60000));
    ASSERT_TRUE(waitUntil([&] { return badgesByTitle().value(b).size() == 1; }));
    EXPECT_EQ(badgesByTitle(), (Badges{{a, {"MATCH", "1 PENDING"}}, {b, {"2 PENDING"}}}));
}

} // namespace
} // namespace quillo
