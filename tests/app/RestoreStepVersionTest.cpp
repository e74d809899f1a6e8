/*
 * Drives the version step of the restore tab through its real widgets, over backup folders that
 * the tests write themselves. A test writes its version folders, shows the view, waits until the
 * sets are listed and chooses one; only then do the rows, buttons and pending counts mean
 * anything. The models live in the fixture's services and outlast the view, so the tab can be
 * thrown away and made again over the same state. Listing, counting, trashing and exporting finish
 * some time after they are asked for, which is why their results are awaited and not read at once.
 */
#include "backup/BackupRepository.h"
#include "backup/ui/ChangesWindow.h"
#include "cardui/BackupTimelineView.h"
#include "cardui/ComparisonView.h"
#include "cardui/ComparisonViewModel.h"
#include "cardui/MoveVersionToTrashSheet.h"
#include "core/AppNotifications.h"
#include "design/ReduceMotion.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8Badge.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "restore/ui/RestoreView.h"
#include "restore/ui/StepVersion.h"
#include "support/AnnouncedLines.h"
#include "support/ScopedEnv.h"
#include "support/ScopedMount.h"
#include "support/ToldFocus.h"

#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "Clicks.h"
#include "Gallery.h"
#include "ShellServices.h"
#include <gtest/gtest.h>

#include <unistd.h>

namespace quillo {
namespace {

using Reason = VersionTrashRefusal::Reason;
using test::click;
using test::waitUntil;

// The set of the card "M8" with the ID "ABCD-12345678".
const QString kSet = QStringLiteral("M8_12345678");
// The date and time in these names run from year to second, so sorting them as text sorts them by
// age. makeVersion relies on it when it takes the last name as the newest.
const QString kNewer = QStringLiteral("backup-2024-03-02-101500");
const QString kOlder = QStringLiteral("backup-2024-03-01-090000");

// A folder nothing can be written in: for root, who writes in any folder, a read-only file
// system mounted on it for the while (a failure of the test when it cannot be mounted); else a
// folder without write permission.
class ReadOnlyFolder
{
public:
    // The folder must already exist, since neither a permission change nor a mount creates it.
    explicit ReadOnlyFolder(const QString &path) : m_path(path)
    {
        if (::geteuid() != 0) {
            // The early return leaves m_mount null, which tells the destructor to put the
            // permissions back. The execute bit stays so that paths inside the folder can still be
            // looked up and only creating entries fails.
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            return;
        }
        QString whyNot;
        m_mount = test::ScopedMount::readOnlyFileSystem(QStringLiteral("tmpfs"), path, &whyNot);
        // A constructor cannot use the ASSERT macros, as they return from the function, so the
        // failure is recorded and the object is still built.
        if (!m_mount)
            ADD_FAILURE() << "no read-only folder: " << whyNot.toStdString();
    }
    ~ReadOnlyFolder()
    {
        // Without a mount the owner gets write permission back, so that entries can be made and
        // removed in the folder again. A mount belongs to m_mount, which is destroyed right after
        // this body.
        if (!m_mount)
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    const QString &path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<test::ScopedMount> m_mount;
};

class RestoreStepVersionTest : public ::testing::Test
{
protected:
    RestoreStepVersionTest() { overrideReduceMotion(true); }
    ~RestoreStepVersionTest() override
    {
        // The view goes first, while reduced motion is still forced and the models it was built
        // over are alive.
        view.reset();
        overrideReduceMotion(std::nullopt);
    }

    QString base() const { return shell.settings.backupBaseURL(); }

    // A version of the set holding one song; "latest" on the newest made so far.
    void makeVersion(const QString &name)
    {
        shell.tree.writeFile("Backups/" + kSet + "/" + name + "/Songs/a.m8s",
                             ("song " + name).toUtf8());
        // The names are read back from the disk, so versions may be made in any order. The
        // "backup-*" filter keeps the "latest" link, which points to a folder too, out of the
        // list.
        QStringList names = QDir(base() + "/" + kSet).entryList({"backup-*"}, QDir::Dirs);
        names.sort();
        BackupRepository::replaceSymlinkAtomically(base() + "/" + kSet,
                                                   base() + "/" + kSet + "/" + names.last());
    }

    // Writes a manifest holding exactly one edit, counted under its sourceVersionFolder: with
    // kOlder the step reports {kOlder: 1}. The file goes straight to disk, so a step already
    // showing must be told to count again, as recount does.
    void writePendingEdit(const QString &version)
    {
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
        shell.tree.writeFile("Backups/.edits/" + kSet + "/manifest.json",
                             QJsonDocument(QJsonObject{{"schemaVersion", 2},
                                                       {"backupRootName", kSet},
                                                       {"edits", QJsonArray{edit}}})
                                 .toJson());
    }

    // The tab on the version step, the sets listed.
    RestoreView &showView()
    {
        view = std::make_unique<RestoreView>(*shell.restore, *shell.cards, *shell.pendingEdits,
                                             *shell.versionTrash, QList<RestoreView::PendingSet>{});
        view->resize(900, 560);
        view->show();
        // The step is set first so that the view has a version step for step() to return. The
        // listing that starts next ends later, so callers go on with listed().
        shell.restore->setStep(
            RestoreViewModel::Step::at(RestoreViewModel::Step::Kind::selectVersion));
        shell.restore->loadSets();
        return *view;
    }

    // The tab made anew over the same model, as a tab switch makes it, shown and active.
    void remakeView()
    {
        // Reset before the new view is built: assigning alone would construct the second tab while
        // the first still exists over the same models.
        view.reset();
        view = std::make_unique<RestoreView>(*shell.restore, *shell.cards, *shell.pendingEdits,
                                             *shell.versionTrash, QList<RestoreView::PendingSet>{});
        view->resize(900, 560);
        view->show();
        // Keyboard focus needs an active window. The assertion returns only from this helper, so a
        // caller has to wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        QCoreApplication::processEvents();
    }

    // Both conditions count: a model that is not loading may still hold the earlier list, so the
    // size must match too. It cannot tell a reload that leaves the number of sets the same.
    bool listed(int sets)
    {
        return waitUntil([&] {
            return !shell.restore->isLoadingSets() && shell.restore->availableSets().size() == sets;
        });
    }

    // Picks the set and waits for its pending counts.
    void chooseSet(int row)
    {
        // The generation is read before the selection, so a count that finishes quickly is not
        // missed. The counts themselves would not do as a signal, as a set without edits may have
        // the same empty result before and after.
        const quint64 before = step().pendingCountsGeneration();
        shell.restore->selectSet(shell.restore->availableSets().at(row));
        ASSERT_TRUE(waitUntil([&] { return step().pendingCountsGeneration() > before; }));
    }

    void recount()
    {
        const quint64 before = step().pendingCountsGeneration();
        step().refreshPendingCounts();
        ASSERT_TRUE(waitUntil([&] { return step().pendingCountsGeneration() > before; }));
    }

    // Dereferences without a check, so call it only after showView and while the tab is on the
    // version step.
    StepVersion &step() { return *view->stepVersion(); }
    QList<BackupTimelineRow *> rows() { return step().timeline()->rows(); }
    // Searches the current rows on each call, since a reload may replace them. It gives nullptr
    // for a version not listed, which a wait during a reload has to test for.
    BackupTimelineRow *row(const QString &name)
    {
        for (BackupTimelineRow *r : rows())
            if (r->version().folderName == name)
                return r;
        return nullptr;
    }

    // Declared before the view, so it is destroyed after it.
    test::ShellServices shell;
    std::unique_ptr<RestoreView> view;
};

TEST_F(RestoreStepVersionTest, ListsSetsAndAppliesTheTrashRuleToTheChosenOne)
{
    RestoreView &restore = showView();
    ASSERT_TRUE(listed(0));
    EXPECT_TRUE(step().showsNoVersions());
    EXPECT_FALSE(step().compareButton()->isVisible());

    // The list follows the backups: one version, then two.
    makeVersion(kOlder);
    // makeVersion only writes files; this notice is what makes the model list the backups again.
    AppNotifications::postBackupsDidChange(base());
    ASSERT_TRUE(listed(1));
    chooseSet(0);
    EXPECT_FALSE(step().showsNoVersions());
    ASSERT_EQ(rows().size(), 1);
    EXPECT_FALSE(step().compareButton()->isVisible());
    EXPECT_EQ(step().trashRefusal(rows()[0]->version()), VersionTrashRefusal(Reason::lastVersion));
    EXPECT_FALSE(rows()[0]->trashButton()->isEnabled());
    // The tab opens the note editor and the browser; no target card: no APPLY.
    EXPECT_NE(rows()[0]->noteButton(), nullptr);
    EXPECT_NE(rows()[0]->browseButton(), nullptr);

    makeVersion(kNewer);
    AppNotifications::postBackupsDidChange(base());
    // Waits for the rows and not for listed(1), which would hold at once: the new version joins
    // the same set, so the number of sets stays 1.
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 2; }));
    EXPECT_TRUE(step().compareButton()->isVisible());
    EXPECT_TRUE(row(kNewer)->latestBadge());
    EXPECT_TRUE(row(kOlder)->trashButton()->isEnabled());

    // Pending edits taken from the older version: its badge and refusal, no APPLY button.
    writePendingEdit(kOlder);
    recount();
    EXPECT_EQ(step().pendingPerVersion(), (QHash<QString, int>{{kOlder, 1}}));
    EXPECT_EQ(row(kOlder)->trashButton()->toolTip(),
              "Move to Trash — THIS BACKUP HAS PENDING EDITS");
    EXPECT_EQ(row(kOlder)->pendingBadge()->displayedText(), "1 PENDING");
    EXPECT_EQ(row(kOlder)->applyButton(), nullptr);

    // A lease on any card refuses the rest while it is held.
    const Lease lease = shell.lock.acquire(VolumeUUID{"OTHER-CARD"}, OperationKind::browse);
    // The newer version is the one to watch, because the older is already refused for its pending
    // edits.
    ASSERT_TRUE(waitUntil([&] { return !row(kNewer)->trashButton()->isEnabled(); }));
    EXPECT_EQ(row(kNewer)->trashButton()->toolTip(),
              "Move to Trash — A BACKUP OR RESTORE IS RUNNING");
    shell.lock.release(lease);
    ASSERT_TRUE(waitUntil([&] { return row(kNewer)->trashButton()->isEnabled(); }));

    // Clicking a version hands it to the restore model and moves on; Back shows it chosen.
    click(row(kOlder)->textBlock());
    ASSERT_TRUE(
        waitUntil([&] { return shell.restore->selection().selectedVersion().has_value(); }));
    EXPECT_EQ(shell.restore->selection().selectedVersion()->folderName, kOlder);
    EXPECT_EQ(shell.restore->step().kind, RestoreViewModel::Step::Kind::selectFolders);
    // Choosing a version has moved the wizard to the folders, so step() may be used again only
    // after going back.
    restore.goBack();
    ASSERT_NE(restore.stepVersion(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return row(kOlder) && row(kOlder)->isSelected(); }));
}

TEST_F(RestoreStepVersionTest, TrashSheetMovesTheVersionAndTheListReloads)
{
    // The home trash lies under XDG_DATA_HOME, so this keeps the trashed version inside the test's
    // own tree and out of the user's trash.
    const test::ScopedEnv dataHome("XDG_DATA_HOME", shell.tree.mkdir("data").toUtf8());
    makeVersion(kOlder);
    makeVersion(kNewer);
    showView();
    ASSERT_TRUE(listed(1));
    chooseSet(0);
    ASSERT_EQ(rows().size(), 2);

    // The latest version goes; "latest" moves to the older one and the timeline reloads.
    click(row(kNewer)->trashButton());
    MoveVersionToTrashSheet *sheet = step().trashSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(step().trashRequest()->version.folderName, kNewer);
    EXPECT_TRUE(sheet->isVisible());
    click(sheet->moveButton());
    // Asks the step again and leaves the held pointer alone, as the sheet may be deleted once it
    // closes.
    ASSERT_TRUE(waitUntil([&] { return step().trashSheet() == nullptr; }));
    EXPECT_FALSE(step().trashRequest().has_value());
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 1; }));
    EXPECT_EQ(rows()[0]->version().folderName, kOlder);
    EXPECT_TRUE(rows()[0]->latestBadge());
    // The link is checked on the disk as well, since the badge alone shows only what the timeline
    // believes.
    EXPECT_EQ(QFileInfo(base() + "/" + kSet + "/latest").symLinkTarget(),
              base() + "/" + kSet + "/" + kOlder);
}

TEST_F(RestoreStepVersionTest, CompareAndExportFromTheStep)
{
    makeVersion(kOlder);
    makeVersion(kNewer);
    showView();
    ASSERT_TRUE(listed(1));
    chooseSet(0);

    click(step().compareButton());
    ASSERT_NE(step().comparison(), nullptr);
    EXPECT_EQ(step().comparison()->model().versions().size(), 2);
    step().comparison()->close();

    QString asked;
    std::function<void(const QString &)> answer;
    const QString zip = shell.tree.path("out");
    // Stands in for the save dialog and keeps the callback without calling it, so the test decides
    // when the user answers. It captures locals by reference, so they must outlive its use.
    step().askExportDestination = [&](const BackupVersion &v,
                                      std::function<void(const QString &)> chosen) {
        asked = v.folderName;
        answer = std::move(chosen);
    };
    EXPECT_FALSE(step().showsExportArea());
    click(row(kOlder)->exportButton());
    EXPECT_EQ(asked, kOlder);
    // The user answers once the versions' sizes are read; the wizard stays on the step.
    ASSERT_TRUE(waitUntil([&] { return !shell.restore->isLoadingVersionSizes(); }));
    QCoreApplication::processEvents();
    answer(zip);
    // Exporting must not count as choosing: unlike a click on the row's text, it leaves the
    // selection empty.
    EXPECT_EQ(shell.restore->step().kind, RestoreViewModel::Step::Kind::selectVersion);
    EXPECT_FALSE(shell.restore->selection().selectedVersion().has_value());
    EXPECT_TRUE(step().showsExportArea());
    ASSERT_TRUE(waitUntil([&] { return step().exportStatusText().startsWith("Export complete!"); }))
        << step().exportStatusText().toStdString() << " / "
        << shell.restore->exportProgress().value_or("none").toStdString();
    EXPECT_EQ(step().exportPercentText(), "100%");
    // The destination was given as "out" and the file appears as "out.zip". The dialog test gives
    // a name already ending in ".zip" and expects the file at exactly that path.
    EXPECT_TRUE(QFileInfo::exists(zip + ".zip"));

    // 0.994 is 99.4 percent and shows as "99%", so an export that is nearly done does not yet read
    // as finished.
    const std::pair<double, QString> percents[] = {{0.0, "0%"}, {0.994, "99%"}, {1.0, "100%"}};
    for (const auto &[fraction, text] : percents)
        EXPECT_EQ(StepVersion::percentText(fraction), text);
}

// Export as ZIP by keys, through the save dialog: its outcome, a failure or a success, is told
// once as it appears and not again as the tab shows again; the focus comes back to its button
// and stays there while the result shows and after.
TEST_F(RestoreStepVersionTest, ExportTellsItsOutcomeOnceAndTheFocusComesBackToItsButton)
{
    // The result area leaves by the clock. With a manual clock it stays however long the steps
    // below take, until the test moves the time.
    shell.useManualClockForRestore();
    makeVersion(kOlder);
    makeVersion(kNewer);
    showView();
    ASSERT_TRUE(listed(1));
    chooseSet(0);
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const ReadOnlyFolder readOnly(shell.tree.mkdir("read-only"));

    const struct {
        const char *name;
        QString path;
        const char *told;
    } cases[] = {
        {"a read-only folder", readOnly.path() + "/out.zip", "Export failed: "},
        {"a folder that takes it", shell.tree.path("out.zip"), "Export complete! ("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Looked up in each round, because remaking the tab destroys the former button. The
        // guarded pointer turns null if the row is rebuilt during the export, which the check
        // further down would catch.
        const QPointer<M8IconButton> button = row(kOlder)->exportButton();
        KeyboardFocus::focus(*button, Qt::TabFocusReason);
        // Starts listening before the key press, so that no line is missed.
        test::AnnouncedLines told;
        QTest::keyClick(button, Qt::Key_Return);
        QFileDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            dialog = view->findChild<QFileDialog *>();
            return dialog && dialog->isVisible();
        }));
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == dialog; }));
        // Typed into its name field, then Return.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // "fileNameEdit" is the object name inside Qt's own file dialog; a native dialog would
        // have no such child and the test would stop here.
        ASSERT_NE(name, nullptr);
        name->setText(c.path);
        QTest::keyClick(name, Qt::Key_Return);
        QStringList lines;
        ASSERT_TRUE(waitUntil([&] {
            // Lines are gathered over all polls, so the count below covers everything told up to
            // the first poll that found something.
            lines += told.take();
            return !lines.isEmpty();
        }));
        ASSERT_EQ(lines.size(), 1) << lines.join(" | ").toStdString();
        EXPECT_TRUE(lines[0].startsWith(c.told)) << lines[0].toStdString();
        EXPECT_EQ(step().exportStatusText(), lines[0]);
        // The file must exist exactly when success was told: the failed export leaves nothing at
        // its path.
        EXPECT_EQ(QFileInfo::exists(c.path), QString(c.told).startsWith("Export complete"));
        ASSERT_TRUE(button);
        EXPECT_TRUE(waitUntil([&] { return button->hasFocus(); }))
            << (QApplication::focusWidget()
                    ? test::ToldFocus::nameOf(QApplication::focusWidget()).toStdString()
                    : "no focus");

        // The tab away and back, which makes its screen anew: the result still shows, untold.
        ASSERT_NO_FATAL_FAILURE(remakeView());
        // The listener from before the export is still in place, so an empty result means the
        // remade tab told nothing.
        EXPECT_EQ(told.take(), QStringList());
        EXPECT_EQ(step().exportStatusText(), lines[0]);

        // The area must be gone right after the advance, with no wait, and the button must be
        // usable for the next round.
        shell.clock.advance(std::chrono::seconds(2));
        EXPECT_FALSE(step().showsExportArea());
        EXPECT_TRUE(row(kOlder)->exportButton()->isEnabled());
    }
}

// Pictures of the timeline, the trash sheet and the changes window in both schemes.
TEST_F(RestoreStepVersionTest, GalleryOfTheTimelineScreens)
{
    makeVersion(kOlder);
    makeVersion(kNewer);
    shell.tree.writeFile("Backups/" + kSet + "/" + kNewer + "/.m8backup-note", "before the gig");
    writePendingEdit(kOlder);
    showView();
    ASSERT_TRUE(listed(1));
    chooseSet(0);
    shell.restore->selectVersion(shell.restore->availableSets()[0].versions[0]);
    // Selecting a version moves the wizard on; going back pictures the timeline with that version
    // chosen.
    view->goBack();
    const auto install = [](M8Theme::ColorScheme scheme) {
        Theme::current().install(scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        return QString(scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light");
    };
    const M8Theme::ColorScheme schemes[] = {M8Theme::ColorScheme::dark,
                                            M8Theme::ColorScheme::light};
    for (const auto scheme : schemes) {
        const QString suffix = install(scheme);
        EXPECT_TRUE(test::saveToGallery(*view, "timeline" + suffix));
        click(row(kNewer)->trashButton());
        ASSERT_NE(step().trashSheet(), nullptr);
        // The size is worked out after the sheet opens, so a picture taken earlier would lack it.
        ASSERT_TRUE(waitUntil([&] { return step().trashSheet()->freedSize().has_value(); }));
        EXPECT_TRUE(test::saveToGallery(*step().trashSheet(), "trash-sheet" + suffix));
        // Closes the sheet without moving anything, so the second scheme still finds both
        // versions.
        step().trashSheet()->reject();
        ASSERT_TRUE(waitUntil([&] { return step().trashSheet() == nullptr; }));
    }

    // The card differs from its latest backup: songs added, one deleted.
    shell.tree.writeFile("M8/Songs/Zeta.m8s", "z");
    shell.tree.writeFile("M8/Songs/alpha.m8s", "a");
    // The latest backup holds only "a.m8s", while the card holds "Zeta.m8s" and "alpha.m8s": two
    // songs added and one deleted.
    const SDCard card = shell.mountCard("M8", "ABCD-12345678");
    // The card must map to the set written above, or the window would have no backup to compare
    // with. The name "M8" and the part of the ID after the dash give "M8_12345678".
    ASSERT_EQ(card.setFolderName(), kSet);
    for (const auto scheme : schemes) {
        const QString suffix = install(scheme);
        ChangesWindowController::open(*shell.backup, *shell.cards, card);
        QWidget *window = ChangesWindowController::shared().window();
        ASSERT_NE(window, nullptr);
        // The content may not yet be the detail view, or not yet show its list, so both are
        // awaited before the picture.
        ASSERT_TRUE(waitUntil([&] {
            auto *content =
                qobject_cast<ChangesDetailView *>(ChangesWindowController::shared().content());
            return content && content->mainArea() == ChangesDetailView::MainArea::list;
        }));
        EXPECT_TRUE(test::saveToGallery(*window, "changes-window" + suffix));
        window->close();
    }
    // The theme is shared by the whole process, so the last scheme installed would otherwise carry
    // over into later tests.
    Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                             M8Theme::TypeScale::md);
}

} // namespace
} // namespace quillo
