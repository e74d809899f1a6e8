/*
 * Drives the backup view model through the life of a card: mount, scan, countdown or request,
 * copy, published version, eject and removal. The fixture supplies injected volumes, a clock that
 * tests advance by hand, recorders for notices, sounds and ejects, and hooks around rsync, while
 * the files are real ones in a temporary tree. Most tests mount the card, let the scan settle,
 * call requestBackup and then startBackup, and wait for finishBackup before they look at states,
 * logs and folders. Work ends asynchronously, so results are awaited with waitUntil. The last
 * tests feed output lines or plain values straight in and check batching, progress and texts.
 */
#include "backup/BackupViewModel.h"

#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "core/Cancellation.h"
#include "core/ModelWorkers.h"
#include "core/VolumeScanner.h"
#include "edits/EditManifestStore.h"
#include "platform/VolumeEvents.h"
#include "support/BackupModelRig.h"
#include "support/InjectedVolumes.h"
#include "support/M8SongFixture.h"
#include "support/ScopedEnv.h"
#include "support/SystemProgram.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include "BackupModelFixture.h"
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <thread>

namespace quillo {

namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// The model and its run, over the fixture's card.
class BackupViewModelTest : public BackupModelFixture
{
};

// Three things must hold for an offer: the card is marked new, its set has no label with text in
// it, and naming was not dismissed. Each step below changes one of them, so that a changed answer
// has a single cause.
TEST_F(BackupViewModelTest, OffersNamingOnlyANewUnlabelledUndismissedCard)
{
    int changes = 0;
    QObject::connect(model.get(), &BackupViewModel::newCardIDsChanged, model.get(),
                     [&] { ++changes; });
    const QString setName = card().setFolderName();
    EXPECT_FALSE(model->shouldOfferNaming(card())); // not new

    model->insertNewCardID(id);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model->shouldOfferNaming(card()));

    settings.setBackupSetLabels({{setName, QString()}}); // an empty label is no label
    EXPECT_TRUE(model->shouldOfferNaming(card()));

    settings.setBackupSetLabels({{setName, QStringLiteral("Live")}});
    EXPECT_FALSE(model->shouldOfferNaming(card()));

    // The labels are emptied first; otherwise "Live" would still suppress the offer and the
    // dismissal would prove nothing.
    settings.setBackupSetLabels({});
    settings.dismissCardNaming(setName);
    EXPECT_FALSE(model->shouldOfferNaming(card()));
}

// A name is cleaned before it is judged. If nothing is left, nameCard returns false and changes
// nothing; otherwise it stores the label, drops the card from the new ones and signals that change
// once.
TEST_F(BackupViewModelTest, NamingStoresTheCleanedLabelAndForgetsTheNewCard)
{
    int changes = 0;
    QObject::connect(model.get(), &BackupViewModel::newCardIDsChanged, model.get(),
                     [&] { ++changes; });
    const QString setName = card().setFolderName();
    // OTHER here and X_1 in the labels belong to other cards. They are there to show that naming
    // one card leaves the entries of others alone.
    model->setNewCardIDs({id, QStringLiteral("OTHER")});
    settings.setBackupSetLabels(
        {{setName, QStringLiteral("Old")}, {QStringLiteral("X_1"), QStringLiteral("Kept")}});
    // The setup above may already have signalled, so counting starts here.
    changes = 0;

    // Spaces and line breaks alone clean to an empty name. It is refused and does not wipe the
    // label already stored.
    EXPECT_FALSE(model->nameCard(card(), QStringLiteral(" \n \r\n ")));
    EXPECT_EQ(settings.backupSetLabel(setName), QStringLiteral("Old"));
    EXPECT_TRUE(model->newCardIDs().contains(id));
    EXPECT_EQ(changes, 0);

    // The old label has to go before the next check, because it would suppress the offer by
    // itself.
    settings.setBackupSetLabels({{QStringLiteral("X_1"), QStringLiteral("Kept")}});
    EXPECT_TRUE(model->shouldOfferNaming(card())); // a refused name leaves the offer standing

    // The outer spaces are trimmed and the inner line break becomes a space, so the stored label
    // is the single line "Live set".
    EXPECT_TRUE(model->nameCard(card(), QStringLiteral("  Live\nset ")));
    EXPECT_EQ(settings.backupSetLabels(),
              (QMap<QString, QString>{{setName, QStringLiteral("Live set")},
                                      {QStringLiteral("X_1"), QStringLiteral("Kept")}}));
    EXPECT_EQ(model->newCardIDs(), QSet<QString>{QStringLiteral("OTHER")});
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(model->shouldOfferNaming(card()));
    // The offer ended because of the label and the lost new mark. Naming a card is not recorded as
    // a dismissal.
    EXPECT_EQ(settings.cardNamingDismissedJSON(), QStringLiteral("[]"));
}

// Follows the automatic path from the mount signal to the refreshed card: countdown, run,
// published version, notice and sound, released lease, and then the facts that are read again in
// the background.
TEST_F(BackupViewModelTest, MountedCardCountsDownBacksUpReportsAndEndsUpToDate)
{
    settings.setAutoBackupOnConnect(true);
    settings.setAutoBackupDelaySeconds(5);
    settings.setNotifyOnCompletion(true);
    settings.setPlaySoundOnCompletion(true);
    settings.setCompletionSoundName("Glass");
    QList<double> progress;
    // The card's entry is removed when the run ends. Without the contains check, a signal for that
    // removal would append the default 0 of value(), and the last progress would no longer be 1.0.
    QObject::connect(&model->run(), &BackupRun::cardProgressChanged, model.get(), [&] {
        if (model->run().cardProgress().contains(id))
            progress.append(model->run().cardProgress().value(id));
    });
    // The model has to be listening before didMount is emitted, since a Qt signal is not kept for
    // later receivers.
    model->observeVolumes();

    mountCard();
    // The manual clock stands still between advances, so the start of the countdown can be
    // compared exactly, with its end 5 s later.
    const Clock::TimePoint mountedAt = clock.now();
    Q_EMIT VolumeEvents::instance().didMount(cardPath);
    ASSERT_TRUE(waitUntil(
        [&] { return model->cardState(id).kind == CardState::Kind::autoBackupCountdown; }));
    EXPECT_EQ(model->cardState(id), CardState::countdown(mountedAt, mountedAt + 5s));
    EXPECT_EQ(model->selectedCardID(), id);
    EXPECT_EQ(cards->detectedCards(), QList<SDCard>{card()});
    EXPECT_TRUE(model->newCardIDs().contains(id)); // never backed up
    // Freshness is worked out in the background after the card is listed, so its entry has to be
    // awaited before its text is read.
    ASSERT_TRUE(waitUntil([&] { return model->content().cardFreshness().contains(id); }));
    EXPECT_EQ(BackupCardContent::freshnessText(model->content().cardFreshness().value(id)),
              "NO BACKUP YET");

    // Four of the five seconds have passed here and rsync must not have been called. The fifth
    // one, below, starts the run.
    clock.advance(4s);
    EXPECT_EQ(rsyncCalls, 0);
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return model->cardState(id).kind == CardState::Kind::running; }));
    ASSERT_TRUE(finishBackup());

    // The output flushes moved the manual clock on while the copy ran.
    const CardState done = model->cardState(id);
    EXPECT_EQ(done.kind, CardState::Kind::success);
    EXPECT_TRUE(QRegularExpression("^Backup successful \\(\\d+:\\d\\d\\)\\.$")
                    .match(done.message)
                    .hasMatch())
        << done.message.toStdString();
    ASSERT_EQ(versions().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(setFolder() + "/latest/Songs/a.m8s"));
    EXPECT_TRUE(model->cardLogs().value(id).contains("Checking disk space…"));
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_FALSE(model->run().cardProgress().contains(id)); // cleared at the end of the run
    EXPECT_FALSE(model->selection().cardFolders().contains(id));
    // The notice's body is the card's name and the same message that the card state shows, so the
    // two cannot differ in the elapsed time.
    EXPECT_EQ(notifier.all(),
              (QList<std::pair<QString, QString>>{{"Backup Complete", "M8: " + done.message}}));
    EXPECT_EQ(sounds.all(), QStringList{"Glass"});
    // The lease must be gone once the run has ended, or later work on this card would be refused.
    // No eject is tried, since this test did not switch it on.
    EXPECT_TRUE(lock.activeVolumeUUIDs().isEmpty());
    EXPECT_EQ(ejector.calls, 0);

    // Success comes first and the comparison with the new version after it, so the card becomes up
    // to date only some time after finishBackup returns.
    ASSERT_TRUE(waitUntil(
        [&] { return model->content().cardFreshness().value(id) == BackupFreshness::upToDate(); }));
    EXPECT_EQ(BackupCardContent::connectionStatusText(model->content().cardFreshness().value(id)),
              std::pair(QString("CONNECTED • READY"), M8Tone::ok));
    // The total size is optional and arrives from background work. Waiting for it makes sure that
    // the facts read next are those gathered after the run.
    ASSERT_TRUE(waitUntil([&] { return model->cardBackupInfo().value(id).totalSize.has_value(); }));
    EXPECT_EQ(model->cardBackupInfo().value(id).versions, 1);
    ASSERT_TRUE(
        waitUntil([&] { return QFileInfo::exists(setFolder() + "/latest/.m8backup-sizes.json"); }));
}

// A countdown can end without a backup in two ways, by cancelling it or by switching auto-backup
// off. A mount elsewhere must not start a new one for a card that is already listed.
TEST_F(BackupViewModelTest, CancellingTheCountdownStartsNoBackup)
{
    settings.setAutoBackupOnConnect(true);
    model->observeVolumes();
    mountCard();
    Q_EMIT VolumeEvents::instance().didMount(cardPath);
    ASSERT_TRUE(waitUntil([&] { return model->run().hasAutoBackupTask(id); }));

    model->run().cancelAutoBackup(card());
    EXPECT_EQ(model->cardState(id), CardState::idle());
    EXPECT_FALSE(model->run().hasAutoBackupTask(id));
    // This goes far past the delay, so a timer left behind by the cancel would fire now. The
    // queued events are then delivered before the checks, because a late start could arrive
    // through them.
    clock.advance(60s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->run().hasRunningTask(id));
    EXPECT_EQ(rsyncCalls, 0);

    // Turning auto-backup off ends a running countdown.
    model->run().startAutoBackupCountdown(card());
    EXPECT_EQ(model->cardState(id).kind, CardState::Kind::autoBackupCountdown);
    // The countdown is not cancelled here. The change of the setting alone has to bring the card
    // back to idle.
    settings.setAutoBackupOnConnect(false);
    ASSERT_TRUE(waitUntil([&] { return model->cardState(id) == CardState::idle(); }));
    EXPECT_FALSE(model->run().hasAutoBackupTask(id));
    // Auto-backup is on again so that the setting cannot be the reason why the next mount starts
    // no countdown.
    settings.setAutoBackupOnConnect(true);

    // A card that was already there when another volume mounts gets no countdown.
    Q_EMIT VolumeEvents::instance().didMount("/elsewhere");
    ASSERT_TRUE(waitUntil([&] { return !cards->isScanning(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->run().hasAutoBackupTask(id));
}

// Cancelling in the middle of the copy must leave no version, no lease, no notice and no sound,
// and must end in the cancelled state rather than the failed one.
TEST_F(BackupViewModelTest, CancellingDuringTheCopyPublishesNothingAndFreesTheCard)
{
    settings.setNotifyOnFailure(true);
    settings.setPlaySoundOnCompletion(true);
    // The copy has to be under way when the cancel arrives. This card is so small that a copy left
    // to itself could finish first.
    holdTheCopyUntilStopped();
    mountCard();
    scanAndSettle();

    // A request only moves the card to confirming. The run begins with startBackup.
    model->run().requestBackup(card());
    EXPECT_EQ(model->cardState(id), CardState::confirming());
    model->run().startBackup(card());
    ASSERT_TRUE(waitUntil([&] { return copyHeld.load(); }));
    EXPECT_EQ(model->cardState(id), CardState::running());
    EXPECT_FALSE(cards->isCardIdle(card()));
    // The cancel only asks the run to stop. What it leaves behind can be checked once finishBackup
    // has seen it end.
    model->run().cancelBackup(id);
    ASSERT_TRUE(finishBackup());

    EXPECT_EQ(model->cardState(id), CardState::cancelled("Backup was cancelled."));
    EXPECT_EQ(model->cardLogs().value(id).last(),
              "Backup cancelled. No incomplete version was published.");
    EXPECT_TRUE(versions().isEmpty());
    EXPECT_TRUE(lock.activeVolumeUUIDs().isEmpty());
    // Failure notices and sounds are both switched on, so the two empty lists show that a cancel
    // counts as neither a failure nor a completion.
    EXPECT_TRUE(notifier.all().isEmpty());
    EXPECT_TRUE(sounds.all().isEmpty());
    EXPECT_TRUE(cards->isCardIdle(card()));
}

// One card can carry one operation at a time, and the lease on its volume decides which. The check
// is made at the request and again when the run takes its own lease.
TEST_F(BackupViewModelTest, ACardHeldByAnotherOperationIsRefused)
{
    mountCard();
    scanAndSettle();
    const Lease restore = lock.acquire(VolumeUUID{id}, OperationKind::restore);

    model->run().requestBackup(card()); // silently ignored while held
    EXPECT_EQ(model->cardState(id), CardState::idle());
    const QFuture<std::optional<QString>> eject = cards->ejectCard(card());
    // The refusal is there as soon as ejectCard returns, with no waiting for the event loop, which
    // is why the result can be read at once.
    ASSERT_TRUE(eject.isFinished());
    EXPECT_EQ(eject.result(), "Cannot eject while another operation is running.");

    // The lease taken between the check and the start is what refuses the run.
    lock.release(restore);
    // The card is free now, so both calls go through. The restore lease below is taken before the
    // started run gets its own, and the run then has to fail instead of working beside the
    // restore.
    model->run().requestBackup(card());
    model->run().startBackup(card());
    const Lease again = lock.acquire(VolumeUUID{id}, OperationKind::restore);
    ASSERT_TRUE(waitUntil([&] { return !model->run().hasRunningTask(id); }));
    EXPECT_EQ(model->cardState(id),
              CardState::failed("Cannot start backup — restore in progress on this card."));
    EXPECT_EQ(rsyncCalls, 0);
    // The refused run must not release a lease it never held. The restore still owns the card.
    EXPECT_EQ(lock.activeKinds().value(VolumeUUID{id}), OperationKind::restore);
    lock.release(again);
}

// Attempts fall at 0 ms, 500 ms and 1500 ms. The checks one millisecond before each retry show
// that it does not come early, and the lease is held across the waits between attempts.
TEST_F(BackupViewModelTest, EjectRetriesAfterHalfASecondAndASecond)
{
    mountCard();
    scanAndSettle();
    // Two failures and then a success make three attempts, the largest number the eject makes.
    ejector.failures = 2;
    const QFuture<std::optional<QString>> eject = cards->ejectCard(card());
    // The pending timer matters as much as the call count. If the clock moved before the retry was
    // scheduled, the delay would be counted from a later moment and the next check would be off.
    ASSERT_TRUE(waitUntil([&] { return ejector.calls == 1 && clock.pendingCount() == 1; }));
    EXPECT_TRUE(lock.isBusy(VolumeUUID{id})); // held for browsing while it runs
    clock.advance(499ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(ejector.calls, 1);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return ejector.calls == 2 && clock.pendingCount() == 1; }));
    // The second delay runs from the second attempt, not from the first: 500 ms + 1000 ms puts the
    // third attempt at 1500 ms.
    clock.advance(999ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(ejector.calls, 2);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return eject.isFinished(); }));

    // The future carries an error text, so an empty optional means that the eject worked.
    EXPECT_EQ(eject.result(), std::nullopt);
    EXPECT_EQ(ejector.calls, 3);
    EXPECT_EQ(ejector.ejected.first(), cardPath);
    EXPECT_FALSE(lock.isBusy(VolumeUUID{id}));
    EXPECT_FALSE(model->content().cardFreshness().contains(id)); // the card's work was stopped
}

// The eject gives up after its third attempt and returns the last error as text. The second half
// shows a refusal that comes before the first attempt.
TEST_F(BackupViewModelTest, EjectThatKeepsFailingReportsTheLastError)
{
    mountCard();
    scanAndSettle();
    ejector.failures = 3;
    const QFuture<std::optional<QString>> eject = cards->ejectCard(card());
    // Each poll moves the clock by 100 ms. The delays of 500 ms and 1000 ms therefore need at
    // least fifteen polls, and the test needs no knowledge of when each timer is set.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(100ms);
        return eject.isFinished();
    }));
    EXPECT_EQ(eject.result(), "Failed to eject: The volume is busy.");
    EXPECT_EQ(ejector.calls, 3);

    // A card gone from its mount path fails the identity check and is never unmounted.
    ejector.calls = 0;
    {
        volumes.unmountAll();
    }
    // The card passed in still carries the identity and path it had while mounted. The eject
    // compares them with what is mounted now and finds nothing that matches.
    const QFuture<std::optional<QString>> gone = cards->ejectCard(card());
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(100ms);
        return gone.isFinished();
    }));
    EXPECT_EQ(gone.result(), "Failed to eject: Volume identity or mount path changed. "
                             "Reconnect the card and select it again.");
    EXPECT_EQ(ejector.calls, 0);
}

// The automatic eject is the last step of a run that has already saved its version. If it fails,
// the backup still counts as a success.
TEST_F(BackupViewModelTest, AutomaticEjectAfterTheBackupUsesTheBackupsLease)
{
    settings.setAutoEjectOnCompletion(true);
    mountCard();
    scanAndSettle();
    // Three failures use up the attempts, so the message has to report the saved backup and the
    // eject error together.
    ejector.failures = 3;
    model->run().requestBackup(card());
    model->run().startBackup(card());
    ASSERT_TRUE(finishBackup());
    ASSERT_EQ(versions().size(), 1);
    // The outcome names the published version and carries no warning. The eject error appears in
    // the message and in the log, not as a doubt about the backup.
    EXPECT_EQ(model->cardState(id),
              CardState::success(
                  "Backup saved. Failed to eject: The volume is busy.",
                  BackupOperation::Outcome{setFolder() + "/" + versions().first(), std::nullopt}));
    EXPECT_EQ(model->cardLogs().value(id).last(), "Failed to eject: The volume is busy.");
    // Three calls show that the eject got as far as the ejector. With a separate lease request it
    // would have met the backup's own lease and been refused before the first call.
    EXPECT_EQ(ejector.calls, 3);
    EXPECT_TRUE(lock.activeVolumeUUIDs().isEmpty());

    // The firmware side may keep the card mounted.
    ejector.calls = 0;
    // Automatic eject is still on, so the hook's answer alone prevents the attempt. The run itself
    // succeeds as before.
    model->run().keepCardForFirmware = [](const SDCard &) { return true; };
    model->run().requestBackup(card());
    model->run().startBackup(card());
    ASSERT_TRUE(finishBackup());
    EXPECT_EQ(model->cardState(id).kind, CardState::Kind::success);
    EXPECT_EQ(ejector.calls, 0);
}

// When the drive that holds the backup folder is missing, the run has to stop before rsync and
// before it makes a folder. State, log and notice all carry the same text.
TEST_F(BackupViewModelTest, NoBackupStartsWhileTheBackupDriveIsAbsent)
{
    settings.setNotifyOnFailure(true);
    mountCard();
    scanAndSettle();
    const QString base = "/media/nobody-here/QuilloDrive/Backups";
    settings.setBackupBaseDirPath(base);
    // The injected check judges the folder against a fixed list, so the result does not depend on
    // what is mounted on the machine that runs the test.
    model->backupLocationAvailable = [](const QString &folder) {
        return BackupOperation::backupLocationAvailable(folder, {"/", "/home"});
    };
    model->run().requestBackup(card());
    model->run().startBackup(card());
    ASSERT_TRUE(finishBackup());

    const QString text = "The backup folder " + base +
                         " is on a drive that is not connected. Connect the drive that holds it, "
                         "or choose another backup folder.";
    EXPECT_EQ(model->cardState(id), CardState::failed(text));
    EXPECT_EQ(model->cardLogs().value(id).last(), text);
    EXPECT_EQ(notifier.all().value(0), std::pair(QString("Backup Failed"), "M8: " + text));
    EXPECT_EQ(rsyncCalls, 0);
    // A folder made here would land on the disk beneath the absent drive's mount path and would be
    // hidden once that drive is mounted there.
    EXPECT_FALSE(QFileInfo::exists(base));
    EXPECT_TRUE(lock.activeVolumeUUIDs().isEmpty());
}

// Three runs in a row, one clean, one with a warning and one that fails. Each ends with one
// backupTaskFinished signal, whose outcome must belong to that run and not to an earlier one.
TEST_F(BackupViewModelTest, AFinishedRunNamesItsPublishedVersionAndWarnings)
{
    settings.setRotateBackups(true);
    QStringList extra;
    // These ten small samples make up most of the card's files, so removing them later is a large
    // enough loss to set off the warning.
    for (int i = 0; i < 10; ++i)
        extra.append(tree.writeFile(QString("M8/Samples/s%1.wav").arg(i), "s"));
    mountCard();
    scanAndSettle();
    QList<std::pair<QString, std::optional<BackupOperation::Outcome>>> finished;
    QObject::connect(
        &model->run(), &BackupRun::backupTaskFinished, model.get(),
        [&](const QString &cardID, const std::optional<BackupOperation::Outcome> &outcome) {
            finished.append({cardID, outcome});
        });
    const auto backUp = [&] {
        model->run().requestBackup(card());
        model->run().startBackup(card());
        return finishBackup();
    };

    ASSERT_TRUE(backUp());
    ASSERT_EQ(versions().size(), 1);
    // The first version has nothing to be compared with, so its outcome is the folder's path and
    // no warning.
    const BackupOperation::Outcome clean{setFolder() + "/" + versions().first(), std::nullopt};
    EXPECT_EQ(model->cardState(id).outcome, clean);
    EXPECT_EQ(finished,
              (QList<std::pair<QString, std::optional<BackupOperation::Outcome>>>{{id, clean}}));

    // A card that lost most of its files still gets its version, with a warning.
    for (const QString &file : std::as_const(extra))
        ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(backUp());
    ASSERT_EQ(versions().size(), 2);
    const CardState warned = model->cardState(id);
    ASSERT_EQ(warned.kind, CardState::Kind::success);
    ASSERT_TRUE(warned.outcome.has_value());
    EXPECT_EQ(warned.outcome->versionURL, setFolder() + "/" + versions().last());
    // Only the fixed beginning is compared, because the file counts follow after the bracket.
    EXPECT_TRUE(warned.outcome->warning.value_or("").startsWith(
        "Backup saved, but it holds far fewer files than the previous one ("));
    // A warning takes the place of the usual success text, so the card shows it while its state
    // remains success.
    EXPECT_EQ(warned.message, warned.outcome->warning);
    ASSERT_EQ(finished.size(), 2);
    EXPECT_EQ(finished.last(), std::pair(id, warned.outcome));

    // A run that publishes nothing reports no version, not the previous run's.
    model->run().requestBackup(card());
    model->run().startBackup(card());
    // The lease is taken before the started run can get its own, so that run fails without
    // publishing.
    const Lease restore = lock.acquire(VolumeUUID{id}, OperationKind::restore);
    ASSERT_TRUE(finishBackup());
    lock.release(restore);
    EXPECT_EQ(model->cardState(id).kind, CardState::Kind::failed);
    EXPECT_FALSE(model->cardState(id).outcome.has_value());
    ASSERT_EQ(finished.size(), 3);
    // The signal is sent for the failed run too, with an empty outcome. A listener can count on it
    // to learn that the run is over.
    EXPECT_EQ(finished.last(), std::pair(id, std::optional<BackupOperation::Outcome>()));
}

// Writes the card set's edit manifest with one pending edit taken from `version`.
void writePendingEdit(test::TestTree &tree, const QString &setName, const QString &version)
{
    // The sourceVersionFolder field holds the bare folder name of a version, not a path. It ties
    // the edit to the version that must stay out of the trash.
    const QJsonObject edit{
        {"id", "11111111-1111-1111-1111-111111111111"},
        {"kind", "sampleTrim"},
        {"mode", "overwrite"},
        {"createdAt", "2025-01-02T03:04:05Z"},
        {"sourceVersionFolder", version},
        {"sourceRelativePath", "/Samples/kick.wav"},
        {"targetRelativePath", "/Samples/kick.wav"},
        {"stagedFileName", "edit.wav"},
        {"affectedSongs", QJsonArray{}},
        {"parameters",
         QJsonObject{
             {"sampleTrim", QJsonObject{{"start", 0}, {"end", 1}, {"originalDuration", 1}}}}},
    };
    // Manifests lie in .edits beside the sets, in a folder named after the set, so the set's name
    // appears both in the path and in backupRootName.
    tree.writeFile("Backups/.edits/" + setName + "/manifest.json",
                   QJsonDocument(QJsonObject{{"schemaVersion", 2},
                                             {"backupRootName", setName},
                                             {"edits", QJsonArray{edit}}})
                       .toJson());
}

// A version can be refused for the trash because an edit still needs it or because an operation is
// running. Each reason is shown by itself before a move is allowed to succeed.
TEST_F(BackupViewModelTest, PendingEditsGuardTheirVersionsFromTheTrash)
{
    // On Linux the user's trash lies under XDG_DATA_HOME. Pointing it into the test tree keeps the
    // moved version out of the real trash.
    const test::ScopedEnv dataHome("XDG_DATA_HOME", tree.mkdir("data").toUtf8());
    const QString setName = card().setFolderName();
    const QString older = "backup-2025-01-01-000000";
    const QString newer = "backup-2025-01-02-000000";
    tree.writeFile("Backups/" + setName + "/" + older + "/Songs/a.m8s", "a");
    tree.writeFile("Backups/" + setName + "/" + newer + "/Songs/a.m8s", "a");
    // The link's target is a bare name, which is resolved from the set folder that holds the link.
    ASSERT_TRUE(QFile::link(newer, setFolder() + "/latest"));
    writePendingEdit(tree, setName, older);
    mountCard();
    scanAndSettle();
    EXPECT_TRUE(model->pendingEdits().isEmpty()); // no store yet

    EditManifestStore store(settings.backupBaseURL());
    const QFuture<void> loaded = model->replaceEditStore(&store);
    ASSERT_TRUE(waitUntil([&] { return loaded.isFinished(); }));
    ASSERT_EQ(model->pendingEdits().value(id).size(), 1);

    const BackupSet set{setFolder(), setFolder(), setName, "M8", {}};
    // Turns the outcome into text that can be compared. A refusal is stored in the future as an
    // exception, and waitForFinished throws it again here, so its message becomes the result.
    const auto trash = [&](const QString &name) {
        QFuture<BackupRepository::VersionTrashOutcome> future =
            model->moveVersionToTrash(BackupVersion(setFolder() + "/" + name, name == newer), set);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        try {
            future.waitForFinished();
            return QString("moved");
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
    };
    EXPECT_EQ(trash(older), "THIS BACKUP HAS PENDING EDITS");
    // This lease belongs to another card and still blocks this set. The request further down is
    // narrower: it makes its own set busy but not OTHER_12345678.
    const Lease browse = lock.acquire(VolumeUUID{"ANOTHER-CARD"}, OperationKind::browse);
    EXPECT_TRUE(model->isSetBusy(setName));
    EXPECT_EQ(trash(newer), "A BACKUP OR RESTORE IS RUNNING");
    lock.release(browse);
    model->run().requestBackup(card()); // waiting for confirmation keeps its own set busy
    EXPECT_TRUE(model->isSetBusy(setName));
    EXPECT_FALSE(model->isSetBusy("OTHER_12345678"));
    // The request is withdrawn, since a set waiting for confirmation is busy and the next move
    // would be refused.
    model->run().cancelBackupRequest(card());

    EXPECT_EQ(trash(newer), "moved");
    EXPECT_FALSE(QFileInfo::exists(setFolder() + "/" + newer));
    // The version that latest named has gone, so the link must now name the remaining one instead
    // of dangling. QFileInfo gives the target as an absolute path even when the link is relative.
    EXPECT_EQ(QFileInfo(setFolder() + "/latest").symLinkTarget(), setFolder() + "/" + older);

    // A manifest that cannot be read leaves a log line and no entry.
    tree.writeFile("Backups/.edits/" + setName + "/manifest.json", "{");
    const QFuture<void> again = model->loadPendingEdits();
    ASSERT_TRUE(waitUntil([&] { return again.isFinished(); }));
    // The entry from the first, successful load must go as well. Keeping it would show edits that
    // the manifest on disk no longer confirms.
    EXPECT_FALSE(model->pendingEdits().contains(id));
    EXPECT_TRUE(model->cardLogs().value(id).last().startsWith("Pending-edits load failed: "));
}

// Facts about a card come from its backup set: the note of the version that latest names, the
// number of versions, and whether a card without M8 files used to be an M8.
TEST_F(BackupViewModelTest, BackupFactsReadTheLatestNoteAndTheFormerM8Mark)
{
    const QString set = "Backups/" + card().setFolderName();
    tree.writeFile(set + "/backup-2025-01-01-000000/Songs/a.m8s", "a");
    // The note is trimmed at both ends only. The line break between "first line" and "second"
    // stays.
    tree.writeFile(set + "/backup-2025-01-01-000000/.m8backup-note", "  first line\nsecond\n\n ");
    ASSERT_TRUE(QFile::link("backup-2025-01-01-000000", setFolder() + "/latest"));
    mountCard();
    scanAndSettle();
    EXPECT_EQ(model->latestNotes().value(id), "first line\nsecond");
    EXPECT_EQ(model->cardBackupInfo().value(id).versions, 1);
    // One saved version is enough for the card not to be new. It is not a former M8 either,
    // because it still has its M8 files.
    EXPECT_FALSE(model->newCardIDs().contains(id));
    EXPECT_FALSE(model->formerM8CardIDs().contains(id));

    // A note of nothing but white space counts as no note, and the text read before has to be
    // removed rather than left standing.
    tree.writeFile(set + "/backup-2025-01-01-000000/.m8backup-note", " \n ");
    const QFuture<void> blank = model->refreshBackupInfo(card());
    ASSERT_TRUE(waitUntil([&] { return blank.isFinished(); }));
    EXPECT_FALSE(model->latestNotes().contains(id));

    // A "latest" link that leaves the set names none of its versions: no note is read there.
    tree.writeFile("Elsewhere/backup-2025-01-02-000000/.m8backup-note", "not this set's");
    // The old link is removed first because QFile::link does not replace an existing entry.
    // Removing a link leaves the folder it points to untouched.
    ASSERT_TRUE(QFile::remove(setFolder() + "/latest"));
    ASSERT_TRUE(
        QFile::link(tree.path("Elsewhere/backup-2025-01-02-000000"), setFolder() + "/latest"));
    const QFuture<void> outside = model->refreshBackupInfo(card());
    ASSERT_TRUE(waitUntil([&] { return outside.isFinished(); }));
    EXPECT_FALSE(model->latestNotes().contains(id));
    ASSERT_TRUE(QFile::remove(setFolder() + "/latest"));
    ASSERT_TRUE(QFile::link("backup-2025-01-01-000000", setFolder() + "/latest"));

    // The same volume without its M8 files shows up as an other card that used to be an M8.
    QFile::remove(tree.path("M8/System/STARTUP.m8s"));
    QDir(tree.path("M8/Songs")).removeRecursively();
    // The card has just lost this file while its saved version now has one, so the two sides
    // disagree when the card is read again.
    tree.writeFile(set + "/backup-2025-01-01-000000/System/STARTUP.m8s", "M8");
    // Volumes without M8 files are listed only when this is on. No scan is requested here, as the
    // change of the setting leads to one.
    settings.setRecognizeOtherCards(true);
    ASSERT_TRUE(waitUntil([&] {
        return !cards->detectedCards().isEmpty() &&
               cards->detectedCards().first().kind == SDCard::Kind::other;
    }));
    ASSERT_TRUE(waitUntil([&] { return model->formerM8CardIDs().contains(id); }));
}

// Covers what a scan lists, in which order, and the status it leaves: none without a volume to
// look at, counts when only other cards turn up, none again once an M8 is there.
TEST_F(BackupViewModelTest, ScanListsM8CardsFirstAndReportsWhenNoneIsFound)
{
    const QFuture<void> empty = cards->scanForCards();
    ASSERT_TRUE(waitUntil([&] { return empty.isFinished(); }));
    EXPECT_FALSE(cards->scannerStatus().has_value()); // nothing examined

    const QString other = tree.mkdir("OTHER");
    tree.writeFile("OTHER/notes.txt", "x");
    {
        volumes.mount(other, "/dev/fakeother",
                      test::InjectedVolumes::fatCard("EEEE-0001", "OTHER"));
    }
    settings.setRecognizeOtherCards(true);
    ASSERT_TRUE(waitUntil([&] { return cards->detectedCards().size() == 1; }));
    EXPECT_EQ(cards->detectedCards().first().kind, SDCard::Kind::other);
    ASSERT_TRUE(waitUntil([&] { return !cards->isScanning(); }));
    // One volume was examined and none was an M8. The status is read after the scan has ended, as
    // the list can fill before that.
    EXPECT_EQ(cards->scannerStatus(), (BackupViewModel::ScannerStatus{1, 0}));

    mountCard();
    const QFuture<void> both = cards->scanForCards();
    ASSERT_TRUE(waitUntil([&] { return both.isFinished(); }));
    ASSERT_EQ(cards->detectedCards().size(), 2);
    // The other card was listed first, but the M8 mounted later moves ahead of it.
    EXPECT_EQ(cards->detectedCards().first().diskUtilUUID, id);
    EXPECT_FALSE(cards->scannerStatus().has_value());
    EXPECT_EQ(model->cardState(id), CardState::idle());
    EXPECT_EQ(cards->m8Cards(), QList<SDCard>{card()});

    // A card that goes away while it backs up stays listed.
    model->run().requestBackup(card());
    // The hold has to be in place before startBackup, so that the card is unmounted while its copy
    // is still going on.
    holdTheCopyUntilStopped();
    model->run().startBackup(card());
    ASSERT_TRUE(waitUntil([&] { return copyHeld.load(); }));
    {
        volumes.unmount(cardPath);
    }
    const QFuture<void> gone = cards->scanForCards();
    ASSERT_TRUE(waitUntil([&] { return gone.isFinished(); }));
    // The volume is gone, but its run is not. The entry stays so that the run can still be seen
    // and cancelled.
    EXPECT_EQ(cards->detectedCards().first().diskUtilUUID, id);
    model->run().cancelBackup(id);
    ASSERT_TRUE(finishBackup());
}

// Splits a vanished card's data in two. Facts that depend on the card being present go, while what
// a screen may still have open stays: state, log, folder choice and content summary.
TEST_F(BackupViewModelTest, ACardThatGoesAwayKeepsWhatTheScreensShowAndLosesTheRest)
{
    mountCard();
    scanAndSettle();
    model->run().requestBackup(card());
    // The request sets off a background read of the card's folders. The test waits for it so that
    // there is something to keep when the card goes.
    ASSERT_TRUE(waitUntil([&] { return model->selection().cardFolders().contains(id); }));
    ASSERT_TRUE(model->newCardIDs().contains(id));
    ASSERT_TRUE(model->content().cardManifests().contains(id));

    {
        volumes.unmountAll();
    }
    const QFuture<void> gone = cards->scanForCards();
    ASSERT_TRUE(waitUntil([&] { return gone.isFinished(); }));
    // A card waiting for confirmation has no run that would keep it in the list, unlike one in the
    // middle of a copy.
    ASSERT_TRUE(cards->detectedCards().isEmpty());
    EXPECT_FALSE(model->newCardIDs().contains(id));
    EXPECT_FALSE(model->content().cardFreshness().contains(id));
    EXPECT_FALSE(model->content().cardManifests().contains(id));
    EXPECT_EQ(model->cardState(id), CardState::confirming());
    EXPECT_TRUE(model->cardLogs().contains(id));
    EXPECT_TRUE(model->selection().cardFolders().contains(id));
    EXPECT_TRUE(model->content().cardContentSummary().contains(id));

    // Back again, it is taken for new once more.
    mountCard();
    scanAndSettle();
    EXPECT_TRUE(model->newCardIDs().contains(id));
}

// A card pulled while it backs up, whose backup then ends, is read without its files; plugged in
// again with them, it is read again: its content and its changes are its own once more.
TEST_F(BackupViewModelTest, ACardPulledMidBackupIsReadAgainWhenItComesBack)
{
    model->observeVolumes();
    mountCard();
    scanAndSettle();
    model->run().requestBackup(card());
    model->run().startBackup(card());
    ASSERT_TRUE(finishBackup());
    ASSERT_EQ(model->cardState(id).kind, CardState::Kind::success);
    // The default for a missing entry is a list with one diff. Without it, an entry that does not
    // exist yet would look like an empty list, and the wait would end before the comparison was
    // made.
    ASSERT_TRUE(waitUntil([&] {
        return !model->content().isContentScanning(id) &&
               model->content().cardQuickDiffs().value(id, {FileDiff{}}).isEmpty();
    }));
    // This summary is the yardstick for the rest of the test: the pulled card must differ from it
    // and the returned card must equal it.
    const M8ContentScanner::ContentSummary whole = model->content().cardContentSummary().value(id);
    // If this were empty, the summary of an empty folder could equal it and the later comparisons
    // would show nothing.
    ASSERT_FALSE(whole.counts.isEmpty());

    holdTheCopyUntilStopped();
    model->run().requestBackup(card());
    model->run().startBackup(card());
    ASSERT_TRUE(waitUntil([&] { return copyHeld.load(); }));
    // Pulled: an empty folder where it was mounted. Its files, moved away, are what the card's
    // watcher sees change as it goes.
    const QString pulled = cardPath + ".pulled";
    ASSERT_TRUE(QDir().rename(cardPath, pulled));
    ASSERT_TRUE(QDir().mkdir(cardPath));
    volumes.unmount(cardPath);
    // A file is made in the moved folder and removed again. That gives the watcher a change to see
    // while the card's files stay as they were for the copy back.
    tree.writeFile("M8.pulled/gone.txt", "x");
    ASSERT_TRUE(QFile::remove(pulled + "/gone.txt"));
    const QFuture<void> gone = cards->scanForCards();
    ASSERT_TRUE(waitUntil([&] { return gone.isFinished(); }));
    // The run ends only after a scan has found the volume gone. The card was kept listed by that
    // run, so it is read once more at a path that now holds an empty folder.
    model->run().cancelBackup(id);
    ASSERT_TRUE(finishBackup());
    // Read while it was away: nothing on it, everything deleted.
    ASSERT_TRUE(waitUntil([&] {
        // Three signs are needed together: no scan running, a summary unlike the whole one, and
        // diffs present. One alone could be met halfway through the reading.
        return !model->content().isContentScanning(id) &&
               model->content().cardContentSummary().value(id) != whole &&
               !model->content().cardQuickDiffs().value(id).isEmpty();
    })) << model->content().cardContentSummary().value(id).formatted().toStdString()
        << " " << model->content().cardQuickDiffs().value(id).size() << " "
        << model->content().isContentScanning(id) << " " << cards->detectedCards().size() << " "
        << model->cardState(id).message.toStdString();

    // Plugged in again: the same files, new to the file system where it is mounted.
    ASSERT_EQ(QProcess::execute("cp", {"-a", pulled + "/.", cardPath}), 0);
    // The files are in place before the volume appears, so no scan can meet a half-filled card.
    // Since cp -a keeps the modification times, the files still match the last backup.
    mountCard();
    const QFuture<void> back = cards->scanForCards();
    ASSERT_TRUE(waitUntil([&] { return back.isFinished(); }));
    // Both results have to be replaced. A summary or a diff list kept from the empty folder would
    // fail here, even though the card has its old files again.
    EXPECT_TRUE(waitUntil([&] {
        return !model->content().isContentScanning(id) &&
               model->content().cardContentSummary().value(id) == whole &&
               model->content().cardQuickDiffs().value(id, {FileDiff{}}).isEmpty();
    })) << model->content().cardContentSummary().value(id).formatted().toStdString();
}

// Destroying the model must ask its copy to stop but must not wait for it. A second thread makes
// sure that the test ends even if the destructor does wait.
TEST_F(BackupViewModelTest, ClosingTheModelStopsItsWorkWithoutWaitingForIt)
{
    // The hook runs on the thread of the copy, so the flags it shares with the test are atomic and
    // the semaphore is what holds the copy back.
    std::binary_semaphore release{0};
    std::atomic<bool> copying = false;
    std::atomic<bool> copyEnded = false;
    std::atomic<bool> sawStop = false;
    beforeRsync = [&](const QStringList &arguments, std::stop_token stop) {
        // Only the rsync call that copies asks for this progress output. Other rsync calls pass
        // through, or the hold would stop the wrong step.
        if (!arguments.contains("--info=progress2"))
            return;
        copying = true;
        release.acquire();
        // The stop flag is read after the wait, so it tells whether the model asked for a stop
        // while it was being destroyed.
        sawStop = stop.stop_requested();
        copyEnded = true;
    };
    mountCard();
    scanAndSettle();
    model->run().requestBackup(card());
    model->run().startBackup(card());
    ASSERT_TRUE(waitUntil([&] { return copying.load(); }));

    // A model that waited for its copy would only end once the guard lets the copy go.
    std::binary_semaphore modelGone{0};
    // Normally the guard wakes as soon as the model is gone. If the destructor waited for the
    // copy, the guard would free it after 30 s, and the test would fail instead of hanging.
    std::thread guard([&] {
        (void)modelGone.try_acquire_for(30s);
        release.release();
    });
    // The switch is shared by the whole process, so it is put back right after the reset for the
    // tests that follow.
    ModelWorkers::setWaitOnDestructionForTests(false);
    model.reset();
    ModelWorkers::setWaitOnDestructionForTests(true);
    // This has to be read before modelGone is released, because that release lets the copy end and
    // the flag would then be true in either case.
    const bool endedFirst = copyEnded.load();
    modelGone.release();
    // Destroying a thread that was not joined ends the process, so the join comes before the
    // checks, one of which can return early.
    guard.join();
    EXPECT_FALSE(endedFirst);
    // The hook refers to local variables of this test. The worker has to be done with them before
    // the function returns, and versions() can only be judged then.
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(60s));
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(versions().isEmpty());
}

// A slow copy of one big file: the bar moves with the bytes while the file is copied, not only
// when it is done, and never backwards.
TEST_F(BackupViewModelTest, ProgressFollowsTheBytesOfASlowCopy)
{
    // At 750 × 1024 bytes a second, 3,000,000 bytes take about 3.9 s, long enough for several
    // progress lines within this one file.
    tree.writeFileOfSize("M8/Samples/long.wav", 3'000'000);
    transferLimit = "750"; // KB/s: about four seconds, a progress line each second
    QList<double> progress;
    QObject::connect(&model->run(), &BackupRun::cardProgressChanged, model.get(), [&] {
        if (model->run().cardProgress().contains(id))
            progress.append(model->run().cardProgress().value(id));
    });
    mountCard();
    scanAndSettle();
    model->run().requestBackup(card());
    model->run().startBackup(card());
    ASSERT_TRUE(waitUntil([&] { return model->run().hasRunningTask(id); }));
    ASSERT_TRUE(finishBackup());

    ASSERT_EQ(model->cardState(id).kind, CardState::Kind::success)
        << model->cardState(id).message.toStdString();
    // Equal neighbours are allowed, since a value may be published twice. Only a step back fails.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Values strictly between 0 and 0.9 belong to the time when the file is still being copied.
    // With about one line a second there should be at least three, while a bar that moved only at
    // the file's end would give none.
    const qsizetype moving =
        std::count_if(progress.begin(), progress.end(), [](double f) { return f > 0 && f < 0.9; });
    EXPECT_GE(moving, 3) << ::testing::PrintToString(
        std::vector<double>(progress.begin(), progress.end()));
}

// A slow card with a previous version: rsync's sender reads every card file for its checksum
// before it copies anything, and prints no progress meanwhile. The bar follows those reads too:
// from its first value to the end it rises at least once a second and never runs backwards.
TEST_F(BackupViewModelTest, ProgressMovesWhileRsyncReadsASlowCardForChecksums)
{
    // The reads of the card are slowed with strace, so without it there is nothing to measure.
    if (test::findProgram("strace").isEmpty())
        GTEST_SKIP() << "strace is not installed";
    const QString wav = tree.writeFile("M8/Samples/long.wav", QByteArray(4'000'000, 'a'));
    // The first backup runs at full speed and only provides the previous version. The slowdown is
    // set after it, for the run that is measured.
    mountCard();
    scanAndSettle();
    model->run().requestBackup(card());
    model->run().startBackup(card());
    ASSERT_TRUE(waitUntil([&] { return model->run().hasRunningTask(id); }));
    ASSERT_TRUE(finishBackup());
    ASSERT_EQ(versions().size(), 1);

    // The size stays at 4,000,000 bytes and only the content changes, so the difference cannot be
    // found by size. That leaves the modification time, set below, to make rsync look into the
    // file.
    tree.writeFile("M8/Samples/long.wav", QByteArray(4'000'000, 'b'));
    // An edit made later on the M8: rsync's quick check compares whole seconds.
    tree.setModified("M8/Samples/long.wav", QDateTime::currentDateTime().addSecs(2));
    slowCardFile = wav; // 16 reads: about 3 s for the checksum, 3 s for the copy
    using Moment = std::chrono::steady_clock::time_point;
    // Real time is recorded here, not the manual clock, because the test is about how long the bar
    // stands still for someone watching it.
    QList<std::pair<Moment, double>> published;
    QObject::connect(&model->run(), &BackupRun::cardProgressChanged, model.get(), [&] {
        if (model->run().cardProgress().contains(id))
            published.append(
                {std::chrono::steady_clock::now(), model->run().cardProgress().value(id)});
    });
    model->run().requestBackup(card());
    model->run().startBackup(card());
    ASSERT_TRUE(waitUntil([&] { return model->run().hasRunningTask(id); }));
    ASSERT_TRUE(finishBackup());

    ASSERT_EQ(model->cardState(id).kind, CardState::Kind::success)
        << model->cardState(id).message.toStdString();
    ASSERT_EQ(versions().size(), 2);
    // From the start of the copy: seconds and the value published then.
    const Moment start = slowCopyStartedAt;
    std::vector<double> values;
    std::string shown;
    // Counting begins at the start of the copy, so a long wait before the first value is measured
    // as standing still too.
    Moment last = start;
    std::chrono::steady_clock::duration longestStill{};
    for (const auto &[at, value] : published) {
        values.push_back(value);
        longestStill = std::max(longestStill, at - last);
        last = at;
        // Collects lines such as "1.234s 0.4123" for the failure message. The cuts shorten the
        // numbers and play no part in the checks.
        shown += std::to_string(std::chrono::duration<double>(at - start).count()).substr(0, 5) +
                 "s " + std::to_string(value).substr(0, 6) + "  ";
    }
    // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
    // published.
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << shown;
    EXPECT_LT(longestStill, 1s) << shown;
}

// Feeds output by hand, without a run. Lines are gathered and published together after 250 ms,
// progress lines move the bar instead of entering the log, and the bar falls only when a new pass
// begins.
TEST_F(BackupViewModelTest, OutputIsBatchedAndProgressNeverRunsBackwards)
{
    int logChanges = 0;
    QObject::connect(model.get(), &BackupViewModel::cardLogsChanged, model.get(),
                     [&] { ++logChanges; });
    model->run().handleBackupProgressEvent(BackupOperation::ProgressEvent::expectedFiles(120), id);
    EXPECT_FALSE(model->run().cardFilesRemaining().contains(id)); // no tracker: nothing to count

    model->run().handleBackupOutput("sending incremental file list", id);
    // The line offers two measures: 10% of the bytes, and 20 of 100 files checked. The bar follows
    // the bytes, which gives the 0.1 expected below.
    model->run().handleBackupOutput("     1,000  10%  1.00MB/s    0:00:01 (xfr#20, to-chk=80/100)",
                                    id);
    model->run().handleBackupOutput("    12  50% ", id); // a fragment: dropped
    model->run().handleBackupOutput("Songs/a.m8s", id);
    model->run().handleBackupOutput("x to-chk=3/9 x", id); // a fragment: dropped
    for (int i = 0; i < 1000; ++i)
        model->run().handleBackupOutput(QString("line %1").arg(i), id);
    // More than a thousand lines have come in and nothing is published yet. One signal per line
    // would make listeners redraw far too often.
    EXPECT_EQ(logChanges, 0);
    EXPECT_FALSE(model->run().cardProgress().contains(id));

    // The batch is due 250 ms after its first line. At 249 ms it is still held back, and the next
    // millisecond delivers it as one change.
    clock.advance(249ms);
    EXPECT_EQ(logChanges, 0);
    clock.advance(1ms);
    EXPECT_EQ(logChanges, 1);
    const QStringList log = model->cardLogs().value(id);
    // The 1002 entries are the opening line, the song's path and the thousand numbered lines. The
    // progress line and the two fragments are not among them.
    ASSERT_EQ(log.size(), 1002);
    EXPECT_EQ(log.first(), "sending incremental file list");
    EXPECT_EQ(log[1], "Songs/a.m8s");
    EXPECT_EQ(log.last(), "line 999");
    EXPECT_DOUBLE_EQ(model->run().cardProgress().value(id), 0.1);

    // This line reports 5% while the bar already shows 10%. The lower value is ignored, not
    // averaged in.
    model->run().handleBackupOutput("       500   5%  1.00MB/s    0:00:01 (xfr#21, to-chk=70/100)",
                                    id);
    clock.advance(250ms);
    EXPECT_DOUBLE_EQ(model->run().cardProgress().value(id), 0.1); // never backwards
    model->run().handleBackupOutput("   100,000 100%  1.00MB/s    0:00:01 (xfr#99, to-chk=0/100)",
                                    id);
    clock.advance(250ms);
    // A line with 100% is shown as 0.99. The last hundredth is kept for transferFinished, because
    // rsync's own count can reach the end before the transfer is declared over.
    EXPECT_DOUBLE_EQ(model->run().cardProgress().value(id), 0.99);

    // The same event had no effect at the top of the test. By now a progress line has set up the
    // count, and its xfr#99 says how many files are done.
    model->run().handleBackupProgressEvent(BackupOperation::ProgressEvent::expectedFiles(120), id);
    EXPECT_EQ(model->run().cardFilesRemaining().value(id), 21); // 120 - 99
    model->run().handleBackupProgressEvent(BackupOperation::ProgressEvent::transferFinished(), id);
    EXPECT_DOUBLE_EQ(model->run().cardProgress().value(id), 1.0);
    // After transferFinished the rule against falling values begins anew, so 10% replaces 1.0
    // instead of being dropped.
    model->run().handleBackupOutput("     1,000  10%  1.00MB/s    0:00:01 (xfr#2, to-chk=5/10)",
                                    id);
    clock.advance(250ms);
    EXPECT_DOUBLE_EQ(model->run().cardProgress().value(id), 0.1); // a new pass starts over
}

// Checks the texts as plain functions of their input, with no card or model involved. The cases
// sit at the borders: unknown, zero, one, a thousand and above, and the full hour.
TEST(BackupViewModelTexts, StatusTexts)
{
    using F = BackupFreshness;
    // No freshness at all means that the comparison has not finished, which is different from a
    // card known to have no backup.
    EXPECT_EQ(BackupCardContent::connectionStatusText(std::nullopt),
              std::pair(QString("CONNECTED • CHECKING…"), M8Tone::neutral));
    EXPECT_EQ(BackupCardContent::connectionStatusText(F::noBackup()),
              std::pair(QString("CONNECTED • NO BACKUP YET"), M8Tone::warn));
    EXPECT_EQ(BackupCardContent::connectionStatusText(F::changes(1, 0, 0)),
              std::pair(QString("CONNECTED • 1 CHANGE FOUND"), M8Tone::warn));
    // Added, modified and deleted are summed: 1000 + 200 + 34 = 1234. This text shows the sum
    // without a separator, while freshnessText below writes 1,234.
    EXPECT_EQ(BackupCardContent::connectionStatusText(F::changes(1000, 200, 34)),
              std::pair(QString("CONNECTED • 1234 CHANGES FOUND"), M8Tone::warn));
    // A change count of zero reads the same as up to date, so a caller need not convert it first.
    EXPECT_EQ(BackupCardContent::connectionStatusText(F::changes(0, 0, 0)),
              std::pair(QString("CONNECTED • READY"), M8Tone::ok));
    EXPECT_EQ(BackupCardContent::freshnessText(F::changes(1000, 200, 34)), "1,234 CHANGES");
    EXPECT_EQ(BackupCardContent::freshnessText(F::changes(0, 1, 0)), "1 CHANGE");
    EXPECT_EQ(BackupCardContent::freshnessText(F::upToDate()), "UP TO DATE");
    // A default-constructed freshness is the unknown state and reads like a missing one.
    EXPECT_EQ(BackupCardContent::freshnessText(F{}), "CHECKING…");
    EXPECT_EQ(BackupViewModel::rotationText(true, 5), "Old backups will be rotated (keep 5).");
    EXPECT_EQ(BackupViewModel::rotationText(false, 5), "Rotation is off. All backups are kept.");

    // One summary has content and the other is known to be empty. An empty summary gives "No M8
    // files", whereas a missing one gives "Scanning…".
    const M8ContentScanner::ContentSummary songs{{{"Songs", 3}}, std::nullopt};
    const M8ContentScanner::ContentSummary none{{}, std::nullopt};
    EXPECT_EQ(BackupCardContent::contentSummaryText(songs, std::nullopt, false), "3 Songs");
    EXPECT_EQ(BackupCardContent::contentSummaryText(songs, std::nullopt, true),
              "3 Songs · UPDATING…");
    EXPECT_EQ(BackupCardContent::contentSummaryText(none, std::nullopt, false), "No M8 files");
    EXPECT_EQ(BackupCardContent::contentSummaryText(std::nullopt, std::nullopt, false),
              "Scanning…");
    // The second argument is used when there is no finished summary yet. Its count is shown with
    // an ellipsis, because the scan may still find more.
    EXPECT_EQ(BackupCardContent::contentSummaryText(std::nullopt, songs, true), "3 Songs…");

    // Hours appear from 3600 s on, and the minutes are then padded to two digits: 3725 = 3600 + 2
    // × 60 + 5 gives 1:02:05. Below an hour the minutes are not padded.
    for (const auto &[seconds, text] :
         {std::pair<qint64, const char *>{59, "0:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}})
        EXPECT_EQ(BackupRun::elapsedText(seconds), text);

    // Changes are grouped by the first part of their path, so Songs/live/a.m8s counts for Songs. A
    // file without a folder, such as top.txt, goes to "Root".
    const BackupCardContent::DiffSummary summary =
        BackupCardContent::makeDiffSummary({{"top.txt", FileDiff::Kind::added},
                                            {"Songs/live/a.m8s", FileDiff::Kind::modified},
                                            {"Instruments/b.m8i", FileDiff::Kind::deleted},
                                            {"Songs/b.m8s", FileDiff::Kind::added}});
    // The numbers are added, modified and deleted, in that order. The folders come out sorted by
    // name, with "Root" in its alphabetical place and not at the front.
    EXPECT_EQ(summary.folders,
              (QList<BackupCardContent::DiffSummary::FolderDiff>{
                  {"Instruments", 0, 0, 1}, {"Root", 1, 0, 0}, {"Songs", 1, 1, 0}}));
}

} // namespace
} // namespace quillo
