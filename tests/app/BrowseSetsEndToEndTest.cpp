#include "browse/SampleSetStore.h"
#include "browse/SetStageModel.h"
#include "browse/ui/BrowseSidebarRow.h"
#include "browse/ui/SetDeleteSheet.h"
#include "browse/ui/SetPanel.h"
#include "browse/ui/SetSheet.h"
#include "browse/ui/SetStageSheet.h"
#include "browse/ui/SetToast.h"
#include "cardui/SetNameSheet.h"
#include "design/AnimatedValue.h"
#include "design/components/LineText.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8TextField.h"
#include "editor/ui/SampleEditorAddToSet.h"
#include "edits/EditEntry.h"
#include "edits/EditManifestStore.h"
#include "samples/GeneratedAudioStore.h"
#include "support/HeldStaging.h"
#include "support/MountedCardImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QThread>

#include "BrowseTabWindow.h"
#include "Clicks.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::waitUntil;

// Sample sets walked through the BROWSE tab of the real main window: the sidebar's "New Set…"
// and menus, the name and delete sheets, the add-to-set key, the set panel and its toast. The
// session's toasts run on the rig's manual clock.
class BrowseSetsEndToEndTest : public test::BrowseTabWalkTest
{
protected:
    BrowseSetsEndToEndTest() { shell.useManualClockForBrowse(); }
    void SetUp() override { backUpTwice(); }

    SampleSetStore &sets() const { return session().sets().sampleSets(); }
    SetPanel *setPanel() const { return tab()->detailPane()->setPanel(); }

    static QString nodeID(const QUuid &id)
    {
        return QStringLiteral("#set:") + id.toString(QUuid::WithoutBraces);
    }
    std::optional<QUuid> setNamed(const QString &name) const
    {
        for (const SampleSet &set : sets().sets()) {
            if (set.name == name)
                return set.id;
            for (const SampleSet &subset : set.children)
                if (subset.name == name)
                    return subset.id;
        }
        return std::nullopt;
    }

    // The name sheet of the pending request: types `name` and presses its confirm button.
    void nameInSheet(const QString &name)
    {
        turn();
        SetSheet *router = tab()->setSheet();
        ASSERT_NE(router, nullptr);
        SetNameSheet *sheet = router->nameSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
        QLineEdit *input = sheet->field()->field()->input();
        input->selectAll();
        QTest::keyClick(input, Qt::Key_Backspace);
        EXPECT_FALSE(sheet->confirmButton()->isEnabled()) << "no name yet";
        QTest::keyClicks(input, name);
        test::click(sheet->confirmButton());
        ASSERT_TRUE(waitUntil([&] { return !tab()->setSheet(); }));
        reactivate();
    }

    // The main window takes the keys back once a sheet is gone.
    void reactivate()
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        turn();
    }

    // A top-level set by the sidebar's "New Set…" and the name sheet.
    std::optional<QUuid> newSet(const QString &name)
    {
        turn();
        const BrowseSidebarEntry *caption = entry(QStringLiteral("#sets"));
        EXPECT_NE(caption, nullptr);
        if (!caption)
            return std::nullopt;
        QListView *view = sidebar()->listView();
        const QRect rect = view->visualRect(sidebar()->indexOf(QStringLiteral("#sets")));
        QTest::mouseClick(
            view->viewport(), Qt::LeftButton, {},
            sidebar()->delegate()->layout(rect, *caption).trailing.center().toPoint());
        nameInSheet(name);
        return setNamed(name);
    }

    // The item `text` of the sidebar menu of the set `id`.
    void chooseInSetMenu(const QUuid &id, const QString &text)
    {
        turn();
        std::unique_ptr<QMenu> menu(sidebar()->makeMenu(sidebar()->indexOf(nodeID(id))));
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->actions())
            if (action->text() == text) {
                action->trigger();
                turn();
                return;
            }
        FAIL() << text.toStdString() << " not in " << menuTexts(*menu).join('|').toStdString();
    }

    // Clicks the set's node until its panel lists `count` rows.
    void openSet(const QUuid &id, int count)
    {
        if (session().sets().selectedSetID() != id)
            clickRow(nodeID(id));
        ASSERT_TRUE(waitUntil([&] {
            turn();
            return setPanel() && setPanel()->setID() == id && setPanel()->rows().size() == count;
        }));
    }

    // Clicks row `row` of the set panel's list, which then has the keys.
    void clickSetRow(int row)
    {
        QListView *view = setPanel()->listView();
        const QModelIndex index = setPanel()->model().index(row, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        turn();
        view->setFocus();
        turn();
    }

    QStringList setRowNames() const
    {
        QStringList made;
        for (const BrowseSetRow &row : setPanel()->rows())
            made << row.node.name;
        return made;
    }
    QStringList setRowTexts() const
    {
        QStringList texts;
        const BrowseFileListModel &model = setPanel()->model();
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.index(row, 0).data(Qt::AccessibleTextRole).toString();
        return texts;
    }

    // Opens version `version` at Samples with the cursor on `name` and presses F.
    void addFromVersion(int version, const QString &name)
    {
        openVersion(version);
        press(Qt::Key_Right);
        ASSERT_TRUE(waitUntil([&] { return cursorName().has_value(); }));
        // A version shown again keeps its folder.
        if (!names().contains(name)) {
            cursorTo(QStringLiteral("Samples"));
            press(Qt::Key_Right);
            ASSERT_TRUE(waitUntil([&] { return names().contains(name); }));
        }
        cursorTo(name);
        press(Qt::Key_F);
    }

    QString toast() const { return tab()->setToast()->message(); }

    // The set "Drums" of kick.wav and snare.wav of the newest version, and its stage sheet
    // opened by "Stage Set for Card…" and planned.
    void stageKickAndSnare(std::optional<QUuid> &drums, SetStageSheet *&sheet)
    {
        drums = newSet(QStringLiteral("Drums"));
        ASSERT_TRUE(drums);
        addFromVersion(0, QStringLiteral("kick.wav"));
        addFromVersion(0, QStringLiteral("snare.wav"));
        openSet(*drums, 2);
        test::click(setPanel()->stageButton());
        SetSheet *router = tab()->setSheet();
        ASSERT_TRUE(router && router->stageSheet());
        SetStageSheet *opened = router->stageSheet();
        ASSERT_TRUE(waitUntil([&] {
            const SetStageModel &model = *opened->model();
            return opened->isVisible() && !model.isPlanning() &&
                   (model.problem() || model.plannedFor());
        }));
        ASSERT_FALSE(opened->model()->problem()) << opened->problemText().toStdString();
        sheet = opened;
    }
};

TEST_F(BrowseSetsEndToEndTest, ASetIsMadeFilledListedEditedRenamedAndDeleted)
{
    openTab();

    // "New Set…" at the caption's end asks for a name; the first set is the TARGET.
    const std::optional<QUuid> drums = newSet(QStringLiteral("Drums"));
    ASSERT_TRUE(drums);
    ASSERT_TRUE(waitUntil([&] {
        turn();
        return entry(nodeID(*drums)) && entry(nodeID(*drums))->isTarget;
    }));
    EXPECT_EQ(entry(nodeID(*drums))->text, QStringLiteral("Drums"));

    // The add-to-set key on a sample of each version.
    addFromVersion(0, QStringLiteral("kick.wav"));
    EXPECT_EQ(toast(), QStringLiteral("ADDED TO DRUMS"));
    addFromVersion(1, QStringLiteral("snare.wav"));
    EXPECT_EQ(toast(), QStringLiteral("ADDED TO DRUMS"));
    EXPECT_EQ(sets().findSet(*drums)->items.size(), 2);

    // A subset from the set's menu.
    chooseInSetMenu(*drums, QStringLiteral("NEW SUBSET…"));
    nameInSheet(QStringLiteral("Kicks"));
    const std::optional<QUuid> kicks = setNamed(QStringLiteral("Kicks"));
    ASSERT_TRUE(kicks);
    EXPECT_EQ(sets().findSet(*drums)->children.value(0).id, *kicks);

    // A file of a folder of this computer.
    const QString here = shell.tree.mkdir("Here/Kits");
    ASSERT_TRUE(test::writeSoundFile(here + QStringLiteral("/clap.wav"),
                                     SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 4410)));
    session().sidebar().setFolderChooser([&] { return std::optional<QString>(here); });
    clickRow(set().id + QStringLiteral("#add"));
    ASSERT_TRUE(waitUntil([&] { return session().sidebar().resolvedMacFolders().size() == 1; }));
    turn();
    const MacFolder folder = session().macFolders().folders().value(0);
    clickRow(set().id + QStringLiteral("#folder:") + folder.id.toString());
    ASSERT_TRUE(waitUntil([&] { return list() && names() == QStringList{"clap.wav"}; }));
    press(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return cursorName() == QStringLiteral("clap.wav"); }));
    press(Qt::Key_F);
    EXPECT_EQ(toast(), QStringLiteral("ADDED TO DRUMS"));

    // The panel: three rows, newest added first, each with its source.
    openSet(*drums, 3);
    EXPECT_EQ(setPanel()->pathLabel()->text(), QStringLiteral("DRUMS"));
    EXPECT_EQ(setPanel()->countLabel()->text(), QStringLiteral("3 ITEMS"));
    EXPECT_TRUE(setPanel()->stageButton()->isEnabled());
    const QStringList rowNames = setRowNames();
    ASSERT_EQ(rowNames.size(), 3);
    EXPECT_EQ(QSet<QString>(rowNames.begin(), rowNames.end()),
              (QSet<QString>{"kick.wav", "snare.wav", "clap.wav"}));
    const QStringList texts = setRowTexts();
    for (int row = 0; row < 3; ++row) {
        const QString &text = texts.value(row);
        SCOPED_TRACE(text.toStdString());
        if (rowNames[row] == QStringLiteral("clap.wav"))
            EXPECT_TRUE(text.contains(QStringLiteral("KITS"), Qt::CaseInsensitive));
        else
            EXPECT_TRUE(text.contains(card.volumeName, Qt::CaseInsensitive));
    }

    // Return shows a backup file in its version's folder, selected.
    const int snareRow = int(rowNames.indexOf(QStringLiteral("snare.wav")));
    clickSetRow(snareRow);
    ASSERT_TRUE(setPanel()->cursorRow());
    EXPECT_EQ(setPanel()->cursorRow()->node.name, QStringLiteral("snare.wav"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] { return tab()->detailPane()->content() == BrowseDetailPane::Content::version; }));
    EXPECT_EQ(tab()->detailPane()->choice().identity, versions().at(1).url);
    ASSERT_TRUE(waitUntil([&] { return session().path().size() == 1; }));
    EXPECT_EQ(session().path().first().name, QStringLiteral("Samples"));
    ASSERT_TRUE(session().selectedNode());
    EXPECT_EQ(session().selectedNode()->name, QStringLiteral("snare.wav"));

    // Delete, then Undo from the toast: the row is back at its place.
    openSet(*drums, 3);
    const QStringList before = setRowNames();
    clickSetRow(1);
    press(Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] {
        turn();
        return setPanel()->rows().size() == 2;
    }));
    ASSERT_TRUE(waitUntil([&] { return tab()->setToast()->undoButton()->isVisible(); }));
    test::click(tab()->setToast()->undoButton());
    ASSERT_TRUE(waitUntil([&] {
        turn();
        return setRowNames() == before;
    })) << setRowNames().join(',').toStdString();

    // Deleted again: the offer goes with the toast, 3 s later on the clock.
    clickSetRow(1);
    press(Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] {
        turn();
        return setPanel()->rows().size() == 2;
    }));
    EXPECT_TRUE(session().sets().lastSetRemoval());
    shell.clock.advance(std::chrono::milliseconds(2900));
    turn();
    EXPECT_TRUE(tab()->setToast()->isVisible()) << "still within 3 s";
    shell.clock.advance(std::chrono::milliseconds(200));
    turn();
    EXPECT_FALSE(session().sets().setToast());
    EXPECT_FALSE(session().sets().lastSetRemoval());
    tab()->setToast()->fade().finish(); // it fades out first
    EXPECT_FALSE(tab()->setToast()->isVisible());
    EXPECT_EQ(sets().findSet(*drums)->items.size(), 2);

    // Rename through the name sheet.
    chooseInSetMenu(*drums, QStringLiteral("RENAME…"));
    nameInSheet(QStringLiteral("  Hits "));
    EXPECT_EQ(sets().findSet(*drums)->name, QStringLiteral("Hits"));
    ASSERT_TRUE(waitUntil([&] {
        turn();
        return entry(nodeID(*drums)) && entry(nodeID(*drums))->text == QStringLiteral("Hits");
    }));
    EXPECT_EQ(setPanel()->pathLabel()->text(), QStringLiteral("HITS"));

    // Delete through the delete sheet takes the subset along.
    chooseInSetMenu(*drums, QStringLiteral("DELETE SET…"));
    ASSERT_NE(tab()->setSheet(), nullptr);
    SetDeleteSheet *confirm = tab()->setSheet()->deleteSheet();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->titleText(), QStringLiteral("DELETE HITS?"));
    test::click(confirm->deleteButton());
    ASSERT_TRUE(waitUntil([&] { return !tab()->setSheet(); }));
    reactivate();
    EXPECT_TRUE(sets().sets().isEmpty());
    EXPECT_EQ(entry(nodeID(*drums)), nullptr);
    EXPECT_EQ(entry(nodeID(*kicks)), nullptr);
    EXPECT_NE(tab()->detailPane()->content(), BrowseDetailPane::Content::sampleSet);
}

// The main window hands the sample editor hooks that add through the browse session and takes
// them back when it goes.
TEST_F(BrowseSetsEndToEndTest, TheEditorsAddToSetHooksGoThroughTheSession)
{
    openTab();
    ASSERT_TRUE(SampleEditorAddToSet::installedActions());
    const EditorSetActions actions = *SampleEditorAddToSet::installedActions();
    EXPECT_EQ(actions.store, &sets());
    const QString kick = versions().at(0).url + QStringLiteral("/Samples/kick.wav");
    EXPECT_FALSE(actions.isInAppCache(kick));
    EXPECT_TRUE(actions.isInAppCache(session().generatedStore().directory() +
                                     QStringLiteral("/render.wav")));

    QStringList answers;
    const auto answer = [&](const QString &text) { answers << text; };
    actions.create(QStringLiteral("Drums"), kick, answer);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.last(), QStringLiteral("ADDED TO DRUMS"));
    const std::optional<QUuid> drums = setNamed(QStringLiteral("Drums"));
    ASSERT_TRUE(drums);
    EXPECT_EQ(sets().targetID(), drums) << "the first set becomes the TARGET";
    actions.add(*drums, kick, answer);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers.last(), QStringLiteral("ALREADY IN DRUMS"));
    EXPECT_EQ(sets().findSet(*drums)->items.size(), 1);
    sets().deleteSet(*drums);

    window.reset();
    EXPECT_FALSE(SampleEditorAddToSet::installedActions());
}

TEST_F(BrowseSetsEndToEndTest, CancelStopsAStagingRunAfterTheFileInHand)
{
    openTab();
    // The real staging, held after its first file until the sheet asks it to stop.
    tab()->setStagingServices(test::heldAfterFirstFile(SetStagingService::services()));
    std::optional<QUuid> drums;
    SetStageSheet *sheet = nullptr;
    stageKickAndSnare(drums, sheet);
    ASSERT_NE(sheet, nullptr);
    test::click(sheet->stageButton());
    ASSERT_TRUE(waitUntil([&] { return sheet->footerText() == QStringLiteral("1 OF 2"); }));
    EXPECT_EQ(sheet->footerState(), SetStageSheet::FooterState::running);
    test::click(sheet->cancelRunButton());
    ASSERT_TRUE(waitUntil([&] { return sheet->model()->outcome().has_value(); }));
    EXPECT_EQ(sheet->footerText(), QStringLiteral("1 STAGED · CANCELLED"));
    EXPECT_EQ(shell.editStore->pendingEdits(set().folderName).size(), 1);
    test::click(sheet->doneButton());
    ASSERT_TRUE(waitUntil([&] { return !tab()->setSheet(); }));
    ASSERT_TRUE(waitUntil([&] {
        turn();
        return entry(set().id) && entry(set().id)->mark == QStringLiteral("●1");
    }));
    sets().deleteSet(*drums);
}

// The backup folder changes while the tab shows: a set staged afterwards goes to the new
// folder's pending edits, which the tab then counts, and the old folder gets none.
TEST_F(BrowseSetsEndToEndTest, AfterABackupFolderChangeASetIsStagedIntoTheNewFolder)
{
    openTab();
    const std::shared_ptr<EditManifestStore> before = shell.editStoreBox->store();
    const QString other = shell.tree.mkdir(QStringLiteral("Elsewhere"));
    shell.settings.setBackupBaseDirPath(other);
    ASSERT_EQ(shell.editStoreBox->store()->baseURL(), other);
    shell.backUp(card);
    ASSERT_TRUE(waitUntil([&] {
        turn();
        return versions().size() == 1 && versions().first().url.startsWith(other);
    }));

    std::optional<QUuid> drums;
    SetStageSheet *sheet = nullptr;
    stageKickAndSnare(drums, sheet);
    ASSERT_NE(sheet, nullptr);
    test::click(sheet->stageButton());
    ASSERT_TRUE(waitUntil([&] { return sheet->model()->outcome().has_value(); }));
    EXPECT_EQ(sheet->footerText(), QStringLiteral("2 STAGED"));
    test::click(sheet->doneButton());
    ASSERT_TRUE(waitUntil([&] { return !tab()->setSheet(); }));

    EXPECT_EQ(shell.editStoreBox->store()->pendingEdits(set().folderName).size(), 2);
    EXPECT_TRUE(before->pendingEdits(set().folderName).isEmpty());
    EXPECT_TRUE(waitUntil([&] {
        turn();
        return entry(set().id) && entry(set().id)->mark == QStringLiteral("●2");
    }));
    sets().deleteSet(*drums);
}

// The card is an exFAT image mounted as a desktop mounts one; its newest backup already holds
// Samples/Drums/kick.wav, so that name is taken.
class BrowseSetsStageTest : public BrowseSetsEndToEndTest
{
protected:
    void SetUp() override
    {
        if (const QString reason = test::MountedCardImage::unavailableReason(); !reason.isEmpty())
            GTEST_SKIP() << "no card image: " << reason.toStdString();
        const QString label = test::MountedCardImage::labelForRunningTest(QStringLiteral("QSETS"));
        image = std::make_unique<test::MountedCardImage>(shell.tree.path("card.img"), label);
        ASSERT_TRUE(image->ok());
        const QString taken = image->mountPoint() + QStringLiteral("/Samples/Drums/kick.wav");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(taken).path()));
        ASSERT_TRUE(test::writeSoundFile(taken, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                         test::toneFrames(1, 44100, 441)));
        backUpTwice(image->mountPoint(), label);
    }
    void TearDown() override
    {
        BrowseSetsEndToEndTest::TearDown();
        image.reset();
    }

    std::unique_ptr<test::MountedCardImage> image;
};

TEST_F(BrowseSetsStageTest, StagingASetLeavesPendingEditsTheManifestAndTheFiles)
{
    openTab();
    std::optional<QUuid> drums;
    SetStageSheet *sheet = nullptr;
    stageKickAndSnare(drums, sheet);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->model()->card()->folderName, set().folderName);
    QStringList rows = sheet->shownRows();
    rows.sort();
    ASSERT_EQ(rows.size(), 2) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("AS IS|kick.wav|NAME TAKEN → /Samples/Drums/")))
        << rows[0].toStdString();
    EXPECT_EQ(rows[1], QStringLiteral("AS IS|snare.wav|→ /Samples/Drums/snare.wav"));
    EXPECT_EQ(sheet->footerText(), QStringLiteral("2 OF 2 FILES"));

    // Skip Taken Names leaves the taken one out; off again, it goes under another name.
    ASSERT_TRUE(sheet->skipTakenToggle()->isVisible());
    test::click(sheet->skipTakenToggle());
    EXPECT_EQ(sheet->footerText(), QStringLiteral("1 OF 2 FILES"));
    test::click(sheet->skipTakenToggle());
    EXPECT_EQ(sheet->footerText(), QStringLiteral("2 OF 2 FILES"));

    test::click(sheet->stageButton());
    ASSERT_TRUE(waitUntil([&] { return sheet->model()->outcome().has_value(); }));
    EXPECT_EQ(sheet->footerText(), QStringLiteral("2 STAGED"));
    test::click(sheet->doneButton());
    ASSERT_TRUE(waitUntil([&] { return !tab()->setSheet(); }));

    // The sidebar marks the card's set; the manifest lists both, each staged file is there.
    ASSERT_TRUE(waitUntil([&] {
        turn();
        return entry(set().id) && entry(set().id)->mark == QStringLiteral("●2");
    }));
    EXPECT_TRUE(QFile::exists(shell.editStore->manifestURL(set().folderName)));
    const QList<EditEntry> pending = shell.editStore->pendingEdits(set().folderName);
    ASSERT_EQ(pending.size(), 2);
    QStringList targets;
    for (const EditEntry &edit : pending) {
        targets << edit.targetRelativePath;
        const QString staged = shell.editStore->stagedFileURL(edit, set().folderName);
        EXPECT_TRUE(QFileInfo(staged).size() > 44) << staged.toStdString();
    }
    targets.sort();
    EXPECT_EQ(targets, (QStringList{"/Samples/Drums/kick_2.wav", "/Samples/Drums/snare.wav"}))
        << "not over the taken name";
    // Nothing is written to the card until the edits are applied.
    EXPECT_FALSE(QFile::exists(image->mountPoint() + QStringLiteral("/Samples/Drums/snare.wav")));
    sets().deleteSet(*drums);
}

// Audition from the set panel through a sound server of the test's own.
class BrowseSetsAuditionTest : private test::SoundServerFirst, public BrowseSetsEndToEndTest
{
protected:
    using test::SoundServerFirst::server;
    using test::SoundServerFirst::toneReached;
};

TEST_F(BrowseSetsAuditionTest, SpacePlaysTheSetRowUnderTheCursor)
{
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    openTab();
    const QUuid drums = *sets().createSet(QStringLiteral("Drums"), std::nullopt);
    sets().setTarget(drums);
    addFromVersion(0, QStringLiteral("kick.wav"));
    openSet(drums, 1);
    clickSetRow(0);
    ASSERT_TRUE(server.startRecording());
    press(Qt::Key_Space);
    EXPECT_EQ(session().audition().auditionURL(), setPanel()->rows().first().node.url);
    EXPECT_TRUE(waitUntil([&] { return session().audition().player().isPlaying(); }));
    EXPECT_TRUE(toneReached()) << "the tone reached the sink";
    server.stopRecording();
    sets().deleteSet(drums);
}

} // namespace
} // namespace quillo
