/*
 * Takes a folder that stands in for a card through real backup and restore flows and saves the
 * window, or a sheet over it, at each state on the way. The work runs in the background, so a test
 * acts, waits for a condition on the models or widgets, and then takes its picture. Screens and
 * rows are rebuilt as data arrives, so helpers look the current ones up anew at each use. The
 * states build on one another: later pictures need the versions, settings and choices left by
 * earlier steps. The restore fixture adds its backups on disk before the window opens.
 */
#include "app/BugReportController.h"
#include "app/BugReportSheet.h"
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "app/OpenSourceNoticesSheet.h"
#include "app/SettingsWindow.h"
#include "app/settings/SettingsView.h"
#include "app/settings/ShortcutsSettingsView.h"
#include "backup/BackupRepository.h"
#include "backup/TransferError.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupView.h"
#include "backup/ui/ChangesWindow.h"
#include "backup/ui/NextBackupBox.h"
#include "browse/ui/BackupBrowserView.h"
#include "cards/AccessProblem.h"
#include "cardui/BackupTimelineView.h"
#include "cardui/ComparisonView.h"
#include "cardui/MoveVersionToTrashSheet.h"
#include "core/RsyncLocations.h"
#include "design/ReduceMotion.h"
#include "design/ScrollBarTheme.h"
#include "design/Theme.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8SelectCard.h"
#include "design/windows/MainWindowPresenter.h"
#include "edits/apply/EditQueueViewModel.h"
#include "edits/ui/PendingEditsSheet.h"
#include "restore/ui/NoteEditorPopover.h"
#include "restore/ui/RestoreView.h"
#include "restore/ui/StepFolders.h"
#include "restore/ui/StepSet.h"
#include "restore/ui/StepTarget.h"
#include "restore/ui/StepVersion.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include "ShellServices.h"
#include "Shots.h"
#include <gtest/gtest.h>

#include <memory>

// Drives the real main window over the shell's services and a folder card into each state of
// the BACKUP and RESTORE tabs and saves a picture of each. Run under xvfb-run with
// QT_QPA_PLATFORM=xcb; the pictures go to $QUILLO_SHOTS_DIR (else shots/ beside the program).
namespace quillo {
namespace {

using Kind = RestoreViewModel::Step::Kind;
using test::shotsFolder;
using test::waitUntil;

// Goes round five times because handling one event can post another. Unlike save, it does not wait
// for the looks to come to rest.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A failed ASSERT in a helper leaves just the helper. After a null widget the test goes on to its
// next line with one picture fewer.
void save(QWidget *widget, const QString &name)
{
    ASSERT_NE(widget, nullptr) << name.toStdString();
    test::settleForShot(*widget);
    EXPECT_TRUE(widget->grab().save(shotsFolder() + "/" + name + ".png")) << name.toStdString();
}

// Sends a real mouse press and release to the middle of the widget, so a disabled button does not
// react, as it would not for a user.
void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Also puts the text back to the middle size, and to the mono type unless another is asked for.
void useScheme(M8Theme::ColorScheme scheme, M8Theme::TypeMode mode = M8Theme::TypeMode::mono)
{
    Theme::current().install(scheme, M8Theme::Accent::cyan, mode, M8Theme::TypeScale::md);
}

QString suffix(M8Theme::ColorScheme scheme)
{
    return scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light";
}

// Owns the services and the one main window that the tests below drive, and sets up and takes down
// the state that outlives a test: motion, scroll bars and the presenter's main window.
class TabScreenshots : public ::testing::Test
{
protected:
    TabScreenshots()
    {
        // Comes before the window is built, so that its widgets do not start out with motion.
        overrideReduceMotion(true);
        installScrollBarTheme(*qApp);
        shell.settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
        // Before any countdown: a settings change stops countdowns once it has landed.
        shell.settings.setAutoBackupDelaySeconds(10);
        shell.backup->backupLocationAvailable = [](const QString &) { return true; };
        MainWindowPresenter::setMainWindow(nullptr);
    }
    // Also runs after a failed assertion, so it must cope with a test that stopped halfway. The
    // changes window belongs to a shared controller and not to this fixture, so it is closed by
    // hand. The main window goes before the presenter is told there is none.
    ~TabScreenshots() override
    {
        if (QWidget *changes = ChangesWindowController::shared().window())
            changes->close();
        window.reset();
        MainWindowPresenter::setMainWindow(nullptr);
        overrideReduceMotion(std::nullopt);
    }

    // The tab is chosen before the window is built, so the window starts out on it. A test that
    // opens several windows resets the old one first.
    void openWindow(MainTab tab)
    {
        shell.settings.setMainTab(tab);
        window = std::make_unique<MainWindow>(*shell.services);
        window->resize(1200, 860);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test::kEventWaitMs));
    }

    // Null while another tab is showing, so callers wait for it or test it before they use it.
    BackupCardPanel *panel() const
    {
        auto *view = qobject_cast<BackupView *>(window->contentView()->currentScreen());
        return view ? view->cardPanel() : nullptr;
    }
    // The restore screen, or null while another tab is showing.
    RestoreView *tab() const
    {
        return qobject_cast<RestoreView *>(window->contentView()->currentScreen());
    }

    CardState::Kind state(const SDCard &card) const
    {
        return shell.backup->cardState(card.diskUtilUUID).kind;
    }

    // An rsync that answers for its version and otherwise writes a few progress lines and
    // waits until it is stopped.
    QString slowRsync()
    {
        // The version question goes to the real rsync, so a check of the program still succeeds.
        // Other calls print two files and one progress line, in which 4 of 6 entries are still to
        // check, and then sleep in steps of 0.05 seconds, so a child left over when the script is
        // stopped ends almost at once.
        const QString path = shell.tree.writeFile(
            "slow-rsync.sh",
            "#!/bin/sh\ncase \"$*\" in *--version*) exec /usr/bin/rsync \"$@\";; esac\n"
            "echo 'Songs/a.m8s'\necho '          6 100%    0.00kB/s    0:00:00 (xfr#1, "
            "to-chk=4/6)'\necho 'Samples/kick.wav'\n"
            "while :; do sleep 0.05; done\n");
        // The path is run as a program, so the owner needs the right to execute it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Fills the card's folder before it is mounted, so the first look at the card already finds
    // songs, samples in two levels and an instrument.
    void writeCardFiles(const QString &name)
    {
        shell.tree.writeFile(name + "/Songs/a.m8s", "song a");
        shell.tree.writeFile(name + "/Songs/bassline.m8s", "song b");
        shell.tree.writeFile(name + "/Samples/kick.wav", "kick");
        shell.tree.writeFile(name + "/Samples/drums/snare.wav", "snare");
        shell.tree.writeFile(name + "/Instruments/lead.m8i", "lead");
    }

    // `name` again with the window at its smallest, at the middle and at the largest text size;
    // then the window goes back to its size and the text to the middle size.
    void saveSmallest(const QString &name)
    {
        // The smallest size is taken once, at the middle text size. The window is not resized
        // again for the largest text, so that picture shows how the layout copes with it.
        const QSize size = window->size();
        window->resize(window->minimumSizeHint());
        settle();
        save(window.get(), name + "-min");
        useScale(M8Theme::TypeScale::xl);
        save(window.get(), name + "-min-xl");
        useScale(M8Theme::TypeScale::md);
        window->resize(size);
        settle();
    }

    // Changes the size alone: scheme and type mode are taken from the theme in force, so a caller
    // in light or sans stays there.
    static void useScale(M8Theme::TypeScale scale)
    {
        const M8Theme::Environment &now = Theme::current().environment();
        Theme::current().install(now.m8ColorScheme, M8Theme::Accent::cyan, now.m8Typography.mode,
                                 scale);
        settle();
    }

    // Declared before the window, and so destroyed after it, because the window works on these
    // services.
    test::ShellServices shell;
    std::unique_ptr<MainWindow> window;
};

// Takes one card for each scheme from not being there to having two versions. The order matters:
// the first backup must succeed before a change can be shown against it, and the timeline at the
// end counts the two backups that completed.
TEST_F(TabScreenshots, BackupTab)
{
    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        useScheme(scheme);
        const QString s = suffix(scheme);
        // Takes away the dark pass's card, so the light pass can start with no card again.
        shell.volumes.unmountAll();
        // A fresh base folder makes the first backup of this pass a first one too.
        shell.settings.setBackupBaseDirPath(shell.tree.mkdir("Backups" + s));
        openWindow(MainTab::backup);
        ASSERT_TRUE(waitUntil([&] { return !shell.cards->isScanning(); }));
        save(window.get(), "backup-no-card" + s);

        // Turns -dark into M8DARK by dropping the dash and raising the case.
        const QString name = "M8" + s.mid(1).toUpper();
        writeCardFiles(name);
        // The last digit of the identifier comes from the scheme, so the two cards do not share
        // state that is kept by identifier.
        const SDCard card = shell.mountCard(name, "CAFE-0000000" + QString::number(int(scheme)));
        ASSERT_TRUE(waitUntil([&] { return panel() && panel()->cardID() == card.diskUtilUUID; }));
        save(window.get(), "backup-card-found" + s);
        // These names carry no scheme, so taking them in light as well would overwrite the dark
        // pictures.
        if (scheme == M8Theme::ColorScheme::dark)
            saveSmallest("backup-card-found");

        // Marks the card as new by hand for one picture and takes the mark off again, so the
        // banner stays out of the ones that follow.
        shell.backup->insertNewCardID(card.diskUtilUUID);
        save(window.get(), "backup-new-card-banner" + s);
        shell.backup->removeNewCardID(card.diskUtilUUID);

        // The first backup, through the real rsync.
        shell.backup->run().requestBackup(card);
        // A request is ready only once the card has a selection, so the picture and the start both
        // wait for that.
        ASSERT_TRUE(waitUntil(
            [&] { return shell.backup->selection().hasBackupSelection(card.diskUtilUUID); }));
        save(window.get(), "backup-confirming-first" + s);
        shell.backup->run().startBackup(card);
        ASSERT_TRUE(waitUntil([&] { return state(card) == CardState::Kind::success; }));
        // The size of the new version is measured apart from the backup and can arrive after
        // success, so the picture waits for it too.
        ASSERT_TRUE(waitUntil([&] { return panel()->versionSizes().size() == 1; }));
        save(window.get(), "backup-success" + s);
        if (scheme == M8Theme::ColorScheme::dark)
            saveSmallest("backup-success");
        // Clears the result, so the next request starts from an idle card.
        shell.backup->run().dismissOutcome(card.diskUtilUUID);

        // A change since then: the confirmation with its summary and selection.
        shell.tree.writeFile(name + "/Songs/new.m8s", "new song");
        shell.backup->run().requestBackup(card);
        ASSERT_TRUE(waitUntil(
            [&] { return shell.backup->selection().hasBackupSelection(card.diskUtilUUID); }));
        // The selection can be there while the differences are still being worked out, and the
        // summary needs both.
        ASSERT_TRUE(waitUntil([&] {
            return !shell.backup->content().cardDiffLoading().contains(card.diskUtilUUID);
        }));
        save(window.get(), "backup-confirming" + s);
        if (scheme == M8Theme::ColorScheme::dark)
            saveSmallest("backup-confirming");
        shell.backup->selection().selectNoSongs(card.diskUtilUUID);
        // Toggling would switch on a folder that is off, so folders not selected are passed over.
        // The loop runs over a copy of the list, so the toggles do not disturb it.
        for (const FolderSelection &folder :
             shell.backup->selection().cardFolders().value(card.diskUtilUUID))
            if (folder.selected)
                shell.backup->selection().toggleFolder(card.diskUtilUUID, folder.id);
        save(window.get(), "backup-confirming-nothing-selected" + s);
        shell.backup->run().cancelBackupRequest(card);

        // Lets events still waiting run first, since a settings change among them would stop the
        // countdown about to start.
        settle();
        shell.backup->run().startAutoBackupCountdown(card);
        ASSERT_TRUE(waitUntil([&] { return state(card) == CardState::Kind::autoBackupCountdown; }));
        save(window.get(), "backup-countdown" + s);
        shell.backup->run().cancelAutoBackup(card);

        shell.settings.setRsyncPath(slowRsync());
        shell.backup->run().requestBackup(card);
        ASSERT_TRUE(waitUntil(
            [&] { return shell.backup->selection().hasBackupSelection(card.diskUtilUUID); }));
        shell.backup->run().startBackup(card);
        ASSERT_TRUE(waitUntil([&] { return state(card) == CardState::Kind::running; }));
        // The running state can come before the first output, and the picture should have log
        // lines in it.
        ASSERT_TRUE(waitUntil(
            [&] { return !shell.backup->cardLogs().value(card.diskUtilUUID).isEmpty(); }));
        save(window.get(), "backup-running" + s);
        shell.backup->run().cancelBackup(card.diskUtilUUID);
        // Cancelling takes effect later. The real rsync is put back only after the task has gone.
        ASSERT_TRUE(
            waitUntil([&] { return !shell.backup->run().hasRunningTask(card.diskUtilUUID); }));
        shell.backup->run().dismissOutcome(card.diskUtilUUID);
        shell.settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));

        // Kept because the path is about to be replaced by one that does not exist, and the steps
        // after the failure need the real one again.
        const QString base = shell.settings.backupBaseURL();
        shell.backup->backupLocationAvailable = [](const QString &) { return false; };
        shell.settings.setBackupBaseDirPath("/nonexistent-drive/Backups");
        shell.backup->run().requestBackup(card);
        ASSERT_TRUE(waitUntil(
            [&] { return shell.backup->selection().hasBackupSelection(card.diskUtilUUID); }));
        shell.backup->run().startBackup(card);
        ASSERT_TRUE(waitUntil([&] { return state(card) == CardState::Kind::failed; }));
        save(window.get(), "backup-failure" + s);
        if (scheme == M8Theme::ColorScheme::dark)
            saveSmallest("backup-failure");
        shell.backup->run().dismissOutcome(card.diskUtilUUID);
        // The location counts as reachable again before the path goes back, so whatever reacts to
        // the new path finds it available.
        shell.backup->backupLocationAvailable = [](const QString &) { return true; };
        shell.settings.setBackupBaseDirPath(base);

        // The next wait uses the panel without testing it, so the panel must be there first.
        ASSERT_TRUE(waitUntil([&] { return panel() != nullptr; }));
        // The song added earlier has not been backed up yet, as the runs since then were cancelled
        // or failed, so there are changes to offer.
        ASSERT_TRUE(
            waitUntil([&] { return panel()->nextBackupBox()->showChangesButton() != nullptr; }));
        save(window.get(), "backup-idle-after" + s);
        click(panel()->nextBackupBox()->showChangesButton());
        QWidget *changes = ChangesWindowController::shared().window();
        ASSERT_NE(changes, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(changes, test::kEventWaitMs));
        // The detail view is looked up inside the wait, because it may not exist when the window
        // first shows.
        ASSERT_TRUE(waitUntil([&] {
            const auto *detail = changes->findChild<ChangesDetailView *>();
            return detail && detail->mainArea() != ChangesDetailView::MainArea::comparing;
        }));
        save(changes, "backup-changes-window" + s);
        changes->close();

        // A second version, then the timeline and the trash sheet on the RESTORE tab.
        shell.backup->run().requestBackup(card);
        ASSERT_TRUE(waitUntil(
            [&] { return shell.backup->selection().hasBackupSelection(card.diskUtilUUID); }));
        shell.backup->run().startBackup(card);
        ASSERT_TRUE(waitUntil([&] { return state(card) == CardState::Kind::success; }));
        shell.backup->run().dismissOutcome(card.diskUtilUUID);
        shell.settings.setMainTab(MainTab::restore);
        ASSERT_TRUE(waitUntil([&] { return tab() != nullptr; }));
        // Puts the restore steps back to their start, whatever an earlier pass left chosen.
        shell.restore->reset();
        ASSERT_TRUE(waitUntil([&] {
            return tab()->stepTarget() && !tab()->stepTarget()->cards().isEmpty() &&
                   !shell.restore->isLoadingTargets();
        }));
        click(tab()->stepTarget()->cards().first());
        // Choosing a card may already move on to the next step. Next is pressed only if it has
        // not, or a step would be skipped.
        if (shell.restore->step().kind == Kind::selectTarget)
            click(tab()->nextButton());
        ASSERT_TRUE(waitUntil([&] {
            return tab()->stepSet() && !tab()->stepSet()->rows().isEmpty() &&
                   !shell.restore->isLoadingSets();
        }));
        click(tab()->stepSet()->rows().first().card);
        if (shell.restore->step().kind == Kind::selectSet)
            click(tab()->nextButton());
        // Two rows stand for the two backups that succeeded in this pass. The cancelled and the
        // failed one add none.
        ASSERT_TRUE(waitUntil([&] {
            return tab()->stepVersion() && tab()->stepVersion()->timeline() &&
                   tab()->stepVersion()->timeline()->rows().size() == 2;
        }));
        ASSERT_TRUE(waitUntil([&] { return !shell.restore->isLoadingVersionSizes(); }));
        save(window.get(), "backup-timeline" + s);
        // Taken after the sizes are in, because their arrival rebuilds the rows and would leave an
        // earlier pointer dangling. The last row is the older version.
        BackupTimelineRow *older = tab()->stepVersion()->timeline()->rows().last();
        click(older->trashButton());
        ASSERT_TRUE(waitUntil([&] { return tab()->stepVersion()->trashSheet() != nullptr; }));
        auto *sheet = tab()->stepVersion()->trashSheet();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet, test::kEventWaitMs));
        // The sheet works out how much space would be freed after it opens, and the picture should
        // show the figure.
        ASSERT_TRUE(waitUntil([&] { return sheet->freedSize().has_value(); })) << "measured";
        save(sheet, "backup-trash-sheet" + s);
        save(window.get(), "backup-trash-sheet-window" + s);
        sheet->close();
        // The window goes before the next pass changes theme and base folder, and the presenter
        // must not keep a pointer to it.
        window.reset();
        MainWindowPresenter::setMainWindow(nullptr);
    }
}

// The settings window at its size with a shortcuts group open and About, the open-source notices
// and the problem report at theirs, at the middle and the largest text size.
TEST_F(TabScreenshots, SettingsAndSheetsAtTheirSmallest)
{
    useScheme(M8Theme::ColorScheme::dark);
    // The settings window takes its menu bar from the main window, so one has to be open.
    openWindow(MainTab::backup);
    for (const auto scale : {M8Theme::TypeScale::md, M8Theme::TypeScale::xl}) {
        useScale(scale);
        const QString s = "-" + rawValue(scale);
        // Built inside the loop, after the text size is set, so its first layout is already made
        // at that size.
        SettingsWindow settingsWindow(*shell.services, window->menuBar());
        settingsWindow.resize(SettingsView::kMinimumSize);
        settingsWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&settingsWindow, test::kEventWaitMs));
        auto *view = settingsWindow.findChild<SettingsView *>();
        ASSERT_NE(view, nullptr);
        view->selectSection(SettingsSectionTag::shortcuts);
        ASSERT_NE(view->shortcuts(), nullptr);
        for (const QString &group : view->shortcuts()->groupTitles())
            view->shortcuts()->setExpanded(group, true);
        save(&settingsWindow, "settings-shortcuts-open" + s);

        view->selectSection(SettingsSectionTag::about);
        save(&settingsWindow, "settings-about" + s);
        // The button is found by its title. If the wording changes, nothing is clicked and the
        // wait below fails.
        for (M8GhostButton *button : view->sectionContent()->findChildren<M8GhostButton *>())
            if (button->title() == "Licenses & Source")
                click(button);
        ASSERT_TRUE(waitUntil([&] { return view->licensesSheet() != nullptr; }));
        OpenSourceNoticesSheet *notices = view->licensesSheet();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(notices, test::kEventWaitMs));
        notices->resize(notices->minimumSize());
        save(notices, "licenses" + s);
        ASSERT_FALSE(notices->cards().isEmpty());
        // The last card by itself shows the end of a list that is longer than the sheet.
        save(notices->cards().last(), "licenses-last-row" + s);
        notices->close();
        settle();

        BugReportSheet report(BugReportRequest{}, *shell.cards, shell.settings, window.get());
        report.resize(report.minimumSize());
        report.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&report, test::kEventWaitMs));
        // Taken before the wait for the snapshot, while the report is still being put together.
        save(&report, "problem-report-collecting" + s);
        ASSERT_TRUE(waitUntil([&] { return report.snapshot().has_value(); }));
        save(&report, "problem-report" + s);
        // Empties the addresses to show how the sheet looks when a report has nowhere to go.
        report.setAddresses({}, {});
        save(&report, "problem-report-no-addresses" + s);
        report.close();
    }
    // The theme is shared by the whole program, so the largest text would otherwise carry over
    // into the next test.
    useScale(M8Theme::TypeScale::md);
}

// Adds to the tab fixture a backup set of two versions, one pending edit and a card file newer
// than its backup. All of it is on disk before a test opens the window.
class RestoreScreenshots : public TabScreenshots
{
protected:
    RestoreScreenshots()
    {
        // The files below are written under Backups in the tree while the link is made under this
        // base, so the two must be the same folder.
        const QString base = shell.settings.backupBaseURL();
        const QString set = "M8_12345678";
        // The two versions hold the same files and differ only in the bytes of a.m8s, which
        // contains its version's folder name. That gives the comparison a changed song to find.
        for (const char *version : {"backup-2024-03-01-090000", "backup-2024-03-02-101500"}) {
            const QString root = "Backups/" + set + "/" + version;
            shell.tree.writeFile(root + "/Songs/a.m8s", QByteArray("song of ") + version);
            shell.tree.writeFile(root + "/Songs/bassline.m8s", "bass");
            shell.tree.writeFile(root + "/Songs/chords.m8s", "chords");
            shell.tree.writeFile(root + "/Songs/drums.m8s", "drums");
            shell.tree.writeFile(root + "/Samples/kick.wav", "kick");
            shell.tree.writeFile(root + "/Samples/drums/snare.wav", "snare");
            shell.tree.writeFile(root + "/Samples/drums/hat.wav", "hat");
            shell.tree.writeFile(root + "/Instruments/lead.m8i", "lead");
            shell.tree.writeFile(root + "/System/STARTUP.m8s", QByteArray("M8VERSION", 10));
        }
        // Makes the set's link point at the second version, the newer of the two.
        BackupRepository::replaceSymlinkAtomically(base + "/" + set,
                                                   base + "/" + set + "/backup-2024-03-02-101500");
        // One pending edit of the newest version, for the pending-edits sheet.
        shell.tree.writeFile("Backups/.edits/" + set + "/staged/kick-short.wav", "staged");
        // The staged file name must match the file written just above, and the source must exist
        // in the version named here. The trim keeps the first 0.5 of 1 second.
        const QJsonObject edit{
            {"id", "11111111-1111-1111-1111-111111111111"},
            {"kind", "sampleTrim"},
            {"mode", "saveAsNew"},
            {"createdAt", "2024-03-02T11:00:00Z"},
            {"sourceVersionFolder", "backup-2024-03-02-101500"},
            {"sourceRelativePath", "/Samples/kick.wav"},
            {"targetRelativePath", "/Samples/kick-short.wav"},
            {"stagedFileName", "kick-short.wav"},
            {"affectedSongs", QJsonArray{}},
            {"parameters",
             QJsonObject{{"sampleTrim",
                          QJsonObject{{"start", 0}, {"end", 0.5}, {"originalDuration", 1}}}}}};
        // The root name repeats the set's folder, under which the manifest itself is stored.
        shell.tree.writeFile("Backups/.edits/" + set + "/manifest.json",
                             QJsonDocument(QJsonObject{{"schemaVersion", 2},
                                                       {"backupRootName", set},
                                                       {"edits", QJsonArray{edit}}})
                                 .toJson());
        // This folder is mounted later as the card. Its kick.wav is dated a day ahead, so it is
        // newer than the backed-up copy and a restore has a file to keep. Setting a file's time
        // needs the file to be open.
        QFile newer(shell.tree.writeFile("M8/Samples/kick.wav", "kick edited on the card"));
        newer.open(QIODevice::ReadWrite);
        newer.setFileTime(QDateTime::currentDateTimeUtc().addDays(1),
                          QFileDevice::FileModificationTime);
    }

    // Moves on from a step whether or not the choice made there has already done so. It waits
    // until the step has changed or Next can be pressed, presses Next only in the second case, and
    // then waits for the change. A failure ends just this helper, so callers check the step they
    // need.
    void leave(Kind from)
    {
        ASSERT_TRUE(waitUntil([&] {
            return shell.restore->step().kind != from || tab()->canGoNext();
        })) << int(from);
        if (shell.restore->step().kind == from)
            click(tab()->nextButton());
        ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind != from; })) << int(from);
    }
};

TEST_F(RestoreScreenshots, RestoreTab)
{
    const auto scheme = M8Theme::ColorScheme::dark;
    useScheme(scheme);
    openWindow(MainTab::restore);
    ASSERT_NE(tab(), nullptr);
    // No card is mounted yet, so the finished list of targets is an empty one.
    ASSERT_TRUE(
        waitUntil([&] { return tab()->stepTarget() && !shell.restore->isLoadingTargets(); }));
    save(window.get(), "restore-targets-empty");

    const SDCard card = shell.mountCard("M8", "ABCD-12345678");
    // Asks for the targets again, so that the card just mounted is in the list.
    shell.restore->loadTargets();
    ASSERT_TRUE(waitUntil([&] {
        return tab()->stepTarget() && !tab()->stepTarget()->cards().isEmpty() &&
               !shell.restore->isLoadingTargets();
    }));
    save(window.get(), "restore-targets");
    click(tab()->stepTarget()->cards().first());
    ASSERT_TRUE(waitUntil([&] { return shell.restore->selection().selectedTarget().has_value(); }));
    save(window.get(), "restore-targets-chosen");
    leave(Kind::selectTarget);

    ASSERT_TRUE(waitUntil([&] {
        return tab()->stepSet() && !tab()->stepSet()->rows().isEmpty() &&
               !shell.restore->isLoadingSets();
    }));
    save(window.get(), "restore-sets");
    click(tab()->stepSet()->rows().first().card);
    leave(Kind::selectSet);

    // The timeline rebuilds its rows as sizes arrive: look the row up after that.
    const auto newestRow = [&]() -> BackupTimelineRow * {
        // Gives null while the step, its timeline or the row is missing, so it can be called
        // inside a wait.
        if (StepVersion *step = tab()->stepVersion(); step && step->timeline())
            for (BackupTimelineRow *row : step->timeline()->rows())
                if (row->version().folderName == "backup-2024-03-02-101500")
                    return row;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return newestRow() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !shell.restore->isLoadingVersionSizes(); }));
    settle();
    save(window.get(), "restore-timeline");

    // The note popover, over the tab.
    settle();
    ASSERT_NE(newestRow(), nullptr);
    ASSERT_NE(newestRow()->noteButton(), nullptr);
    click(newestRow()->noteButton());
    ASSERT_TRUE(waitUntil([&] { return tab()->notePopover() != nullptr; }));
    save(tab()->notePopover(), "restore-note-popover");
    save(window.get(), "restore-note-popover-window");
    // The popover lies over the tab, so it is closed and its events are run before the next button
    // is clicked.
    tab()->notePopover()->close();
    settle();

    // The sheets the version step opens: browser, comparison and pending edits.
    ASSERT_NE(newestRow()->browseButton(), nullptr);
    click(newestRow()->browseButton());
    ASSERT_TRUE(waitUntil([&] { return tab()->browser() != nullptr; }));
    // A sheet may delete itself once closed. The guarded pointer turns null when that happens,
    // which the wait after closing tests before it asks whether the sheet is visible.
    QPointer<BackupBrowserView> browser = tab()->browser();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(browser, test::kEventWaitMs));
    ASSERT_TRUE(
        waitUntil([&] { return browser->contentPhase() == BackupBrowserView::Phase::loaded; }));
    save(browser, "restore-browser-sheet");
    browser->closeSheet();
    ASSERT_TRUE(waitUntil([&] { return browser.isNull() || !browser->isVisible(); }));

    click(tab()->stepVersion()->compareButton());
    ASSERT_TRUE(waitUntil([&] { return tab()->stepVersion()->comparison() != nullptr; }));
    QPointer<ComparisonView> comparison = tab()->stepVersion()->comparison();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(comparison, test::kEventWaitMs));
    save(comparison, "restore-comparison-sheet");
    // The first picture shows the sheet before anything is compared. The second needs this click
    // and the wait for results.
    click(comparison->compareButton());
    ASSERT_TRUE(
        waitUntil([&] { return comparison->stateCase() == ComparisonView::StateCase::results; }));
    save(comparison, "restore-comparison-sheet-results");
    comparison->close();
    settle();

    // The row offers this button because of the pending edit in the manifest. Row and button are
    // looked up together, as either may still be missing.
    ASSERT_TRUE(waitUntil([&] {
        return newestRow() && newestRow()->applyButton() && newestRow()->applyButton()->isVisible();
    }));
    click(newestRow()->applyButton());
    ASSERT_TRUE(waitUntil([&] { return tab()->stepVersion()->pendingSheet() != nullptr; }));
    QPointer<PendingEditsSheet> pending = tab()->stepVersion()->pendingSheet();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pending, test::kEventWaitMs));
    ASSERT_TRUE(waitUntil([&] { return !pending->model().isLoading(); }));
    save(pending, "restore-pending-sheet");
    pending->close();
    settle();

    // Choosing the version moves on to the folder step.
    ASSERT_TRUE(waitUntil([&] { return newestRow() != nullptr; }));
    // The click goes to the text and not to the middle of the row, where one of the row's own
    // buttons could take it.
    click(newestRow()->textBlock());
    ASSERT_TRUE(
        waitUntil([&] { return shell.restore->selection().selectedVersion().has_value(); }));

    leave(Kind::selectVersion);
    // The helper's own assertions do not end this test, so the step is checked here before its
    // widgets are used.
    ASSERT_EQ(shell.restore->step().kind, Kind::selectFolders);
    auto *folders = tab()->findChild<StepFolders *>();
    ASSERT_NE(folders, nullptr);
    save(window.get(), "restore-folders-full");
    // The folders are read only after this mode is chosen, so the list is waited for before
    // anything in it is toggled.
    shell.restore->selection().setRestoreMode(RestoreViewModel::RestoreMode::folders);
    ASSERT_TRUE(
        waitUntil([&] { return !shell.restore->selection().availableFolders().isEmpty(); }));
    // Samples and Songs switched off, their lists opened.
    for (const FolderSelection &folder : shell.restore->selection().availableFolders())
        if (folder.name == "Samples" || folder.name == "Songs")
            shell.restore->selection().toggleFolder(folder.id);
    settle();
    // Looked up again, since the changes above may have replaced the step's widget.
    folders = tab()->findChild<StepFolders *>();
    folders->setFoldersExpanded(true);
    settle();
    for (const char *key : {"Samples", "Songs"})
        if (QAbstractButton *chevron = folders->expandButton(key))
            click(chevron);
    // The children of a folder are loaded when it is opened. The button for Samples/drums cannot
    // exist before those of Samples are there.
    ASSERT_TRUE(
        waitUntil([&] { return shell.restore->selection().folderChildren().contains("Samples"); }));
    settle();
    // Folders inside others are keyed by their path from the top.
    if (QAbstractButton *chevron = tab()->findChild<StepFolders *>()->expandButton("Samples/drums"))
        click(chevron);
    ASSERT_TRUE(waitUntil(
        [&] { return shell.restore->selection().folderChildren().contains("Samples/drums"); }));
    save(window.get(), "restore-folders-folders-open");
    saveSmallest("restore-folders-folders-open");
    shell.restore->selection().setSongsRestoreMode(RestoreViewModel::SongsRestoreMode::individual);
    ASSERT_TRUE(waitUntil([&] { return !shell.restore->selection().availableSongs().isEmpty(); }));
    // One song is toggled so that the list shows rows in both states.
    if (!shell.restore->selection().availableSongs().isEmpty())
        shell.restore->selection().toggleSong(
            shell.restore->selection().availableSongs().first().id);
    save(window.get(), "restore-folders-songs-open");

    leave(Kind::selectFolders);
    ASSERT_EQ(shell.restore->step().kind, Kind::confirm);
    save(window.get(), "restore-review");
    saveSmallest("restore-review");
    useScheme(scheme, M8Theme::TypeMode::sans);
    save(window.get(), "restore-review-sans");
    useScheme(M8Theme::ColorScheme::light, M8Theme::TypeMode::sans);
    save(window.get(), "restore-review-sans-light");
    // Back to dark and, through the default argument, to the mono type for the pictures that
    // follow.
    useScheme(scheme);

    // Starts the analysis and moves to its step by hand. The first picture comes before the wait,
    // while the analysis still runs.
    shell.restore->loadPreview();
    shell.restore->setStep(RestoreViewModel::Step::at(Kind::previewDiff));
    save(window.get(), "restore-preview-analysing");
    ASSERT_TRUE(waitUntil([&] { return !shell.restore->preview().isLoadingDiff(); }));
    save(window.get(), "restore-preview-done");

    shell.settings.setRsyncPath(slowRsync());
    click(tab()->startButton());
    ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind == Kind::running; }));
    ASSERT_TRUE(waitUntil([&] { return !shell.restore->run().logLines().isEmpty(); }));
    save(window.get(), "restore-running");
    // A cancelled restore still ends in the done step, which then shows the cancelled outcome.
    shell.restore->run().cancelRestore();
    ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind == Kind::done; }));
    save(window.get(), "restore-done-cancelled");
    shell.settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));

    // A real run: kept-newer files on the card.
    shell.restore->setStep(RestoreViewModel::Step::at(Kind::confirm));
    click(tab()->startButton());
    ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind == Kind::done; }));
    save(window.get(), "restore-done-complete");
    saveSmallest("restore-done-complete");

    // Pairs a picture name with an outcome handed straight to the done step, so these states need
    // no run behind them. An empty outcome means success, and the others carry an exception.
    struct Variant {
        const char *name;
        RestoreViewModel::Outcome outcome;
    };
    const Variant variants[] = {
        {"restore-done-success", RestoreViewModel::Outcome{}},
        {"restore-done-failed",
         RestoreViewModel::Outcome{std::make_exception_ptr(TransferError::rsyncFailed(12))}},
        {"restore-done-access-denied", RestoreViewModel::Outcome{std::make_exception_ptr(
                                           AccessDeniedError(AccessProblem::card))}},
    };
    // Each outcome gives three pictures, at the usual size and at the smallest with middle and
    // largest text, so the three make nine.
    for (const Variant &variant : variants) {
        shell.restore->setStep(RestoreViewModel::Step::done(variant.outcome));
        save(window.get(), variant.name);
        saveSmallest(variant.name);
    }
    tab()->setEjectError(QStringLiteral("The card is busy: a file on it is open."));
    // Leaves the done step and enters it again, so that the step is shown afresh with the eject
    // error already set.
    shell.restore->setStep(RestoreViewModel::Step::at(Kind::confirm));
    shell.restore->setStep(RestoreViewModel::Step::done(RestoreViewModel::Outcome{}));
    save(window.get(), "restore-done-eject-failed");
}

} // namespace
} // namespace quillo
