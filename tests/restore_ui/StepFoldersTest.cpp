/*
 * Checks the folder step against a live view model: the fixture writes a backup version to disk,
 * chooseVersion() makes it the current one, and a StepFolders built over model() is then read back
 * while the selection changes. Changes go in through the selection object or through the page's
 * own buttons, and come out as visible text, summary lines or accessibility data. Folder listings
 * arrive after the click that asks for them, so the tests wait for the path to appear in
 * folderChildren() and run the event loop once before they read the rows. The text functions are
 * static and are tested without a model.
 */
#include "restore/ui/StepFolders.h"

#include "design/M8Accessible.h"
#include "design/components/LineText.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8Toggle.h"
#include "restore/RestoreFixture.h"
#include "restore/ui/StepConfirm.h"
#include "support/AnnouncedLines.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

#include "restore_ui/Snapshot.h"

#include <algorithm>
#include <functional>

namespace quillo::test {
namespace {

using Mode = RestoreViewModel::RestoreMode;
using SongsMode = RestoreViewModel::SongsRestoreMode;

// Adds two helpers to the shared fixture: texts() reads the page as a user would see it, and
// setFolder() sets a folder by name to a wanted state where the selection itself is asked to
// toggle by id.
class StepFoldersTest : public RestoreFixture
{
protected:
    // Every line of text the step shows.
    static QStringList texts(const QWidget &step)
    {
        // isVisibleTo() asks whether a line would be seen if the step itself were shown. That lets
        // tests read a page on which show() was not called, while lines in closed or hidden parts
        // are still left out.
        QStringList shown;
        for (const LineText *line : step.findChildren<LineText *>())
            if (line->isVisibleTo(&step))
                shown.append(line->text());
        return shown;
    }

    // Toggles just when the folder's state differs from the wanted one, so a second call with the
    // same value changes nothing. A name that matches no folder leaves the selection as it is and
    // shows up in the expectations that follow.
    void setFolder(const QString &name, bool selected)
    {
        for (const FolderSelection &folder : model().selection().availableFolders())
            if (folder.name == name && folder.selected != selected)
                model().selection().toggleFolder(folder.id);
    }
};

// The cases pin the order in which the forms are tried: a positive count of single songs wins,
// then a positive count of subpaths, then the plain "n of m root folders". With 0 roots, 1 subpath
// and 1 song the first form applies, in the singular for both.
TEST(StepFoldersText, SummaryTakesTheFirstFormThatApplies)
{
    // `songs` may be nullopt or 0, and both lead past the songs form: 2 subpaths with 0 songs read
    // "0 root + 2 subpaths", without "+ 0 songs".
    struct Case {
        int roots, total, subpaths;
        std::optional<int> songs;
        const char *expected;
    };
    const Case cases[] = {
        {2, 5, 0, std::nullopt, "Folders (2 of 5 root folders)"},
        {1, 5, 3, std::nullopt, "Folders (1 root + 3 subpaths)"},
        {0, 5, 0, 4, "Folders (0 root + 0 subpaths + 4 songs)"},
        {0, 5, 1, 1, "Folders (0 root + 1 subpath + 1 song)"},
        {1, 5, 1, std::nullopt, "Folders (1 root + 1 subpath)"},
        // Single songs with none chosen fall through to the other forms.
        {0, 5, 2, 0, "Folders (0 root + 2 subpaths)"},
        {3, 5, 0, 0, "Folders (3 of 5 root folders)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StepFolders::summaryText(c.roots, c.total, c.subpaths, c.songs), c.expected);
    // Unlike the summary, the samples line has no singular and keeps "sample(s)" for one. The
    // loading line takes the folder's name in lower case, so "Samples" becomes "samples".
    EXPECT_EQ(StepFolders::samplesText(1), "1 referenced sample(s) will be auto-included");
    EXPECT_EQ(StepFolders::loadingText("Samples"), "Loading samples\u2026");
}

// One page is kept through the change of mode, so the test also shows that an open page follows
// the model and need not be built again.
TEST_F(StepFoldersTest, OpensInFullBackupModeWithItsCard)
{
    makeM8Version();
    chooseVersion();
    StepFolders step(model());

    EXPECT_FALSE(step.showsEmptyState());
    EXPECT_EQ(step.modeControl()->selection().toInt(), int(Mode::fullBackup));
    const QStringList shown = texts(step);
    for (const char *text :
         {"MODE", "FULL BACKUP", "RESTORE", "All folders and files from this backup version",
          "POLICY", "Uses rsync -u, so newer files already on the target stay untouched"})
        EXPECT_TRUE(shown.contains(text)) << text;
    // The snapshot resizes the page and replaces its palette. The checks after it depend on text
    // and selection, not on size or colour.
    snapshot(step, "folders-full-backup");

    // The folders start out selected, so the first summary in this mode is 4 of 4 although nothing
    // was chosen by hand.
    model().selection().setRestoreMode(Mode::folders);
    EXPECT_EQ(step.summary(), "Folders (4 of 4 root folders)");
    EXPECT_FALSE(texts(step).contains("FULL BACKUP"));
    // The summary counts the selection and not the rows on screen, so closing the group must leave
    // it as it was.
    step.setFoldersExpanded(false);
    EXPECT_EQ(step.summary(), "Folders (4 of 4 root folders)");
    EXPECT_EQ(step.expandButton("Samples"), nullptr); // closed group: no rows
}

// Measures real geometry, so this page is given a size, shown and taken through one turn of the
// event loop; before that the layout may not have placed the switches.
TEST_F(StepFoldersTest, TheFolderSwitchesStandApart)
{
    makeM8Version();
    chooseVersion();
    StepFolders step(model());
    model().selection().setRestoreMode(Mode::folders);
    step.resize(700, 700);
    step.show();
    QCoreApplication::processEvents();

    QList<QRect> switches;
    // The switches may sit in different parent widgets, so their positions are mapped to the step
    // to be comparable.
    for (const M8Toggle *toggle : step.findChildren<M8Toggle *>())
        if (toggle->isVisibleTo(&step))
            switches.append(QRect(toggle->mapTo(&step, QPoint()), toggle->size()));
    // One switch for each root folder. This has to be an ASSERT: with no switches or a single one
    // the loop below would compare nothing and pass.
    ASSERT_EQ(switches.size(), 4);
    // findChildren() goes by the object tree, which need not match the order on screen, so
    // neighbours are found by sorting from top to bottom.
    std::sort(switches.begin(), switches.end(),
              [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A switch at top 10
    // and 20 high has its bottom at 29; the next one at 34 leaves 34 - 29 - 1 = 4 pixels, which
    // just passes.
    for (int i = 1; i < switches.size(); ++i)
        EXPECT_GE(switches[i].top() - switches[i - 1].bottom() - 1, 4) << i;
}

// A version that holds nothing but a loose file gives the page no folder to offer.
TEST_F(StepFoldersTest, AVersionWithoutFoldersShowsOnlyTheEmptyState)
{
    writeVersionFile("loose.txt", "no folders here");
    chooseVersion();
    StepFolders step(model());

    EXPECT_TRUE(step.showsEmptyState());
    // isHidden() tells whether the control was itself hidden. isVisible() would be false here in
    // either case, as the page has not been shown.
    EXPECT_TRUE(step.modeControl()->isHidden());
    // There is nothing to choose, so the step must let the user go on; otherwise the restore would
    // be stuck on an empty page.
    EXPECT_TRUE(model().selection().canProceedFromFolders());
    snapshot(step, "folders-empty");
}

// Follows one folder through its states: switched off, it opens and asks for its listing; switched
// on, it shuts and its chevron is disabled; switched off again, it comes back as it was left.
TEST_F(StepFoldersTest, ChevronsOpenOnlySwitchedOffFoldersAndLoadTheirListing)
{
    makeM8Version();
    chooseVersion();
    RestoreViewModel &vm = model();
    StepFolders step(vm);
    vm.selection().setRestoreMode(Mode::folders);
    vm.selection().setAllFolders(false);
    EXPECT_EQ(step.summary(), "Folders (0 of 4 root folders)");
    EXPECT_TRUE(vm.selection().loadingFolderChildren().isEmpty()) << "None lists nothing by itself";

    // The listing is marked as loading the moment the open row asks for it: the row then
    // shows its loading line.
    QString loadingShown;
    // The loading line may be gone by the time the wait below returns, so its text is caught from
    // inside the signal and compared afterwards.
    QObject::connect(&vm.selection(), &RestoreSelection::loadingFolderChildrenChanged, &step, [&] {
        if (vm.selection().loadingFolderChildren().contains("Samples"))
            if (auto *line = step.findChild<LineText *>("loading:Samples"))
                loadingShown = line->text();
    });
    QAbstractButton *chevron = step.expandButton("Samples");
    ASSERT_NE(chevron, nullptr);
    EXPECT_TRUE(chevron->isEnabled());
    EXPECT_EQ(chevron->toolTip(), "Show subfolders");
    chevron->click();
    ASSERT_TRUE(waitUntil([&] { return vm.selection().folderChildren().contains("Samples"); }));
    EXPECT_EQ(loadingShown, "Loading samples\u2026");
    // The model has the listing now; this turn of the event loop lets the page catch up before its
    // rows are read.
    QCoreApplication::processEvents();
    // drums/ first, then the files; nothing chosen yet.
    EXPECT_TRUE(texts(step).contains("0 of 3"));
    // The three counted entries are drums, kick.wav and unused.wav. A sub-directory counts as one
    // entry, whatever it holds, and carries the extra text "folder".
    for (const char *name : {"drums", "folder", "kick.wav", "unused.wav"})
        EXPECT_TRUE(texts(step).contains(name)) << name;

    // A sub-directory opens to its own list, read once.
    step.expandButton("Samples/drums")->click();
    // A sub-directory's listing is kept under its path from the version's root, "Samples/drums",
    // and not under its bare name.
    ASSERT_TRUE(
        waitUntil([&] { return vm.selection().folderChildren().contains("Samples/drums"); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(texts(step).contains("snare.wav"));
    snapshot(step, "folders-subpaths");

    // Switched on, the folder closes and its chevron tells why it cannot open.
    setFolder("Samples", true);
    // Asked for again, so the check does not depend on the row having kept the same button.
    chevron = step.expandButton("Samples");
    EXPECT_FALSE(chevron->isEnabled());
    EXPECT_EQ(chevron->toolTip(), "Deselect the folder to pick individual subpaths");
    EXPECT_FALSE(texts(step).contains("kick.wav"));
    // Off again: the list is back at once, with its open sub-directory.
    setFolder("Samples", false);
    // There is no wait here on purpose: this holds as long as the page and the model keep the
    // listings and the open paths while the folder is switched on.
    EXPECT_TRUE(texts(step).contains("kick.wav"));
    EXPECT_TRUE(texts(step).contains("snare.wav"));
}

TEST_F(StepFoldersTest, AnEmptyFolderListsNoSubfolders)
{
    makeM8Version();
    // mkdir() is given a path below the tree's root, so the version's folder is made relative to
    // it first. The directory must exist before chooseVersion() for Themes to be among the folders
    // offered.
    tree.mkdir(QDir(tree.root()).relativeFilePath(versionFolder) + "/Themes");
    chooseVersion();
    RestoreViewModel &vm = model();
    StepFolders step(vm);
    vm.selection().setRestoreMode(Mode::folders);
    setFolder("Themes", false);
    step.expandButton("Themes")->click();
    // An empty listing still puts its key into folderChildren(), which is how "read and found
    // empty" is told from "not read yet".
    ASSERT_TRUE(waitUntil([&] { return vm.selection().folderChildren().contains("Themes"); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(texts(step).contains("0 of 0"));
    EXPECT_TRUE(texts(step).contains("No subfolders found."));
}

// Goes from the whole Songs folder to single songs and back, checking that the counts on the rows,
// the summary and the samples line move together.
TEST_F(StepFoldersTest, SingleSongsCountTheirSamplesAndTagTheSongsRow)
{
    makeM8Version();
    chooseVersion();
    RestoreViewModel &vm = model();
    StepFolders step(vm);
    vm.selection().setRestoreMode(Mode::folders);
    vm.selection().setAllFolders(false);
    step.expandButton("Songs")->click();
    // In an M8 version the Songs row opens to the choice between the whole folder and single
    // songs, not to a directory listing, so there is nothing to wait for.
    EXPECT_TRUE(texts(step).contains("All songs in Songs/ will be restored."));

    vm.selection().setSongsRestoreMode(SongsMode::individual);
    const QStringList shown = texts(step);
    EXPECT_TRUE(shown.contains("single songs"));
    EXPECT_TRUE(shown.contains("2 of 2"));
    EXPECT_TRUE(shown.contains("1 samples")); // alpha: one sample, no singular
    EXPECT_TRUE(shown.contains("2 samples"));
    // Entering single-song mode starts with both songs chosen. They do not make Songs a chosen
    // root, so the root count stays 0.
    EXPECT_EQ(step.summary(), "Folders (0 root + 0 subpaths + 2 songs)");
    // The line counts distinct files: alpha uses one sample and beta two, but one is common to
    // both, so the total is 2 and not 3.
    EXPECT_EQ(step.samplesLine(), "2 referenced sample(s) will be auto-included");
    snapshot(step, "folders-single-songs");

    vm.selection().toggleSong(
        vm.selection().availableSongs().last().id); // beta off: alpha's one sample left
    EXPECT_TRUE(texts(step).contains("1 of 2"));
    EXPECT_EQ(step.summary(), "Folders (0 root + 0 subpaths + 1 song)");
    EXPECT_EQ(step.samplesLine(), "1 referenced sample(s) will be auto-included");

    // Samples chosen whole: nothing to include; All: back to the whole Songs folder.
    setFolder("Samples", true);
    EXPECT_EQ(step.samplesLine(), "");
    vm.selection().setAllFolders(true);
    EXPECT_FALSE(texts(step).contains("single songs"));
    EXPECT_EQ(step.summary(), "Folders (4 of 4 root folders)");
}

// A switch flipped changes the rows in place: every row stays, and only a folder that opens
// adds rows below it.
TEST_F(StepFoldersTest, RowsFollowTheSelectionInPlace)
{
    makeM8Version();
    chooseVersion();
    RestoreViewModel &vm = model();
    StepFolders step(vm);
    vm.selection().setRestoreMode(Mode::folders);
    vm.selection().setAllFolders(false);
    step.expandButton("Songs")->click();
    vm.selection().setSongsRestoreMode(SongsMode::individual);
    // A QPointer turns null when its widget is destroyed, so a row that was thrown away and
    // rebuilt is noticed even if an equal one took its place.
    QList<QPointer<QWidget>> shown;
    for (QWidget *widget : step.findChildren<QWidget *>())
        if (widget->isVisibleTo(&step))
            shown.append(widget);
    const auto allStay = [&] {
        // deleteLater() merely posts an event. Sending the pending ones now destroys the widgets
        // given up so far; without this a replaced row would still look alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<QWidget> &widget : shown)
            if (!widget)
                return false;
        return true;
    };

    vm.selection().toggleSong(vm.selection().availableSongs().first().id);
    EXPECT_TRUE(texts(step).contains("1 of 2"));
    setFolder("Instruments", true);
    // Instruments is the one root. The songs chosen singly are counted on their own and not as the
    // Songs folder.
    EXPECT_EQ(step.summary(), "Folders (1 root + 0 subpaths + 1 song)");
    setFolder("Instruments", false);
    vm.selection().toggleSong(vm.selection().availableSongs().first().id);
    EXPECT_TRUE(texts(step).contains("2 of 2"));
    EXPECT_TRUE(allStay());

    step.expandButton("Samples")->click();
    ASSERT_TRUE(waitUntil([&] { return vm.selection().folderChildren().contains("Samples"); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(texts(step).contains("kick.wav"));
    EXPECT_TRUE(allStay());
}

// What a screen reader meets: every element it can focus or operate says what it is.
TEST_F(StepFoldersTest, EveryControlAScreenReaderMeetsHasAName)
{
    makeM8Version();
    chooseVersion();
    RestoreViewModel &vm = model();
    StepFolders step(vm);
    step.resize(700, 700);
    step.show();
    // Walks the accessibility tree from the page down and collects the roles of elements without a
    // name. The callers join the result, so a failure prints the roles and a pass compares two
    // empty strings.
    const auto unnamed = [&] {
        QStringList found;
        // A std::function, because the lambda calls itself for the children.
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *element) {
            const QAccessible::State state = element->state();
            // An invisible element ends the walk for its whole subtree. The page must therefore be
            // shown before the walk, or it would stop at the root and report nothing.
            if (state.invisible)
                return;
            const QAccessibleActionInterface *actions = element->actionInterface();
            if ((state.focusable || (actions && !actions->actionNames().isEmpty())) &&
                element->text(QAccessible::Name).isEmpty())
                found << QString::number(int(element->role()), 16); // the role, in hex
            for (int i = 0; i < element->childCount(); ++i)
                if (QAccessibleInterface *child = element->child(i))
                    walk(child);
        };
        walk(QAccessible::queryAccessibleInterface(&step));
        return found;
    };
    EXPECT_EQ(unnamed().join(' '), ""); // full backup: the mode control

    vm.selection().setRestoreMode(Mode::folders);
    vm.selection().setAllFolders(false);
    step.expandButton("Songs")->click();
    vm.selection().setSongsRestoreMode(SongsMode::individual);
    EXPECT_EQ(unnamed().join(' '), ""); // chevrons, the songs mode control, the song rows
}

// The restore mode's panel reads its choice in force with its name, the new one told as it
// changes.
TEST_F(StepFoldersTest, TheRestoreModeReadsItsChoice)
{
    makeM8Version();
    chooseVersion();
    RestoreViewModel &vm = model();
    StepFolders step(vm);
    QAccessibleInterface *mode = QAccessible::queryAccessibleInterface(step.modeControl());
    EXPECT_EQ(mode->role(), QAccessible::Grouping);
    EXPECT_EQ(mode->text(QAccessible::Name), "Restore mode, Full Backup");
    int renamed = 0;
    // Counts name changes of the mode control alone; events for other objects, and other events
    // for this one, pass by.
    M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
        if (type == QAccessible::NameChanged && object == step.modeControl())
            ++renamed;
    });
    // The watcher is set for the whole program and refers to locals of this test. Declared after
    // them, the guard runs before they are destroyed.
    const auto unwatch = qScopeGuard([] { M8Accessible::setChangeWatcher({}); });
    vm.selection().setRestoreMode(Mode::folders);
    EXPECT_EQ(mode->text(QAccessible::Name), "Restore mode, Folders");
    EXPECT_EQ(renamed, 1);
}

// A None or All button is named by the list it clears or fills, and its press is told with what
// the list holds then; a chevron is an expandable button named by what it shows, expanded while
// open and never checked, and the group's names the count of the chosen folders.
TEST_F(StepFoldersTest, NoneAllAndTheChevronsTellWhatTheyDo)
{
    makeM8Version();
    chooseVersion();
    RestoreViewModel &vm = model();
    StepFolders step(vm);
    step.resize(700, 700);
    step.show();
    vm.selection().setRestoreMode(Mode::folders);
    QCoreApplication::processEvents();
    // Finds the first visible widget by the name a reader would hear, and gives null if there is
    // none.
    const auto named = [&](const QString &name) -> QWidget * {
        for (QWidget *widget : step.findChildren<QWidget *>()) {
            if (widget->isVisibleTo(&step) &&
                QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name) == name)
                return widget;
        }
        return nullptr;
    };
    // Presses through the accessibility action, as a screen reader does. The ASSERT returns from
    // this lambda alone: a missing button is recorded as a failure and the test goes on.
    const auto press = [](QWidget *button) {
        ASSERT_NE(button, nullptr);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(button);
        element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    EXPECT_NE(named("Folders (4 of 4 root folders)"), nullptr) << "the group's chevron";

    // Created once the page is set up, so what it collects comes from the presses. take() also
    // empties it, or the second list below would still hold the first line.
    AnnouncedLines told;
    press(named("None of the folders"));
    EXPECT_EQ(told.take(), QStringList{"Folders (0 of 4 root folders)"});
    QWidget *group = nullptr;
    // The name contains the count, so it changed with the press and the chevron has to be found
    // under its new name.
    for (QAbstractButton *button : step.findChildren<QAbstractButton *>())
        if (button->isVisibleTo(&step) && QAccessible::queryAccessibleInterface(button)->text(
                                              QAccessible::Name) == "Folders (0 of 4 root folders)")
            group = button;
    ASSERT_NE(group, nullptr);
    // Open, with nothing chosen: it reads open, not checked.
    QAccessibleInterface *groupElement = QAccessible::queryAccessibleInterface(group);
    EXPECT_EQ(groupElement->role(), QAccessible::Button);
    EXPECT_TRUE(groupElement->state().expanded);
    EXPECT_FALSE(groupElement->state().checked);
    EXPECT_FALSE(groupElement->state().checkable);
    press(named("All of the folders"));
    EXPECT_EQ(told.take(), QStringList{"Folders (4 of 4 root folders)"});
    // This changes the model without a press. The next take() expects the line about Samples and
    // no other, so neither this nor the opening of the row may be announced.
    vm.selection().setAllFolders(false);

    // Opening Samples: its chevron reads as a button that is expanded.
    QAbstractButton *chevron = step.expandButton("Samples");
    ASSERT_NE(chevron, nullptr);
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(chevron);
    EXPECT_EQ(box->role(), QAccessible::Button);
    EXPECT_EQ(box->text(QAccessible::Name), "Show subfolders of Samples");
    EXPECT_TRUE(box->state().expandable);
    EXPECT_FALSE(box->state().expanded);
    EXPECT_FALSE(box->state().checked);
    chevron->setFocus();
    QTest::keyClick(chevron, Qt::Key_Space);
    EXPECT_TRUE(step.expandedPaths().contains("Samples"));
    EXPECT_TRUE(box->state().expanded);
    EXPECT_FALSE(box->state().checked);
    ASSERT_TRUE(waitUntil([&] { return vm.selection().folderChildren().contains("Samples"); }));
    QCoreApplication::processEvents();
    // Nothing in Samples was chosen before the press, and it is still answered with the count.
    press(named("None in Samples"));
    EXPECT_EQ(told.take(), QStringList{"Samples: 0 of 3 chosen"});
    QTest::keyClick(chevron, Qt::Key_Space);
    EXPECT_FALSE(step.expandedPaths().contains("Samples"));
    EXPECT_FALSE(box->state().expanded);

    // A reader's press opens and closes it as Space does.
    press(chevron);
    EXPECT_TRUE(step.expandedPaths().contains("Samples"));
    press(chevron);
    EXPECT_FALSE(step.expandedPaths().contains("Samples"));
}

// A sample spelled otherwise than the version's file is that file, as the run finds it; a
// sample the version lacks is counted apart.
TEST_F(StepFoldersTest, SampleCountsAreTheFilesTheVersionHolds)
{
    // Length 10 takes in the zero byte that ends the nine letters.
    writeVersionFile("System/STARTUP.m8s", QByteArray("M8VERSION", 10));
    // The file's name spells its first letter as a plain A followed by a combining diaeresis (CC
    // 88), while the song's reference uses the single composed letter (C3 84), in capitals. Both
    // have to lead to the same file.
    writeVersionFile(QString::fromUtf8("Samples/drums/A\xCC\x88rgerLich_005.wav"), "a");
    writeVersionFile("Samples/synth/hat_002.wav", "h");
    writeVersionFile("Samples/kick.wav", "k");
    M8SongFixture song;
    // Five references come to three files and one gap: the first is the file in drums, the second
    // and third are both hat_002.wav, the fourth is kick.wav, and gone.wav does not exist. Case
    // and a leading slash make no difference.
    const QList<QByteArray> references = {"SAMPLES/DRUMS/\xC3\x84RGERLICH_005.WAV",
                                          "SAMPLES/SYNTH/HAT_002.WAV", "/samples/synth/Hat_002.wav",
                                          "/Samples/kick.wav", "Samples/gone.wav"};
    for (int slot = 0; slot < references.size(); ++slot)
        song.setSampler(slot, "S", references[slot]);
    // writeVersionFile() makes an empty file and hands back its path, which writeSong() then
    // fills.
    ASSERT_TRUE(song.writeSong(writeVersionFile("Songs/gamma.m8s", {})));
    chooseVersion();
    RestoreViewModel &vm = model();
    StepFolders step(vm);
    vm.selection().setRestoreMode(Mode::folders);
    vm.selection().setAllFolders(false);
    vm.selection().setSongsRestoreMode(SongsMode::individual);

    EXPECT_EQ(step.samplesLine(),
              "3 referenced sample(s) will be auto-included, 1 not found in this backup");
    // The confirm step reads the same model, so its row must come to the same 3 and 1, though its
    // wording differs.
    const QList<StepConfirm::Row> rows = StepConfirm::rows(vm);
    const auto samples = std::find_if(rows.begin(), rows.end(),
                                      [](const auto &row) { return row.label == "AUTO SAMPLES"; });
    ASSERT_NE(samples, rows.end());
    EXPECT_EQ(samples->value, "3 referenced sample(s), 1 not found in this backup");
}

TEST_F(StepFoldersTest, SongsOfAVersionThatIsNoM8VersionIsAnOrdinaryFolder)
{
    writeVersionFile("Songs/demo.m8s", "not read as a song");
    writeVersionFile("Other/file.txt", "x");
    chooseVersion();
    RestoreViewModel &vm = model();
    // Guards the premise: in an M8 version Songs would open to its song choice, and the wait for a
    // listing below would be testing the wrong case.
    ASSERT_FALSE(vm.selection().isM8Version());
    StepFolders step(vm);
    vm.selection().setRestoreMode(Mode::folders);
    setFolder("Songs", false);
    step.expandButton("Songs")->click();
    ASSERT_TRUE(waitUntil([&] { return vm.selection().folderChildren().contains("Songs"); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(texts(step).contains("demo.m8s"));
    // The control is looked up by object name, and its absence shows that the row is treated like
    // that of any other folder.
    EXPECT_EQ(step.findChild<QObject *>("songsMode"), nullptr);
}

} // namespace
} // namespace quillo::test
