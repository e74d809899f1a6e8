/*
 * Checks the dialog that gives a pending edit a new target path, first through its static path
 * functions and then through live sheets. The fixture builds a backup version on disk, one edit
 * and the lists of paths already taken, and a sheet receives these with a callback that stands in
 * for the rename. A sheet checks its target asynchronously, so tests change the name, wait in
 * settle and only then read the problem or status. The callback hands the test a completion
 * function, which decides when and how a rename ends.
 */
#include "browse/ui/ChangeTargetSheet.h"

#include "design/components/M8Dropdown.h"
#include "design/components/M8DropdownButton.h"
#include "design/components/M8DropdownList.h"
#include "design/components/M8PrimaryButton.h"
#include "edits/EditFixtures.h"
#include "edits/ui/staging/SampleFolderPicker.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::waitUntil;

class ChangeTargetSheetTest : public ::testing::Test
{
protected:
    // The initialisers run in the order of declaration: the tree must exist before a folder is
    // made in it, and that folder's path must be known before it goes into the inputs.
    test::TestTree tree;
    QString newest = tree.mkdir("set/backup-2025-02-01-000000");
    EditEntry entry =
        test::trimEdit(test::kFirst, "/Samples/Drums/kick.wav", "/Samples/Drums/kick_trim.wav");
    // In order: the paths already applied, the targets of other pending edits, and the newest
    // backup version, whose contents are looked up on disk.
    ChangeTargetInputs inputs{
        {QStringLiteral("/Samples/applied.wav")}, {QStringLiteral("/Samples/Other.wav")}, newest};

    void SetUp() override
    {
        // The file is spelled Snare.wav while a case asks for snare.wav under drums, so the lookup
        // on disk has to ignore case even where the file system does not.
        tree.writeFile("set/backup-2025-02-01-000000/Samples/Drums/Snare.wav", "w");
        // A folder with a .wav name: a target is refused for anything that already has its path,
        // not only for files.
        tree.mkdir("set/backup-2025-02-01-000000/Samples/Loops.wav");
    }

    // Waits for the check that runs after the sheet opens or its name changes. A timeout is
    // recorded as a failure, but ASSERT leaves only this helper, so the test calling it runs on.
    static void settle(const ChangeTargetSheet &sheet)
    {
        ASSERT_TRUE(waitUntil([&] { return !sheet.isChecking(); }));
    }
};

TEST_F(ChangeTargetSheetTest, RefusesTargetsWithTheValidatorsUpperCasedText)
{
    // The limit counts the whole component with its extension: 251 letters and the 4 characters of
    // .wav make 255, which is allowed, and one letter more makes 256, which is refused.
    const QString long255 = QString(251, u'a') + ".wav";
    const QString long256 = QString(252, u'a') + ".wav";
    // An empty refusal means that the target is accepted.
    struct Case {
        const char *name;
        QString target;
        std::optional<QString> refusal;
    };
    const Case cases[] = {
        {"a free name", "/Samples/Drums/kick_2.wav", std::nullopt},
        {"a capital extension", "/Samples/Drums/kick_2.WAV", std::nullopt},
        {"the folder itself", "/Samples/Drums", "CHOOSE A .WAV FILENAME INSIDE /SAMPLES/."},
        {"another extension", "/Samples/kick.aif", "CHOOSE A .WAV FILENAME INSIDE /SAMPLES/."},
        {"outside /Samples", "/Songs/kick.wav", "CHOOSE A .WAV FILENAME INSIDE /SAMPLES/."},
        {"traversal", "/Samples/../x.wav", "PATH CONTAINS '..': /SAMPLES/../X.WAV"},
        {"the source", "/samples/drums/KICK.wav", "TARGET FILENAME MUST DIFFER FROM SOURCE."},
        {"applied in another case", "/SAMPLES/applied.wav",
         "A FILE WITH THIS PATH ALREADY EXISTS IN THE BACKUP."},
        {"in the newest version, another case", "/Samples/drums/snare.wav",
         "A FILE WITH THIS PATH ALREADY EXISTS IN THE BACKUP."},
        {"a folder of the newest version", "/Samples/Loops.wav",
         "A FILE WITH THIS PATH ALREADY EXISTS IN THE BACKUP."},
        {"another pending target", "/samples/other.WAV",
         "A PENDING EDIT ALREADY TARGETS THIS PATH."},
        {"255 units", "/Samples/" + long255, std::nullopt},
        {"256 units", "/Samples/" + long256, "INVALID PATH COMPONENT: " + long256.toUpper()},
        {"a 256-unit folder", "/Samples/" + QString(256, u'b') + "/k.wav",
         "INVALID PATH COMPONENT: " + QString(256, u'B')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal is worked out from the path, the edit and the inputs alone, so no sheet has
        // to be built and nothing has to settle.
        EXPECT_EQ(ChangeTargetSheet::refusal(c.target, entry, inputs), c.refusal);
    }
}

TEST_F(ChangeTargetSheetTest, ComposesAndPrefillsCardPaths)
{
    // Each row holds an input and the folder and name expected from it. The input is a pair only
    // to share the array's element type; its second half is not used. A bare file name falls back
    // to the /Samples folder.
    const std::pair<QString, QString> prefills[][2] = {
        {{"/Samples/Drums/kick.wav", ""}, {"/Samples/Drums", "kick.wav"}},
        {{"/kick.wav", ""}, {"/", "kick.wav"}},
        {{"kick.wav", ""}, {"/Samples", "kick.wav"}},
    };
    for (const auto &[in, out] : prefills) {
        SCOPED_TRACE(in.first.toStdString());
        EXPECT_EQ(ChangeTargetSheet::prefill(in.first), out);
    }
    // Folder, name and the target they compose. Backslashes count as separators, repeated and
    // trailing slashes collapse and a leading slash is added. An empty name leaves the folder
    // itself, which is what the check later refuses.
    const std::array<std::array<QString, 3>, 5> composed{{
        {"/Samples/Drums", "kick.wav", "/Samples/Drums/kick.wav"},
        {"/Samples/", "", "/Samples"},
        {"", "", "/"},
        {"samples\\Drums", "a\\b.wav", "/samples/Drums/a/b.wav"},
        {"/Samples//x/", "/k.wav", "/Samples/x/k.wav"},
    }};
    for (const auto &[folder, name, target] : composed) {
        SCOPED_TRACE((folder + "|" + name).toStdString());
        EXPECT_EQ(ChangeTargetSheet::composedTarget(folder, name), target);
    }
}

TEST_F(ChangeTargetSheetTest, OpensOnTheCurrentTargetAndChecksAsTheNameChanges)
{
    // This callback would accept a rename at once, but nothing here presses the button, so the
    // test covers only the checks.
    ChangeTargetSheet sheet(entry, inputs, [](const QString &, auto done) { done(true); });
    EXPECT_EQ(sheet.folder(), QStringLiteral("/Samples/Drums"));
    EXPECT_EQ(sheet.name(), QStringLiteral("kick_trim.wav"));
    // The dropdown shows and is read with the folder before the set's folders come.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet.picker()->dropdown()->field())
                  ->text(QAccessible::Name),
              QStringLiteral("Folder, /Samples/Drums"));
    settle(sheet);
    EXPECT_EQ(sheet.problem(), std::nullopt);
    EXPECT_EQ(sheet.statusText(), QStringLiteral("/Samples/Drums/kick_trim.wav"));
    // The lines are read with the stops: the current target as the sheet opens, the target or
    // its refusal with CHANGE TARGET.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&sheet)->text(QAccessible::Description),
              QStringLiteral("/Samples/Drums/kick_trim.wav"));
    // Asks the button afresh on each call, since its description has to follow every change of the
    // status text.
    const auto changeReads = [&] {
        return QAccessible::queryAccessibleInterface(sheet.changeButton())
            ->text(QAccessible::Description);
    };
    EXPECT_EQ(changeReads(), sheet.statusText());

    // With no name the composed target is the folder /Samples/Drums, which has no .wav ending.
    sheet.setName({});
    settle(sheet);
    EXPECT_EQ(sheet.statusText(), QStringLiteral("CHOOSE A .WAV FILENAME INSIDE /SAMPLES/."));
    EXPECT_EQ(changeReads(), sheet.statusText());
    sheet.setName(QStringLiteral(".."));
    settle(sheet);
    EXPECT_EQ(sheet.statusText(), QStringLiteral("PATH CONTAINS '..': /SAMPLES/DRUMS/.."));

    // The set's folders are offered, "/Samples" first; a folder in the list keeps its spelling.
    sheet.setBackupFolders({"/Samples/Drums", "/Samples/Bass"});
    // /Samples was not passed in and the other two came in reverse, so the picker adds the root
    // and sorts the rest.
    EXPECT_EQ(sheet.picker()->folders(),
              (QStringList{"/Samples", "/Samples/Bass", "/Samples/Drums"}));
}

// CANCEL by Escape gives the keys back to the window the sheet came from.
TEST_F(ChangeTargetSheetTest, EscapeGivesTheKeysBackToTheWindowBehind)
{
    QWidget window;
    window.show();
    auto *sheet = new ChangeTargetSheet(
        entry, inputs, [](const QString &, auto done) { done(true); }, &window);
    sheet->open();
    QApplication::setActiveWindow(sheet);
    // The sheet has to be active before Escape is pressed; otherwise the last wait could succeed
    // on a window that had been active all along.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == sheet; }));
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));
}

// The folder list opens on the folder chosen; the arrows move its focused row, each named.
TEST_F(ChangeTargetSheetTest, TheArrowsWalkTheFolderList)
{
    ChangeTargetSheet sheet(entry, inputs, [](const QString &, auto done) { done(true); });
    // The sorted list reads /Samples, /Samples/Bass, /Samples/Drums, so Up from the edit's own
    // folder lands on Bass and Down returns to Drums.
    sheet.setBackupFolders({"/Samples/Drums", "/Samples/Bass"});
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet, test::kEventWaitMs));
    M8Dropdown *folders = sheet.picker()->dropdown();
    folders->toggleOpen();
    M8DropdownList *list = folders->list();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }));
    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(list);
    // Gives the name of the focused row, or an empty string when no row has the focus, so that a
    // lost focus fails the comparison and does not dereference null.
    const auto focused = [&] {
        QAccessibleInterface *row = rows->focusChild();
        return row ? row->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(focused(), "/Samples/Drums");
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(focused(), "/Samples/Bass");
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(focused(), "/Samples/Drums");
}

TEST_F(ChangeTargetSheetTest, ShowsASourceTargetAsSoonAsItOpens)
{
    // Source and target are equal from the start, so the refusal has to come from the check made
    // on opening, with no name typed.
    EditEntry same = test::trimEdit(test::kSecond, "/Samples/a.wav", "/Samples/a.wav");
    ChangeTargetSheet sheet(same, inputs, [](const QString &, auto done) { done(true); });
    settle(sheet);
    EXPECT_EQ(sheet.problem(), QStringLiteral("TARGET FILENAME MUST DIFFER FROM SOURCE."));
}

TEST_F(ChangeTargetSheetTest, AppliesOnceAtATimeAndStaysOpenWhenTheRenameFails)
{
    int applied = 0;
    QString appliedTarget;
    // Keeps the completion function of the latest rename. As long as the test does not call it,
    // the sheet stays in its working state.
    std::function<void(bool)> finish;
    ChangeTargetSheet sheet(entry, inputs, [&](const QString &target, auto done) {
        ++applied;
        appliedTarget = target;
        finish = done;
    });
    sheet.show();
    sheet.setName(QStringLiteral("kick_2.wav"));
    settle(sheet);
    // Two presses come before the rename has begun and a third once it is running; together they
    // may start only one.
    sheet.changeTarget();
    sheet.changeTarget();
    ASSERT_TRUE(waitUntil([&] { return applied > 0; }));
    sheet.changeTarget();
    // Lets any check still pending end before the count is read, as a second rename could
    // otherwise start after the comparison.
    settle(sheet);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(appliedTarget, QStringLiteral("/Samples/Drums/kick_2.wav"));
    EXPECT_TRUE(sheet.isWorking());
    EXPECT_EQ(sheet.changeButton()->title(), QStringLiteral("SAVING\u2026"));

    // A failed rename gives the button back, shows the problem and keeps the typed name, so the
    // user can try again.
    finish(false);
    EXPECT_FALSE(sheet.isWorking());
    EXPECT_EQ(sheet.changeButton()->title(), QStringLiteral("CHANGE TARGET"));
    EXPECT_EQ(sheet.problem(), QStringLiteral("COULD NOT CHANGE THE TARGET"));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.name(), QStringLiteral("kick_2.wav"));

    // The same name is sent again without editing, so the earlier failure must not block the
    // press. The callback has by then replaced finish with the second rename's completion.
    sheet.changeTarget();
    ASSERT_TRUE(waitUntil([&] { return applied == 2; }));
    finish(true);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(ChangeTargetSheetTest, RefusesAPressOnAnInvalidTargetWithoutApplying)
{
    int applied = 0;
    ChangeTargetSheet sheet(entry, inputs, [&](const QString &, auto done) {
        ++applied;
        done(true);
    });
    sheet.show();
    // 252 letters and the extension make 256 units, one over the limit. The press follows without
    // waiting, so it can arrive while the name is still being checked.
    sheet.setName(QString(252, u'n') + ".wav");
    sheet.changeTarget();
    settle(sheet);
    EXPECT_EQ(applied, 0);
    EXPECT_TRUE(sheet.problem()->startsWith(QStringLiteral("INVALID PATH COMPONENT: ")));
    EXPECT_FALSE(sheet.isWorking());

    // CANCEL closes at once; a rename still running is no longer shown.
    std::function<void(bool)> late;
    ChangeTargetSheet second(entry, inputs,
                             [&](const QString &, auto done) { late = std::move(done); });
    second.show();
    second.setName(QStringLiteral("k3.wav"));
    second.changeTarget();
    // The callback fills late, so a non-empty function shows that the rename is under way when the
    // sheet is cancelled.
    ASSERT_TRUE(waitUntil([&] { return static_cast<bool>(late); }));
    second.cancel();
    EXPECT_EQ(second.result(), QDialog::Rejected);
    // The rename reports its failure after the sheet has closed, and the closed sheet must not
    // take it up as a problem.
    late(false);
    EXPECT_EQ(second.problem(), std::nullopt);
}

} // namespace
} // namespace quillo
