#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "backup/BackupRepository.h"
#include "cardui/BackupTimelineView.h"
#include "core/AppNotifications.h"
#include "core/ModelWorkers.h"
#include "core/RsyncLocations.h"
#include "design/ReduceMotion.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PressableButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8SelectCard.h"
#include "design/components/M8WizardStepper.h"
#include "design/windows/MainWindowPresenter.h"
#include "edits/EditEntry.h"
#include "restore/ui/KeptNewerList.h"
#include "restore/ui/RestoreView.h"
#include "restore/ui/StepDone.h"
#include "restore/ui/StepFolders.h"
#include "restore/ui/StepPreviewDiff.h"
#include "restore/ui/StepSet.h"
#include "restore/ui/StepTarget.h"
#include "restore/ui/StepVersion.h"
#include "support/AnnouncedLines.h"
#include "support/M8SongFixture.h"
#include "support/ToldFocus.h"

#include <QApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>

#include "Clicks.h"
#include "ShellServices.h"
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

namespace quillo {
namespace {

using Kind = RestoreViewModel::Step::Kind;
using test::click;
using test::shownButton;
using test::waitUntil;

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The RESTORE tab of the real main window over the shell's services and the system's rsync: a
// backup set of the card "M8" with two versions, and the card itself as a folder that the
// injected mount list reports.
class RestoreEndToEndTest : public ::testing::Test
{
protected:
    RestoreEndToEndTest()
    {
        overrideReduceMotion(true);
        shell.settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
        const QString base = shell.settings.backupBaseURL();
        const QString set = QStringLiteral("M8_12345678");
        for (const char *version : {"backup-2024-03-01-090000", "backup-2024-03-02-101500"}) {
            const QString root = "Backups/" + set + "/" + version;
            shell.tree.writeFile(root + "/Songs/a.m8s", QByteArray("song of ") + version);
            shell.tree.writeFile(root + "/Samples/kick.wav", "kick");
        }
        BackupRepository::replaceSymlinkAtomically(base + "/" + set,
                                                   base + "/" + set + "/backup-2024-03-02-101500");
        // Older than the backups: the restore replaces it.
        QFile old(shell.tree.writeFile("M8/Songs/a.m8s", "song on the card"));
        old.open(QIODevice::ReadWrite);
        old.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC),
                        QFileDevice::FileModificationTime);
        shell.settings.setMainTab(MainTab::restore);
        MainWindowPresenter::setMainWindow(nullptr);
        window = std::make_unique<MainWindow>(*shell.services);
    }
    ~RestoreEndToEndTest() override
    {
        window.reset();
        MainWindowPresenter::setMainWindow(nullptr);
        overrideReduceMotion(std::nullopt);
    }

    RestoreView *tab() const
    {
        return qobject_cast<RestoreView *>(window->contentView()->currentScreen());
    }

    // Leaves the step `from`: a choice that moves on by itself, else Next.
    void leave(Kind from)
    {
        ASSERT_TRUE(waitUntil([&] {
            return shell.restore->step().kind != from || tab()->canGoNext();
        })) << int(from);
        if (shell.restore->step().kind == from)
            click(tab()->nextButton());
        ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind != from; })) << int(from);
    }

    // Walks the wizard by clicks from the target card to the review of a whole-version restore.
    void walkToReview()
    {
        walkToFolders();
        if (shell.restore->step().kind == Kind::selectFolders)
            leave(Kind::selectFolders);
        ASSERT_EQ(shell.restore->step().kind, Kind::confirm);
    }

    // Walks the wizard by clicks from the target card past the newest version.
    void walkToFolders()
    {
        ASSERT_NO_FATAL_FAILURE(chooseTarget());
        click(tab()->stepSet()->rows().first().card);
        ASSERT_TRUE(
            waitUntil([&] { return shell.restore->selection().selectedSet().has_value(); }));
        leave(Kind::selectSet);
        chooseNewestVersion();
    }

    // The card mounted and the window shown and active, as a user's is.
    void mountCardInAnActiveWindow()
    {
        card = shell.mountCard("M8", "ABCD-12345678");
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Walks the wizard by clicks from the target card to the sets listed.
    void chooseTarget()
    {
        card = shell.mountCard("M8", "ABCD-12345678");
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_NE(tab(), nullptr);
        ASSERT_TRUE(waitUntil([&] {
            return tab()->stepTarget() && !tab()->stepTarget()->cards().isEmpty() &&
                   !shell.restore->isLoadingTargets();
        }));
        click(tab()->stepTarget()->cards().first());
        ASSERT_TRUE(
            waitUntil([&] { return shell.restore->selection().selectedTarget().has_value(); }));
        leave(Kind::selectTarget);

        ASSERT_TRUE(waitUntil([&] {
            return tab()->stepSet() && !tab()->stepSet()->rows().isEmpty() &&
                   !shell.restore->isLoadingSets();
        }));
    }

    // The newest version, chosen in the timeline; then on.
    void chooseNewestVersion()
    {
        ASSERT_EQ(shell.restore->step().kind, Kind::selectVersion);
        BackupTimelineRow *newest = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            if (StepVersion *step = tab()->stepVersion(); step && step->timeline())
                for (BackupTimelineRow *row : step->timeline()->rows())
                    if (row->version().folderName == "backup-2024-03-02-101500")
                        newest = row;
            return newest != nullptr;
        }));
        click(newest->textBlock());
        ASSERT_TRUE(
            waitUntil([&] { return shell.restore->selection().selectedVersion().has_value(); }));
        EXPECT_EQ(shell.restore->selection().selectedVersion()->folderName,
                  "backup-2024-03-02-101500");
        leave(Kind::selectVersion);
    }

    StepDone *doneStep() const { return tab() ? tab()->findChild<StepDone *>() : nullptr; }

    test::ShellServices shell;
    std::unique_ptr<MainWindow> window;
    SDCard card;
};

TEST_F(RestoreEndToEndTest, AWholeVersionIsPreviewedRestoredAndTheResultClosesToTheStart)
{
    walkToReview();
    click(shownButton<M8GhostButton>(*tab(), "Preview"));
    ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind == Kind::previewDiff; }));
    click(tab()->startButton());
    ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind == Kind::done; }));

    ASSERT_NE(doneStep(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return doneStep()->isVisibleTo(tab()); }));
    EXPECT_EQ(doneStep()->title(), "RESTORE COMPLETE") << doneStep()->explanation().toStdString();
    EXPECT_EQ(contents(shell.tree.path("M8/Songs/a.m8s")), "song of backup-2024-03-02-101500");
    EXPECT_EQ(contents(shell.tree.path("M8/Samples/kick.wav")), "kick");

    // Eject from the result: the card goes and the wizard starts over.
    click(doneStep()->ejectButton());
    ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind == Kind::selectTarget; }));
    const std::lock_guard lock(shell.ejector.mutex);
    EXPECT_EQ(shell.ejector.ejected, QStringList{card.mountPath});
}

// After a restore, a backup made since is in the version step the stepper goes back to, as the
// latest: the step waits for the sets as they are on disk, and no stale row is read as LATEST.
TEST_F(RestoreEndToEndTest, TheStepperAfterARestoreListsABackupMadeSinceAsTheLatest)
{
    ASSERT_NO_FATAL_FAILURE(walkToReview());
    click(tab()->startButton());
    ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind == Kind::done; }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    const QString base = shell.settings.backupBaseURL();
    const QString set = base + "/M8_12345678";
    const QString newest = "backup-2024-03-03-120000";
    shell.tree.writeFile("Backups/M8_12345678/" + newest + "/Songs/a.m8s", "newer");
    BackupRepository::replaceSymlinkAtomically(set, set + "/" + newest);
    AppNotifications::postBackupsDidChange(base);
    // Another tab, back, and Return on the stepper's Version.
    shell.settings.setMainTab(MainTab::backup);
    shell.settings.setMainTab(MainTab::restore);
    ASSERT_NE(tab(), nullptr);
    M8PressableButton *version = tab()->stepper()->stepButton(2);
    ASSERT_NE(version, nullptr);
    KeyboardFocus::focus(*version, Qt::TabFocusReason);
    test::ToldFocus told;
    QTest::keyClick(version, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        StepVersion *step = tab()->stepVersion();
        QWidget *focused = QApplication::focusWidget();
        return step && !step->awaitsListing() && focused && step->timeline()->isAncestorOf(focused);
    })) << told.widgets.join(" | ").toStdString();
    const QList<BackupTimelineRow *> rows = tab()->stepVersion()->timeline()->rows();
    ASSERT_EQ(rows.size(), 3);
    for (const BackupTimelineRow *row : rows)
        EXPECT_EQ(row->latestBadge() != nullptr, row->version().folderName == newest)
            << row->version().folderName.toStdString();
    for (const QString &name : std::as_const(told.widgets)) {
        if (name.contains("LATEST")) {
            EXPECT_TRUE(name.startsWith(newest)) << name.toStdString();
        }
    }
}

// A restore's outcome is told once: as a notification when the focus is not in the wizard, by
// the focus landing on its heading when it is; not again as the tab comes back, its page made
// anew.
TEST_F(RestoreEndToEndTest, ARestoresOutcomeIsNotToldAgainAsTheTabComesBack)
{
    const struct {
        const char *name;
        bool byKeys; // Space on the focused Start Restore, else pressed, the focus elsewhere
    } cases[] = {{"pressed, the focus elsewhere", false}, {"by keys", true}};
    QLineEdit elsewhere;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(walkToReview());
        test::AnnouncedLines told;
        test::ToldFocus focus;
        const auto tellings = [&] {
            QStringList lines;
            for (const QString &line : told.take())
                if (!line.isEmpty()) // a notification without words tells nothing
                    lines << line;
            for (const QString &landed : std::exchange(focus.widgets, {}))
                if (landed == "RESTORE COMPLETE")
                    lines << landed;
            return lines;
        };
        M8PrimaryButton *start = tab()->startButton();
        if (c.byKeys) {
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
            start->setFocus(Qt::TabFocusReason);
            QTest::keyClick(start, Qt::Key_Space);
        } else {
            // In another window.
            elsewhere.show();
            QApplication::setActiveWindow(&elsewhere);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
            elsewhere.setFocus(Qt::OtherFocusReason);
            start->accessiblePress();
        }
        const auto shown = [&] {
            return waitUntil([&] { return doneStep() && doneStep()->isVisible(); });
        };
        ASSERT_TRUE(shown());
        QCoreApplication::processEvents();
        EXPECT_EQ(tellings(), QStringList{"RESTORE COMPLETE"});
        for (const MainTab away : {MainTab::backup, MainTab::browse}) {
            SCOPED_TRACE(static_cast<int>(away));
            shell.settings.setMainTab(away);
            shell.settings.setMainTab(MainTab::restore);
            ASSERT_TRUE(shown());
            EXPECT_EQ(doneStep()->title(), "RESTORE COMPLETE");
            QCoreApplication::processEvents();
            EXPECT_EQ(tellings(), QStringList());
        }
        click(doneStep()->closeButton());
        ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind == Kind::selectTarget; }));
    }
}

// A set chosen by keys, or Next on the set step, opens the version step with the focus on the
// latest version straight from the key: never through Back (where the set's row, made anew by
// the choice, would hand it), the stepper or the set, nor on Compare (the step's first control)
// or the older version. The sizes that come after leave it there.
TEST_F(RestoreEndToEndTest, TheVersionStepOpensOnTheLatestVersion)
{
    ASSERT_NO_FATAL_FAILURE(mountCardInAnActiveWindow());
    ASSERT_TRUE(waitUntil([&] {
        return tab()->stepTarget() && !tab()->stepTarget()->cards().isEmpty() &&
               !shell.restore->isLoadingTargets();
    }));
    click(tab()->stepTarget()->cards().first());
    const auto latest = [&]() -> BackupTimelineRow * {
        if (StepVersion *step = tab()->stepVersion(); step && step->timeline())
            for (BackupTimelineRow *row : step->timeline()->rows())
                if (row->version().folderName == "backup-2024-03-02-101500")
                    return row;
        return nullptr;
    };
    // The set once it shows; Back on the set step, with the set chosen, first.
    const auto setShown = [&] {
        QWidget *set = nullptr;
        waitUntil([&] {
            set = tab()->stepSet() && !tab()->stepSet()->rows().isEmpty()
                      ? tab()->stepSet()->rows().first().card
                      : nullptr;
            return set && set->isVisible();
        });
        return set && set->isVisible() ? set : nullptr;
    };
    const auto backToSet = [&] {
        click(tab()->backButton());
        return setShown();
    };
    const struct {
        const char *name;
        Qt::Key key;
        std::function<QWidget *()> pressed;
    } ways[] = {
        {"Space on the set", Qt::Key_Space, setShown},
        {"Return on the set", Qt::Key_Return, backToSet},
        {"Return on Next", Qt::Key_Return,
         [&]() -> QWidget * { return backToSet() ? tab()->nextButton() : nullptr; }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        QWidget *pressed = way.pressed();
        ASSERT_NE(pressed, nullptr);
        pressed->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pressed->hasFocus());
        test::ToldFocus told;
        QTest::keyClick(pressed, way.key);
        ASSERT_TRUE(waitUntil([&] {
            return latest() && latest()->textBlock()->hasFocus() &&
                   !shell.restore->isLoadingVersionSizes();
        })) << told.widgets.join(" | ").toStdString();
        QCoreApplication::processEvents();
        EXPECT_TRUE(latest()->textBlock()->hasFocus());
        EXPECT_FALSE(told.widgets.contains("Compare")) << told.widgets.join(" | ").toStdString();
        for (const QString &name : std::as_const(told.widgets))
            EXPECT_FALSE(name.startsWith("backup-2024-03-01-090000")) << name.toStdString();
        // One move, which the sizes arriving after it leave where it is.
        ASSERT_EQ(told.widgets.size(), 1) << told.widgets.join(" | ").toStdString();
        EXPECT_TRUE(told.widgets.first().startsWith("backup-2024-03-02-101500, LATEST"))
            << told.widgets.first().toStdString();
    }
}

// By Return, a target card opens the set step with the focus on the first set, and a version
// opens the selection step on its first control: straight from the key, never through Back,
// Next, the stepper or the step left, by way of the line that tells what still loads at most.
TEST_F(RestoreEndToEndTest, ReturnOnATargetOrAVersionMovesTheFocusOnceToTheNewStep)
{
    ASSERT_NO_FATAL_FAILURE(mountCardInAnActiveWindow());
    // The card once its figures are read: they make it anew.
    ASSERT_TRUE(waitUntil([&] {
        return tab()->stepTarget() && !tab()->stepTarget()->cards().isEmpty() &&
               !tab()->stepTarget()->targetStatsByID().isEmpty() &&
               tab()->stepTarget()->cards().first()->isVisible();
    }));
    QWidget *target = tab()->stepTarget()->cards().first();
    target->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(target->hasFocus());
    test::ToldFocus told;
    QTest::keyClick(target, Qt::Key_Return);
    const auto set = [&]() -> QWidget * {
        StepSet *step = tab()->stepSet();
        return step && !shell.restore->isLoadingSets() && !step->rows().isEmpty()
                   ? step->rows().first().card
                   : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return set() && set()->hasFocus(); }))
        << told.widgets.join(" | ").toStdString();
    QCoreApplication::processEvents();
    // A row made anew meanwhile takes the focus on the next turn.
    EXPECT_TRUE(waitUntil([&] { return set() && set()->hasFocus(); }))
        << told.widgets.join(" | ").toStdString();
    const QString setName = test::ToldFocus::nameOf(set());
    // The row made anew as the pending edits are counted takes it again, by the same name.
    ASSERT_GE(told.widgets.size(), 2) << told.widgets.join(" | ").toStdString();
    EXPECT_EQ(told.widgets.first(), "Loading backup sets\u2026");
    for (const QString &name : told.widgets.mid(1))
        EXPECT_EQ(name, setName) << told.widgets.join(" | ").toStdString();

    QTest::keyClick(set(), Qt::Key_Return);
    BackupTimelineRow *latest = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        if (StepVersion *step = tab()->stepVersion(); step && step->timeline())
            for (BackupTimelineRow *row : step->timeline()->rows())
                if (row->latestBadge() && row->textBlock()->hasFocus())
                    latest = row;
        return latest && !shell.restore->isLoadingVersionSizes();
    }));
    QCoreApplication::processEvents();
    told.clear();
    QTest::keyClick(latest->textBlock(), Qt::Key_Return);
    const auto mode = [&]() -> QWidget * {
        auto *step = tab()->findChild<StepFolders *>();
        return step && step->modeControl()->isVisible() ? step->modeControl() : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return mode() && mode()->hasFocus(); }))
        << told.widgets.join(" | ").toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(told.widgets, (QStringList{"Loading folders\u2026", test::ToldFocus::nameOf(mode())}))
        << told.widgets.join(" | ").toStdString();
}

// On the set step, a recount of the pending edits that changes nothing leaves the set's row as
// it is, with no focus event; the row made anew as its count changes keeps the focus: it goes
// to the new row, never by way of Back.
TEST_F(RestoreEndToEndTest, ASetRowMadeAnewKeepsTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(chooseTarget());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    StepSet *step = tab()->stepSet();
    // The rows the step shows now: a recount begun as it showed may have made them anew.
    QPointer<QWidget> set;
    ASSERT_TRUE(waitUntil([&] {
        set = step->rows().first().card;
        return set->isVisible();
    }));
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    QCoreApplication::processEvents();
    set = step->rows().first().card;
    set->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(set->hasFocus());

    int edits = 0;
    step->pendingReader = [&edits](const QString &, const QString &) {
        return QList<EditEntry>(edits);
    };
    const auto recount = [&] {
        const quint64 counted = step->pendingCountsGeneration();
        step->refreshPendingCounts();
        ASSERT_TRUE(waitUntil([&] { return step->pendingCountsGeneration() > counted; }));
        QCoreApplication::processEvents();
    };
    test::ToldFocus told;
    ASSERT_NO_FATAL_FAILURE(recount());
    EXPECT_EQ(step->rows().first().card, set.data()) << "the same counts: the same row";
    EXPECT_TRUE(set->hasFocus());
    EXPECT_TRUE(told.widgets.isEmpty()) << told.widgets.join(" | ").toStdString();

    edits = 1;
    ASSERT_NO_FATAL_FAILURE(recount());
    ASSERT_TRUE(waitUntil([&] { return !set; })) << "one edit more: the row made anew";
    QCoreApplication::processEvents();
    QWidget *made = step->rows().first().card;
    EXPECT_TRUE(made->hasFocus());
    ASSERT_FALSE(told.widgets.isEmpty());
    for (const QString &widget : std::as_const(told.widgets))
        EXPECT_EQ(widget, test::ToldFocus::nameOf(made)) << told.widgets.join(" | ").toStdString();
}

// By keys, Preview takes the focus straight to the line that tells the differences are being
// read (not to the stepper), then to the list of the files to restore as it shows; Start Restore,
// which keeps it while the run goes on ("Restoring…", its press doing nothing), once to the
// outcome, not through the run's log.
TEST_F(RestoreEndToEndTest, ByKeysPreviewAndStartRestoreMoveTheFocusOnceToWhatOpened)
{
    walkToReview();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    M8GhostButton *preview = shownButton<M8GhostButton>(*tab(), "Preview");
    ASSERT_NE(preview, nullptr);
    preview->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(preview->hasFocus());

    test::ToldFocus told;
    QTest::keyClick(preview, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] {
        auto *step = tab()->findChild<StepPreviewDiff *>();
        return step && step->changeList() && step->changeList()->hasFocus();
    })) << told.widgets.join(" | ").toStdString();
    const QString list =
        test::ToldFocus::nameOf(tab()->findChild<StepPreviewDiff *>()->changeList());
    EXPECT_EQ(told.widgets, (QStringList{"Analyzing differences\u2026", list}));

    // A run held until it is let go.
    const QString held = shell.tree.path("held");
    const QString rsync = shell.tree.writeFile(
        "held-rsync.sh", "#!/bin/sh\ncase \"$*\" in *--version*) ;; *) while [ ! -e '" +
                             held.toUtf8() +
                             "' ]; do sleep 0.05; done;; esac\nexec /usr/bin/rsync \"$@\"\n");
    QFile::setPermissions(rsync, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    shell.settings.setRsyncPath(rsync);
    M8PrimaryButton *start = tab()->startButton();
    start->setFocus(Qt::TabFocusReason);
    told.clear();
    QTest::keyClick(start, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind == Kind::running; }));
    EXPECT_TRUE(start->hasFocus());
    EXPECT_EQ(start->title(), "Restoring\u2026");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space})
        QTest::keyClick(start, key);
    EXPECT_TRUE(start->hasFocus());
    EXPECT_EQ(shell.restore->step().kind, Kind::running);
    QFile(held).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitUntil([&] {
        return doneStep() && doneStep()->heading() && doneStep()->heading()->hasFocus();
    })) << told.widgets.join(" | ").toStdString();
    EXPECT_EQ(doneStep()->title(), "RESTORE COMPLETE");
    EXPECT_EQ(told.widgets, QStringList{test::ToldFocus::nameOf(doneStep()->heading())});
}

TEST_F(RestoreEndToEndTest, CancelDuringTheRunEndsInAFailureAndLeavesTheCard)
{
    walkToReview();
    // An rsync that answers for its version but holds every copy until it is stopped.
    const QString slow = shell.tree.writeFile(
        "slow-rsync.sh",
        "#!/bin/sh\ncase \"$*\" in *--version*) exec /usr/bin/rsync \"$@\";; esac\n"
        "while :; do sleep 0.05; done\n");
    QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    shell.settings.setRsyncPath(slow);
    click(tab()->startButton());
    ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind == Kind::running; }));
    click(shownButton<M8GhostButton>(*tab(), "Cancel"));
    ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind == Kind::done; }));
    ASSERT_NE(doneStep(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return doneStep()->isVisibleTo(tab()); }));
    EXPECT_NE(doneStep()->title(), "RESTORE COMPLETE");
    EXPECT_EQ(contents(shell.tree.path("M8/Songs/a.m8s")), "song on the card");
}

// The newest version is an M8 version with two songs; the card's kick is newer than the backup's.
class RestoreSingleSongTest : public RestoreEndToEndTest
{
protected:
    RestoreSingleSongTest()
    {
        const QString root = "Backups/M8_12345678/backup-2024-03-02-101500/";
        shell.tree.writeFile(root + "System/STARTUP.m8s", QByteArray("M8VERSION", 10));
        shell.tree.writeFile(root + "Samples/drums/snare.wav", "snare");
        test::M8SongFixture alpha;
        alpha.setSampler(0, "KICK", "/Samples/kick.wav");
        EXPECT_TRUE(alpha.writeSong(shell.tree.writeFile(root + "Songs/alpha.m8s", {})));
        test::M8SongFixture beta;
        beta.setSampler(0, "SNARE", "Samples/drums/snare.wav");
        EXPECT_TRUE(beta.writeSong(shell.tree.writeFile(root + "Songs/beta.m8s", {})));
        QFile newer(shell.tree.writeFile("M8/Samples/kick.wav", "kick edited on the card"));
        newer.open(QIODevice::ReadWrite);
        newer.setFileTime(QDateTime::currentDateTimeUtc().addDays(1),
                          QFileDevice::FileModificationTime);
    }

    // Every file under the card, relative to it.
    QStringList cardFiles() const
    {
        QStringList files;
        const QString root = shell.tree.path("M8");
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(root).relativeFilePath(it.next()));
        files.sort();
        return files;
    }
};

// Folders, all off, Songs opened, Single Songs, one song: the card gets that song and its
// sample, keeps its newer copy of the sample, and nothing else changes.
TEST_F(RestoreSingleSongTest, OneSongWithItsSampleAndTheNewerCardFileKept)
{
    walkToFolders();
    ASSERT_EQ(shell.restore->step().kind, Kind::selectFolders);
    shell.restore->selection().setRestoreMode(RestoreViewModel::RestoreMode::folders);
    ASSERT_TRUE(
        waitUntil([&] { return !shell.restore->selection().availableFolders().isEmpty(); }));
    ASSERT_TRUE(shell.restore->selection().isM8Version());
    shell.restore->selection().setAllFolders(false);
    const auto folders = [&] { return tab()->findChild<StepFolders *>(); };
    ASSERT_TRUE(waitUntil([&] { return folders() && folders()->expandButton("Songs"); }));
    if (!folders()->foldersExpanded())
        folders()->setFoldersExpanded(true);
    ASSERT_TRUE(waitUntil([&] { return folders()->expandButton("Songs") != nullptr; }));
    click(folders()->expandButton("Songs"));
    shell.restore->selection().setSongsRestoreMode(RestoreViewModel::SongsRestoreMode::individual);
    ASSERT_TRUE(waitUntil([&] {
        return !shell.restore->selection().isLoadingSongs() &&
               shell.restore->selection().availableSongs().size() == 3;
    }));
    for (const SongItem &song : shell.restore->selection().availableSongs())
        if (song.selected != (song.name == "alpha"))
            shell.restore->selection().toggleSong(song.id);
    ASSERT_TRUE(waitUntil([&] {
        return folders() &&
               folders()->samplesLine() == "1 referenced sample(s) will be auto-included";
    }));
    EXPECT_EQ(folders()->summary(), "Folders (0 root + 0 subpaths + 1 song)");
    leave(Kind::selectFolders);
    ASSERT_EQ(shell.restore->step().kind, Kind::confirm);

    click(shownButton<M8GhostButton>(*tab(), "Preview"));
    ASSERT_TRUE(waitUntil([&] {
        auto *preview = tab()->findChild<StepPreviewDiff *>();
        return preview && preview->state() != StepPreviewDiff::State::analysing;
    }));
    auto *preview = tab()->findChild<StepPreviewDiff *>();
    ASSERT_NE(preview->keptNewer(), nullptr);
    EXPECT_EQ(preview->keptNewer()->pathView()->model()->rowCount(), 1);
    EXPECT_EQ(preview->keptNewer()->pathView()->model()->index(0, 0).data().toString(),
              "Samples/kick.wav");

    click(tab()->startButton());
    ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind == Kind::done; }));
    ASSERT_NE(doneStep(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return doneStep()->isVisibleTo(tab()); }));
    EXPECT_EQ(doneStep()->title(), "RESTORE COMPLETE") << doneStep()->explanation().toStdString();
    ASSERT_NE(doneStep()->keptNewer(), nullptr);
    EXPECT_EQ(doneStep()->keptNewer()->pathView()->model()->rowCount(), 1);

    // The card's own marker was there before.
    EXPECT_EQ(cardFiles(), (QStringList{"Samples/kick.wav", "Songs/a.m8s", "Songs/alpha.m8s",
                                        "System/STARTUP.m8s"}));
    EXPECT_EQ(contents(shell.tree.path("M8/Samples/kick.wav")), "kick edited on the card");
    EXPECT_EQ(contents(shell.tree.path("M8/Songs/a.m8s")), "song on the card");
    EXPECT_EQ(contents(shell.tree.path("M8/Songs/alpha.m8s")),
              contents(shell.tree.path("Backups/M8_12345678/backup-2024-03-02-101500/Songs/"
                                       "alpha.m8s")));
}

} // namespace
} // namespace quillo
