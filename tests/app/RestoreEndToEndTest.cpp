#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "backup/BackupRepository.h"
#include "backup/ui/BackupTimelineView.h"
#include "core/RsyncLocations.h"
#include "design/ReduceMotion.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8SelectCard.h"
#include "design/windows/MainWindowPresenter.h"
#include "restore/ui/KeptNewerList.h"
#include "restore/ui/RestoreView.h"
#include "restore/ui/StepDone.h"
#include "restore/ui/StepSet.h"
#include "restore/ui/StepTarget.h"
#include "restore/ui/StepVersion.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

#include "ShellServices.h"
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace quillo {
namespace {

using Kind = RestoreViewModel::Step::Kind;
using test::waitUntil;

void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The shown ghost button with this title inside `scope`.
M8GhostButton *ghostButton(const QWidget &scope, const QString &title)
{
    M8GhostButton *found = nullptr;
    waitUntil([&] {
        for (M8GhostButton *candidate : scope.findChildren<M8GhostButton *>())
            if (candidate->title() == title && candidate->isVisibleTo(&scope))
                found = candidate;
        return found != nullptr;
    });
    return found;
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
        card = shell.mountCard("M8", "ABCD-12345678");
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_NE(tab(), nullptr);
        ASSERT_TRUE(waitUntil([&] {
            return tab()->stepTarget() && !tab()->stepTarget()->cards().isEmpty() &&
                   !shell.restore->isLoadingTargets();
        }));
        click(tab()->stepTarget()->cards().first());
        ASSERT_TRUE(waitUntil([&] { return shell.restore->selectedTarget().has_value(); }));
        leave(Kind::selectTarget);

        ASSERT_TRUE(waitUntil([&] {
            return tab()->stepSet() && !tab()->stepSet()->rows().isEmpty() &&
                   !shell.restore->isLoadingSets();
        }));
        click(tab()->stepSet()->rows().first().card);
        ASSERT_TRUE(waitUntil([&] { return shell.restore->selectedSet().has_value(); }));
        leave(Kind::selectSet);

        // The newest version, chosen in the timeline.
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
        ASSERT_TRUE(waitUntil([&] { return shell.restore->selectedVersion().has_value(); }));
        EXPECT_EQ(shell.restore->selectedVersion()->folderName, "backup-2024-03-02-101500");
        leave(Kind::selectVersion);
        if (shell.restore->step().kind == Kind::selectFolders)
            leave(Kind::selectFolders);
        ASSERT_EQ(shell.restore->step().kind, Kind::confirm);
    }

    StepDone *doneStep() const { return tab() ? tab()->findChild<StepDone *>() : nullptr; }

    test::ShellServices shell;
    std::unique_ptr<MainWindow> window;
    SDCard card;
};

TEST_F(RestoreEndToEndTest, AWholeVersionIsPreviewedRestoredAndTheResultClosesToTheStart)
{
    walkToReview();
    click(ghostButton(*tab(), "Preview"));
    ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind == Kind::previewDiff; }));
    click(tab()->startButton());
    ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind == Kind::done; }, 30000));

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
    click(ghostButton(*tab(), "Cancel"));
    ASSERT_TRUE(waitUntil([&] { return shell.restore->step().kind == Kind::done; }, 30000));
    ASSERT_NE(doneStep(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return doneStep()->isVisibleTo(tab()); }));
    EXPECT_NE(doneStep()->title(), "RESTORE COMPLETE");
    EXPECT_EQ(contents(shell.tree.path("M8/Songs/a.m8s")), "song on the card");
}

} // namespace
} // namespace quillo
