/*
 * Checks the backup tab from a card's arrival to a finished, running or failed backup, and how its
 * text fits the smallest window. Each test writes files into a folder card, mounts it and waits
 * until the panel shows that card's ID before touching anything. From there it clicks the panel's
 * buttons or calls the backup run directly, and reads results from the view model, the disk or the
 * widgets. The theme is shared by the whole process, so the tests that enlarge the text put the
 * medium size back at their end.
 */
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "backup/ui/BackupCardHeader.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupView.h"
#include "backup/ui/ChangesWindow.h"
#include "backup/ui/NextBackupBox.h"
#include "core/RsyncLocations.h"
#include "design/Theme.h"
#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8TextButton.h"
#include "design/components/ShowOnlyProgressButton.h"
#include "design/windows/MainWindowPresenter.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QTest>

#include "Clicks.h"
#include "ShellServices.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace quillo {
namespace {

using test::click;
using test::shownButton;

// The BACKUP tab of the real main window over the shell's services, the system's rsync and a
// folder card that the injected mount list reports.
class BackupTabTest : public ::testing::Test
{
protected:
    BackupTabTest()
    {
        // The tool path, the location check and the tab are set before the window exists, so it
        // comes up on the backup tab with them in place.
        shell.settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
        shell.backup->backupLocationAvailable = [](const QString &) { return true; };
        shell.settings.setMainTab(MainTab::backup);
        MainWindowPresenter::setMainWindow(nullptr);
        window = std::make_unique<MainWindow>(*shell.services);
    }
    ~BackupTabTest() override
    {
        if (QWidget *changes = ChangesWindowController::shared().window())
            changes->close();
        // Resetting here destroys the window before the presenter's pointer is cleared, and before
        // `shell`, whose services the window uses, is destroyed as a member.
        window.reset();
        MainWindowPresenter::setMainWindow(nullptr);
    }

    BackupCardPanel *panel() const
    {
        auto *view = qobject_cast<BackupView *>(window->contentView()->currentScreen());
        return view ? view->cardPanel() : nullptr;
    }

    test::ShellServices shell;
    std::unique_ptr<MainWindow> window;
};

TEST_F(BackupTabTest, ABackupAskedForInTheTabLandsAsAVersionAndLaterChangesOpenTheirWindow)
{
    shell.tree.writeFile("M8/Songs/a.m8s", "song a");
    shell.tree.writeFile("M8/Samples/kick.wav", "kick");
    const SDCard card = shell.mountCard("M8", "AAAA-0001");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(test::waitUntil([&] { return panel() && panel()->cardID() == card.diskUtilUUID; }));
    BackupCardPanel &p = *panel();

    click(shownButton(*p.stateArea(), "Start Backup"));
    // The start button leads to a selection that still needs confirming; the Confirm button is
    // looked up once that selection exists.
    ASSERT_TRUE(test::waitUntil(
        [&] { return shell.backup->selection().hasBackupSelection(card.diskUtilUUID); }));
    click(shownButton(*p.stateArea(), "Confirm"));
    ASSERT_TRUE(test::waitUntil([&] {
        return shell.backup->cardState(card.diskUtilUUID).kind == CardState::Kind::success;
    }));
    ASSERT_TRUE(test::waitUntil([&] { return p.recentVersions().size() == 1; }));

    // The version holds the card's files.
    QFile song(p.recentVersions().first().url + "/Songs/a.m8s");
    ASSERT_TRUE(song.open(QIODevice::ReadOnly));
    EXPECT_EQ(song.readAll(), "song a");

    click(shownButton(*p.stateArea(), "Close"));
    // A new song on the card is a change since that backup (the card's watcher notices it);
    // "Show changes" opens its window.
    shell.tree.writeFile("M8/Songs/b.m8s", "song b");
    // The button pointer stays null until the change has been noticed, so it doubles as the signal
    // to wait for.
    ASSERT_TRUE(test::waitUntil([&] { return p.nextBackupBox()->showChangesButton() != nullptr; }));
    click(p.nextBackupBox()->showChangesButton());
    QWidget *changes = ChangesWindowController::shared().window();
    ASSERT_NE(changes, nullptr);
    EXPECT_TRUE(changes->isVisible());
    EXPECT_EQ(changes->windowTitle(), shell.backup->run().displayName(card) + " — CHANGES");
}

TEST_F(BackupTabTest, ShowOnlyProgressIsOfferedWhileABackupRuns)
{
    shell.tree.writeFile("M8/Songs/a.m8s", "song a");
    const SDCard card = shell.mountCard("M8", "AAAA-0002");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(test::waitUntil([&] { return panel() && panel()->cardID() == card.diskUtilUUID; }));
    BackupCardPanel &p = *panel();

    // Closed before the backup starts, this gate keeps the run from finishing while the button is
    // looked for and clicked. It has to be opened again before success is awaited, or that wait
    // would run out.
    shell.copies.close();
    click(shownButton(*p.stateArea(), "Start Backup"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return shell.backup->selection().hasBackupSelection(card.diskUtilUUID); }));
    click(shownButton(*p.stateArea(), "Confirm"));
    ShowOnlyProgressButton *offered = nullptr;
    // The search is repeated on each try, as the button may be created or offered late. Its mere
    // existence isn't enough: it must be offered and visible within the panel.
    ASSERT_TRUE(test::waitUntil([&] {
        for (auto *candidate : p.findChildren<ShowOnlyProgressButton *>())
            if (candidate->isOffered() && candidate->isVisibleTo(&p))
                offered = candidate;
        return offered != nullptr;
    }));
    click(offered);
    ASSERT_TRUE(test::waitUntil([&] { return shell.compact.state().shown.has_value(); }));
    EXPECT_EQ(shell.compact.state().shown->cardID, card.diskUtilUUID);

    shell.copies.open();
    ASSERT_TRUE(test::waitUntil([&] {
        return shell.backup->cardState(card.diskUtilUUID).kind == CardState::Kind::success;
    }));
    // Once the backup is over, the offer must be withdrawn: the environment is still found, but
    // holds no action.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto *environment = ShowOnlyProgressEnvironment::nearest(window->contentView());
        return environment && !environment->action().has_value();
    }));
}

// In the smallest window, at the middle and the largest text, a CONTENTS line longer than its
// row ends in "…" inside the row; the whole text stays in its tooltip and accessible name.
TEST_F(BackupTabTest, ALongContentsLineIsElidedInTheSmallestWindow)
{
    // Ten letters, each with and without a "2", make 20 files such as a.m8s and a2.m8s. The
    // expected text counts each such pair as one song, hence "10 Songs (20 files)".
    for (const QString song : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
        for (const QString version : {"", "2"})
            shell.tree.writeFile("M8/Songs/" + song + version + ".m8s", "x");
    for (const char *file : {"Instruments/lead.m8i", "Instruments/bass.m8i", "Samples/kick.wav",
                             "Samples/snare.wav", "Themes/night.m8t", "Themes/day.m8t"})
        shell.tree.writeFile(QStringLiteral("M8/") + file, "x");
    const SDCard card = shell.mountCard("M8", "AAAA-0003");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(test::waitUntil([&] { return panel() && panel()->cardID() == card.diskUtilUUID; }));
    const QString full = "10 Songs (20 files), 2 Instruments, 2 Wavs, 2 Themes";
    // Gives an empty string while there is no CONTENTS row, so the wait below simply goes on until
    // the full tally appears.
    const auto contentsRow = [&] {
        for (const auto &[label, value] : panel()->header()->detailRows())
            if (label == "CONTENTS")
                return value;
        return QString();
    };
    ASSERT_TRUE(test::waitUntil([&] { return contentsRow() == full; }));
    for (const auto scale : {M8Theme::TypeScale::md, M8Theme::TypeScale::xl}) {
        SCOPED_TRACE(int(scale));
        Theme::current().install(std::nullopt, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                                 scale);
        window->resize(window->minimumSizeHint());
        // A new theme and size reach the widgets through posted events, and handling those can
        // post more, such as layout requests. One pass might measure a stale layout.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        // The value is found as another LineText under the caption's parent. If there is none the
        // pointer stays null, and the assertion below stops the test before it is used.
        LineText *value = nullptr;
        for (LineText *caption : panel()->header()->findChildren<LineText *>())
            if (caption->text() == "CONTENTS")
                for (LineText *text : caption->parentWidget()->findChildren<LineText *>())
                    if (text != caption)
                        value = text;
        ASSERT_NE(value, nullptr) << "the CONTENTS value is not one elided line";
        const QWidget *row = value->parentWidget();
        // Maps the value's left edge into the row and adds its width, so a value that begins
        // inside but runs past the row's right edge fails.
        EXPECT_LE(value->mapTo(row, QPoint()).x() + value->width(), row->width());
        EXPECT_TRUE(value->displayedText().endsWith(u'…')) << value->displayedText().toStdString();
        // Measured in the label's own font, the shortened text must fit too; ending in "…" doesn't
        // prove that it isn't clipped.
        EXPECT_LE(QFontMetricsF(value->style().font()).horizontalAdvance(value->displayedText()),
                  value->width());
        EXPECT_EQ(value->toolTip(), full);
        const QAccessibleInterface *read = QAccessible::queryAccessibleInterface(value);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->text(QAccessible::Name), full);
    }
    Theme::current().install(std::nullopt, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                             M8Theme::TypeScale::md);
}

// A failed backup in the smallest window at the largest text: the banner's buttons keep their
// whole titles.
TEST_F(BackupTabTest, TheFailureBannerKeepsItsButtonTitlesInTheSmallestWindow)
{
    shell.tree.writeFile("M8/Songs/a.m8s", "song a");
    const SDCard card = shell.mountCard("M8", "AAAA-0004");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(test::waitUntil([&] { return panel() && panel()->cardID() == card.diskUtilUUID; }));
    // The location becomes unavailable after the panel has appeared, so the card is shown normally
    // and it is the backup that fails.
    shell.backup->backupLocationAvailable = [](const QString &) { return false; };
    shell.settings.setBackupBaseDirPath("/nonexistent-drive/Backups");
    // The run is driven directly instead of through buttons, but in the same order: a request, a
    // selection, then the start.
    shell.backup->run().requestBackup(card);
    ASSERT_TRUE(test::waitUntil(
        [&] { return shell.backup->selection().hasBackupSelection(card.diskUtilUUID); }));
    shell.backup->run().startBackup(card);
    ASSERT_TRUE(test::waitUntil([&] {
        return shell.backup->cardState(card.diskUtilUUID).kind == CardState::Kind::failed;
    }));
    Theme::current().install(std::nullopt, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                             M8Theme::TypeScale::xl);
    window->resize(window->minimumSizeHint());
    const auto shownButtons = [&] {
        QList<const M8TextButton *> shown;
        for (const M8TextButton *button : panel()->stateArea()->findChildren<M8TextButton *>())
            if (button->isVisibleTo(panel()))
                shown << button;
        return shown;
    };
    // The new text size reaches the layout in events of its own, however many the machine takes.
    test::waitUntil([&] {
        // The empty check matters because all_of is true for an empty list. The wait's result is
        // dropped on purpose: if time runs out, the loop below names each button that is too
        // narrow.
        const QList<const M8TextButton *> shown = shownButtons();
        return !shown.isEmpty() && std::ranges::all_of(shown, [](const M8TextButton *button) {
            return button->width() >= button->sizeHint().width();
        });
    });
    QStringList titles;
    for (const M8TextButton *button : panel()->stateArea()->findChildren<M8TextButton *>()) {
        if (!button->isVisibleTo(panel()))
            continue;
        titles << button->title();
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->title().toStdString();
    }
    // Guards against a hollow pass: without the failure banner's own button among the titles, the
    // width checks would have measured something else.
    EXPECT_TRUE(titles.contains("Report Problem")) << titles.join(u'|').toStdString();
    Theme::current().install(std::nullopt, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                             M8Theme::TypeScale::md);
}

} // namespace
} // namespace quillo
