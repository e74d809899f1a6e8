/*
 * Checks the sheet that stages a set's files for a card, from its pure text functions to whole
 * runs on real WAV files in temporary folders. The sheet shows what SetStageModel holds: opening
 * it or picking another card starts a plan, the planned rows decide the button and footer, and a
 * run ends in an outcome that becomes the summary. Planning and staging finish later, so the tests
 * wait for the plan before they read rows or press Stage, and for the outcome before they count
 * pending edits. Keyboard focus, accessible names and announcements are checked along the same
 * path, and a held staging service keeps one run open long enough to cancel it.
 */
#include "browse/ui/SetStageSheet.h"

#include "browse/SetStageModel.h"
#include "browse/ui/SetSheet.h"
#include "design/M8Accessible.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8ProgressBar.h"
#include "edits/ui/staging/SampleFolderPicker.h"
#include "samples/SampleEditStore.h"
#include "samples/SavedSampleEdit.h"
#include "support/AnnouncedLines.h"
#include "support/HeldStaging.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include "BrowseTabFixture.h"
#include <gtest/gtest.h>

#include <sndfile.h>

namespace quillo {
namespace setstagesheet {
namespace {

using SetStagingService::Outcome;
using SetStagingService::Row;
using SetStagingService::Status;
using test::AnnouncedLines;
using test::waitUntil;
using StatusKind = Status::Kind;

// Makes a row as a finished plan would hold it, without a model. The item's name is the last part
// of `desired`, so "/Samples/Drums/a.wav" gives "a.wav". An empty `target` means that no file
// would be written, and `reason` matters for refused rows.
Row plannedRow(StatusKind kind, const QString &desired, const QString &target, QString reason = {})
{
    Row row;
    row.item.id = QUuid::createUuid();
    row.item.name = desired.section(u'/', -1);
    row.status = Status{kind, std::move(reason)};
    row.desired = desired;
    row.target = target;
    return row;
}

TEST(SetStageSheetTexts, TheSummaryNamesWhatHappened)
{
    // All failures carry the same reason, so the expected texts differ by file name alone.
    const auto failure = [](const char *name) {
        return SetStagingService::Failure{name, "THE FILE COULD NOT BE READ"};
    };
    // The outcome's fields are staged, skipped, changed names, failures and cancelled, in that
    // order. The staged count is shown even at 0, the other parts only when they apply. Long lists
    // are cut while their counts stay whole: four changed files name the first three, and three
    // failures read "3 FAILED" but spell out two.
    const struct {
        const char *name;
        Outcome outcome;
        QString summary;
    } cases[] = {
        {"nothing", {}, "0 STAGED"},
        {"skips and one failure",
         {3, 1, {}, {failure("kick.wav")}, false},
         "3 STAGED · 1 SKIPPED · 1 FAILED: kick.wav — THE FILE COULD NOT BE READ"},
        {"four changed",
         {0, 4, {"a.wav", "b.wav", "c.wav", "d.wav"}, {}, false},
         "0 STAGED · 4 SKIPPED · FILE CHANGED SINCE ITS EDIT: a.wav, b.wav, c.wav"},
        {"three failures",
         {1, 0, {}, {failure("a.wav"), failure("b.wav"), failure("c.wav")}, false},
         "1 STAGED · 3 FAILED: a.wav — THE FILE COULD NOT BE READ; b.wav — THE FILE COULD "
         "NOT BE READ"},
        {"cancelled", {2, 0, {}, {}, true}, "2 STAGED · CANCELLED"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetStageSheet::outcomeSummary(c.outcome), c.summary);
    }
}

TEST(SetStageSheetTexts, ARowReadsItsStatusAndTarget)
{
    // The path each row would like to have. Whether a name is taken shows in how the row's target
    // differs from it.
    const QString a = QStringLiteral("/Samples/Drums/a.wav");
    // The first target differs from the wish in letter case only and still counts as free.
    // "a-2.wav" is another name, so that row reads as taken, and turning skip on both drops its
    // target and dims it. Rows without a target are dimmed either way, and a refused row shows its
    // reason in capitals as the badge.
    const struct {
        const char *name;
        Row row;
        QString badge;
        QString line;     // skip off
        QString lineSkip; // skip on
        bool dimmed;
        bool dimmedSkip;
    } cases[] = {
        {"edited, free", plannedRow(StatusKind::edited, a, "/samples/drums/A.WAV"), "EDITED",
         "→ /samples/drums/A.WAV", "→ /samples/drums/A.WAV", false, false},
        {"as is, taken", plannedRow(StatusKind::asIs, a, "/Samples/Drums/a-2.wav"), "AS IS",
         "NAME TAKEN → /Samples/Drums/a-2.wav", "NAME TAKEN — SKIPPED", false, true},
        {"missing", plannedRow(StatusKind::missing, a, ""), "MISSING", "", "", true, true},
        {"file changed", plannedRow(StatusKind::fileChanged, a, ""), "FILE CHANGED", "", "", true,
         true},
        {"refused", plannedRow(StatusKind::refused, a, "", "not audio"), "NOT AUDIO", "", "", true,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetStageSheet::badgeText(c.row.status), c.badge);
        EXPECT_EQ(SetStageSheet::targetLine(c.row, false), c.line);
        EXPECT_EQ(SetStageSheet::targetLine(c.row, true), c.lineSkip);
        EXPECT_EQ(SetStageSheet::isDimmed(c.row, false), c.dimmed);
        EXPECT_EQ(SetStageSheet::isDimmed(c.row, true), c.dimmedSkip);
    }
}

// A card's set whose newest version holds real WAV files under Samples/Src, with "b.wav"
// already taken in /Samples/Drums, and a set "Drums" of the given members.
class SetStageSheetTest : public test::BrowseTabFixture
{
protected:
    QWidget window;
    QUuid drums;

    // The set is made before any card exists, so a test can open the sheet with or without one.
    // Dereferencing the result relies on the fresh store accepting the name.
    SetStageSheetTest()
    {
        window.resize(900, 700);
        window.show();
        drums = *sampleSets.createSet("Drums", std::nullopt);
    }

    // Gives the bytes of a real sound file, as the card is built from contents and not from paths.
    // The folder is declared before the file, so the file is closed before the folder is removed.
    static QByteArray wavBytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("t.wav");
        test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                             test::toneFrames(1, 44100, 441));
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // Builds the card and lists it. Call it before adding a second card, since it insists on
    // exactly one choice. A failed ASSERT in a helper leaves only the helper, so the test itself
    // would still go on.
    void makeCard(const QStringList &names)
    {
        const QByteArray wav = wavBytes();
        // Length 10 takes in the literal's closing zero byte after its nine characters. The b.wav
        // in Samples/Drums is there to occupy that name when a member called b.wav is staged.
        QHash<QString, QByteArray> files{{"System/STARTUP.m8s", QByteArray("M8VERSION", 10)},
                                         {"Samples/Drums/b.wav", wav}};
        for (const QString &name : names)
            files.insert("Samples/Src/" + name, wav);
        rig.makeSet(kSet, {kNewest}, files);
        loadSets();
        ASSERT_EQ(session.sets().stagingCardChoices().size(), 1)
            << session.availableSets().size() << " " << set().versions.size() << " "
            << session.otherCardSetNames().size();
    }

    // Adds a reference, not a file: it points to a card folder, a version and a path inside it,
    // and nothing here checks that the file exists. Tests use this to add members before there is
    // a card, or far more members than files.
    void addMember(const QString &name)
    {
        SetItem item;
        item.id = QUuid::createUuid();
        item.kind = SetItem::Kind::backup;
        item.setFolder = kSet;
        item.versionFolder = kNewest;
        item.relativePath = "Samples/Src/" + name;
        item.addedAt = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(sampleSets.update(drums, [&](SampleSet &set) { set.items.append(item); }));
    }

    // The services can be exchanged, so that a test can hold the staging part way. The caller owns
    // the router, and the stage sheet goes with it.
    std::unique_ptr<SetSheet>
    open(SetStagingService::Services services = SetStagingService::services())
    {
        auto sheet =
            std::make_unique<SetSheet>(SetSheetRequest::stage(drums), session.sets(), rig.settings,
                                       editStore, std::move(services), &window);
        sheet->dialog()->open();
        return sheet;
    }

    // Waits for the plan's end. Not planning is no proof by itself that a plan came out, so a
    // problem or a planned card is asked for as well. It returns false when the wait runs out,
    // hence the ASSERTs around its calls.
    static bool planned(SetStageSheet &sheet)
    {
        return waitUntil([&] {
            const SetStageModel &model = *sheet.model();
            return !model.isPlanning() && (model.problem() || model.plannedFor());
        });
    }
};

TEST_F(SetStageSheetTest, PlansStagesAndSumsUp)
{
    makeCard({"a.wav", "b.wav", "c.wav"});
    for (const QString name : {"a.wav", "b.wav", "c.wav"})
        addMember(name);
    auto router = open();
    SetStageSheet &sheet = *router->stageSheet();
    ASSERT_TRUE(planned(sheet)) << sheet.model()->card().has_value();
    ASSERT_TRUE(sheet.model()->card());
    EXPECT_EQ(sheet.cardDropdown()->selectedLabel(), sheet.model()->card()->volumeName.toUpper());
    // The folder is proposed from the set's name: the set "Drums" goes to /Samples/Drums, which is
    // where the card already has a b.wav.
    EXPECT_EQ(sheet.folderPicker()->folder(), "/Samples/Drums");
    const QStringList rows = sheet.shownRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], "AS IS|a.wav|→ /Samples/Drums/a.wav");
    // The free name chosen for b.wav is left open; the test fixes only that the name was taken and
    // that the replacement stays in the same folder.
    EXPECT_TRUE(rows[1].startsWith("AS IS|b.wav|NAME TAKEN → /Samples/Drums/"))
        << rows[1].toStdString();
    EXPECT_EQ(sheet.footerText(), "3 OF 3 FILES");
    // A taken name still counts as a file to stage while skipping is off, since it goes under its
    // new name.
    EXPECT_EQ(sheet.stageButton()->title(), "Stage 3");
    EXPECT_TRUE(sheet.stageButton()->isEnabled());
    ASSERT_TRUE(sheet.skipTakenToggle()->isVisibleTo(&sheet));

    // Skipping taken names reads at once, without a new plan.
    QSignalSpy changes(sheet.model(), &SetStageModel::changed);
    sheet.skipTakenToggle()->accessiblePress();
    // With skip on, the b.wav row drops out and the count falls from 3 to 2, all from the rows
    // already planned.
    EXPECT_FALSE(sheet.model()->isPlanning());
    EXPECT_EQ(sheet.shownRows()[1], "AS IS|b.wav|NAME TAKEN — SKIPPED");
    // Opacity is looked up by the item's id. 0.6 marks the row that will not be staged.
    EXPECT_DOUBLE_EQ(sheet.rowOpacity(sheet.model()->rows()[1].item.id), 0.6);
    EXPECT_DOUBLE_EQ(sheet.rowOpacity(sheet.model()->rows()[0].item.id), 1.0);
    EXPECT_EQ(sheet.footerText(), "2 OF 3 FILES");
    EXPECT_EQ(sheet.stageButton()->title(), "Stage 2");

    // What assistive technology finds: the switches with their state, the card dropdown, the
    // buttons.
    QAccessibleInterface *skip = QAccessible::queryAccessibleInterface(sheet.skipTakenToggle());
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->role(), QAccessible::CheckBox);
    EXPECT_TRUE(skip->state().checked);
    QAccessibleInterface *subsets =
        QAccessible::queryAccessibleInterface(sheet.includeSubsetsToggle());
    EXPECT_FALSE(subsets->state().checked);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet.cardDropdown())->text(QAccessible::Name),
              "Card");
    QAccessibleInterface *stage = QAccessible::queryAccessibleInterface(sheet.stageButton());
    EXPECT_EQ(stage->role(), QAccessible::Button);
    EXPECT_TRUE(stage->text(QAccessible::Name).contains("Stage 2", Qt::CaseInsensitive))
        << stage->text(QAccessible::Name).toStdString();

    // By keys to the focused control: Tab to Stage, Return stages; the new Done takes the focus,
    // one move from Stage, which keeps it while the run goes on, and Escape or Return closes.
    QSignalSpy closed(router.get(), &SetSheet::closeRequested);
    // Without an active window QApplication::focusWidget() is null, and the keys sent to it below
    // would have no receiver.
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    const auto key = [](Qt::Key pressed) { QTest::keyClick(QApplication::focusWidget(), pressed); };
    // Every stop on the way says what it is.
    for (int i = 0; i < 20 && QApplication::focusWidget() != sheet.stageButton(); ++i) {
        // The loop gives up after 20 steps, so a Stage button that cannot be reached by Tab fails
        // the ASSERT after it instead of looping forever.
        key(Qt::Key_Tab);
        QWidget *stop = QApplication::focusWidget();
        ASSERT_NE(stop, nullptr);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(stop);
        EXPECT_FALSE(read->text(QAccessible::Name).isEmpty()) << stop->metaObject()->className();
    }
    ASSERT_EQ(QApplication::focusWidget(), sheet.stageButton());
    // Collects announcements from here on, so that what was told during planning does not mix with
    // the summary.
    AnnouncedLines told;
    QList<QPointer<QWidget>> focused;
    // Records every focus change of the run. A detour through another widget, or through none,
    // would add an entry and break the comparison with the single move to Done.
    const QMetaObject::Connection moves =
        QObject::connect(qApp, &QApplication::focusChanged, qApp,
                         [&](QWidget *, QWidget *now) { focused.append(now); });
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return sheet.model()->outcome().has_value(); }));
    QObject::disconnect(moves);
    EXPECT_EQ(focused, QList<QPointer<QWidget>>{sheet.doneButton()})
        << focused.size() << " focus moves";
    EXPECT_EQ(sheet.footerState(), SetStageSheet::FooterState::summary);
    EXPECT_EQ(sheet.footerText(), "2 STAGED · 1 SKIPPED");
    // The summary is told as it appears, once, however often the model changes after.
    Q_EMIT sheet.model()->changed();
    // Lets a possible second announcement arrive before the list is read. The extra changed() just
    // before must not produce one.
    settle();
    EXPECT_EQ(told.take(), QStringList{"2 STAGED · 1 SKIPPED"});
    // a.wav and c.wav have become pending edits; b.wav was skipped.
    EXPECT_EQ(editStore->pendingEdits(kSet).size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), sheet.doneButton());
    key(Qt::Key_Escape);
    EXPECT_EQ(closed.size(), 1) << "Escape closes after the run";
    // The router only reports the wish to close. The sheet stays until the test drops it, so a
    // second key can be tried and the count goes to 2.
    key(Qt::Key_Return);
    EXPECT_EQ(closed.size(), 2);
    router.reset();
    settle();
}

// The files to stage read as a list named with their count, row by row as the arrows, Home and
// End move the current one, the current one told as the list is entered.
TEST_F(SetStageSheetTest, TheFilesToStageReadAsAListRowByRow)
{
    makeCard({"a.wav", "b.wav", "c.wav"});
    for (const QString name : {"a.wav", "b.wav", "c.wav"})
        addMember(name);
    auto router = open();
    SetStageSheet &sheet = *router->stageSheet();
    ASSERT_TRUE(planned(sheet));
    QWidget *list = sheet.rowList();
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::List);
    EXPECT_EQ(read->text(QAccessible::Name), "Files to stage, 3 files");
    // One child per row: the list has no row switches here, because none of the files has a saved
    // edit that no longer matches.
    ASSERT_EQ(read->childCount(), 3);
    QStringList rows;
    for (int i = 0; i < read->childCount(); ++i) {
        EXPECT_EQ(read->child(i)->role(), QAccessible::ListItem);
        rows << read->child(i)->text(QAccessible::Name);
    }
    // The spoken text differs from the visible row: commas stand for the separators and "to" for
    // the arrow, which a screen reader could not read sensibly.
    EXPECT_EQ(rows[0], "AS IS, a.wav, to /Samples/Drums/a.wav");
    EXPECT_TRUE(rows[1].startsWith("AS IS, b.wav, NAME TAKEN to /Samples/Drums/"))
        << rows[1].toStdString();

    QStringList focused; // the rows told as taking the focus
    // The watcher sees changes of all objects, so it keeps focus events of this list that have a
    // current row. An unfiltered record would count the focus moves of other widgets too.
    M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
        if (type == QAccessible::Focus && object == list && read->focusChild())
            focused << read->focusChild()->text(QAccessible::Name);
    });
    // The watcher outlives the test unless it is cleared, and it refers to locals. The guard is
    // declared after them and so runs first, also when an ASSERT ends the test early.
    const auto forget = qScopeGuard([] { M8Accessible::setChangeWatcher({}); });
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    list->setFocus(Qt::TabFocusReason);
    // Entering the list tells the current row, the first one, before any arrow key. Waiting for it
    // here keeps it apart from the moves that follow.
    ASSERT_TRUE(waitUntil([&] { return !focused.isEmpty(); }));
    // From row 0: Down goes to 1, End to 2, the next Down finds no row and tells nothing, Up goes
    // back to 1 and Home to 0. With the telling on entry that makes five.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_End, Qt::Key_Down, Qt::Key_Up, Qt::Key_Home})
        QTest::keyClick(list, key);
    EXPECT_EQ(focused, (QStringList{rows[0], rows[1], rows[2], rows[1], rows[0]}))
        << "one telling per move; none past the last row";
    router.reset();
    settle();
}

TEST_F(SetStageSheetTest, AChangedFileGoesAsItIsOnlyByItsSwitchAndAnotherCardPlansAgain)
{
    makeCard({"a.wav", "b.wav"});
    // The second card holds no samples at all; it is listed beside the first and serves as another
    // choice in the dropdown.
    rig.makeSet(QStringLiteral("M8_TWO"), {kNewest},
                {{"System/STARTUP.m8s", QByteArray("M8VERSION", 10)}});
    loadSets();
    ASSERT_EQ(session.sets().stagingCardChoices().size(), 2);
    addMember("a.wav");
    // A saved edit whose file changed since.
    const QString a = version(kNewest).url + QStringLiteral("/Samples/Src/a.wav");
    SavedSampleEdit edit;
    edit.sourcePath = SampleEditStore::standardized(a);
    edit.savedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // The fingerprint is taken while the file is still as it was. The 64 bytes appended further
    // down make the file differ from it, which is what turns the row into FILE CHANGED.
    edit.fingerprint = FileFingerprint::compute(a);
    session.sampleEdits().save(edit);
    // The store is the process's own: the next test must not find this edit.
    const auto forget = qScopeGuard([&] { session.sampleEdits().removeEdit(edit.sourcePath); });
    QFile changed(a);
    ASSERT_TRUE(changed.open(QIODevice::Append));
    changed.write(QByteArray(64, '\0'));
    changed.close();

    auto router = open();
    SetStageSheet &sheet = *router->stageSheet();
    ASSERT_TRUE(planned(sheet));
    // value(0) gives a default row when there is none, so an empty plan fails the checks below
    // instead of reading out of range.
    const QUuid id = sheet.model()->rows().value(0).item.id;
    ASSERT_TRUE(sheet.shownRows().value(0).startsWith("FILE CHANGED|a.wav"))
        << sheet.shownRows().value(0).toStdString();
    // The only member is a changed file, and it does not go without consent, so nothing is left to
    // stage and the button is off.
    EXPECT_EQ(sheet.stageButton()->title(), "Stage 0");
    EXPECT_FALSE(sheet.stageButton()->isEnabled());
    ASSERT_NE(sheet.asIsToggle(id), nullptr);
    EXPECT_FALSE(sheet.asIsToggle(id)->isOn());
    QAccessibleInterface *rowList = QAccessible::queryAccessibleInterface(sheet.rowList());
    // The single row has index 0, so the switch follows at 1.
    EXPECT_EQ(rowList->indexOfChild(QAccessible::queryAccessibleInterface(sheet.asIsToggle(id))), 1)
        << "the row's switch is read after the rows";

    // Turning the switch on adds the id to includeChanged and needs a new plan, unlike skipping
    // taken names, hence the second wait.
    sheet.asIsToggle(id)->accessiblePress();
    EXPECT_TRUE(sheet.model()->includeChanged().contains(id));
    ASSERT_TRUE(planned(sheet));
    EXPECT_TRUE(sheet.shownRows().value(0).startsWith("AS IS|a.wav|→ "));
    ASSERT_NE(sheet.asIsToggle(id), nullptr) << "stays while the file is taken as it is";
    // The switch is fetched again by id after the plan instead of keeping the earlier pointer, as
    // the rows it belongs to have been planned anew.
    EXPECT_TRUE(sheet.asIsToggle(id)->isOn());
    EXPECT_EQ(sheet.stageButton()->title(), "Stage 1");

    // The same card changes nothing; another plans for that card.
    const QString first = sheet.model()->card()->id;
    QSignalSpy changes(sheet.model(), &SetStageModel::changed);
    Q_EMIT sheet.cardDropdown()->selectionPicked(first);
    EXPECT_EQ(changes.size(), 0);
    QString second;
    for (const BackupSet &card : session.sets().stagingCardChoices())
        if (card.id != first)
            second = card.id;
    Q_EMIT sheet.cardDropdown()->selectionPicked(second);
    // The model takes the new card at once while its plan is still to come. Until then the button
    // reads as checking and stays off, so rows planned for the first card cannot be staged for the
    // second.
    EXPECT_EQ(sheet.model()->card()->id, second);
    EXPECT_EQ(sheet.stageButton()->title(), "Checking\u2026");
    EXPECT_FALSE(sheet.stageButton()->isEnabled());
    ASSERT_TRUE(planned(sheet));
    EXPECT_EQ(sheet.cardDropdown()->selection(), second);
    router.reset();
    settle();
}

TEST_F(SetStageSheetTest, ARunShowsItsProgressAndStopsAfterTheFileInHandOnCancel)
{
    // No member is called b.wav, so no name is taken and all three files count.
    makeCard({"a.wav", "c.wav", "d.wav"});
    for (const QString name : {"a.wav", "c.wav", "d.wav"})
        addMember(name);
    // The real staging, held after its first file until the sheet asks it to stop.
    const SetStagingService::Services services =
        test::heldAfterFirstFile(SetStagingService::services());
    // The hold makes the running state last. Without it the small files could all be staged before
    // the checks on that state are made.
    auto router = open(services);
    SetStageSheet &sheet = *router->stageSheet();
    ASSERT_TRUE(planned(sheet));
    QSignalSpy closed(router.get(), &SetSheet::closeRequested);
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    sheet.stageButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sheet.stageButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return sheet.footerText() == "1 OF 3"; }));
    EXPECT_EQ(sheet.footerState(), SetStageSheet::FooterState::running);
    // percent() is a fraction from 0 to 1 despite its name: one file of three gives a third.
    EXPECT_NEAR(sheet.progressBar()->percent(), 1.0 / 3, 1e-9);
    // Stage keeps the focus, on and read as working, while a press of it does nothing.
    EXPECT_EQ(QApplication::focusWidget(), sheet.stageButton());
    EXPECT_EQ(sheet.stageButton()->title(), "Staging\u2026");
    EXPECT_TRUE(sheet.stageButton()->isEnabled());
    EXPECT_TRUE(sheet.cancelRunButton()->isVisibleTo(&sheet));
    // Space and a click go to the Stage button itself, Escape and Return to the sheet. All four
    // act at other times, so each could start a second run or close the sheet if the running state
    // did not hold it back.
    QTest::keyClick(sheet.stageButton(), Qt::Key_Space);
    QTest::mouseClick(sheet.stageButton(), Qt::LeftButton);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(closed.size(), 0) << "no key acts during a run";
    EXPECT_TRUE(sheet.model()->isRunning());
    EXPECT_EQ(sheet.footerText(), "1 OF 3");

    // The one control that acts during a run. Cancelling undoes nothing: the file already staged
    // stays, giving 1 staged and 1 pending edit, and the other two are not started.
    QTest::mouseClick(sheet.cancelRunButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet.model()->outcome().has_value(); }));
    EXPECT_EQ(sheet.footerText(), "1 STAGED · CANCELLED");
    EXPECT_EQ(editStore->pendingEdits(kSet).size(), 1);
    // Cancelling the run does not close the sheet, so the user can still read the summary.
    EXPECT_EQ(closed.size(), 0);
    router.reset();
    settle();
}

TEST_F(SetStageSheetTest, TheCardListFollowsTheListedSets)
{
    // The member refers to a card that does not exist yet, so the plan ends with a problem and the
    // dropdown is empty.
    addMember("a.wav");
    auto router = open();
    SetStageSheet &sheet = *router->stageSheet();
    ASSERT_TRUE(planned(sheet));
    EXPECT_TRUE(sheet.cardDropdown()->options().isEmpty());

    // The card is listed while the sheet is open. Its choice is there straight after loadSets(),
    // without reopening the sheet or waiting.
    makeCard({"a.wav"});
    ASSERT_EQ(sheet.cardDropdown()->options().size(), 1);
    EXPECT_EQ(sheet.cardDropdown()->options().first().value, QVariant(set().id));
    router.reset();
    settle();
}

TEST_F(SetStageSheetTest, ProblemsLeaveNothingToStage)
{
    // No card at all.
    addMember("a.wav");
    {
        // The inner block ends this router before the second half builds a card and opens its own
        // sheet on the same set.
        auto router = open();
        SetStageSheet &sheet = *router->stageSheet();
        ASSERT_TRUE(planned(sheet));
        EXPECT_EQ(sheet.problemText(), "NO M8 CARD TO STAGE FOR");
        EXPECT_TRUE(sheet.shownRows().isEmpty());
        EXPECT_EQ(sheet.stageButton()->title(), "Stage 0");
        EXPECT_FALSE(sheet.stageButton()->isEnabled());
        EXPECT_TRUE(sheet.cardDropdown()->selectedLabel().isEmpty() ||
                    sheet.cardDropdown()->options().isEmpty());
        QSignalSpy closed(router.get(), &SetSheet::closeRequested);
        // With nothing to stage, Return must not start a run. Escape still gets the user out.
        QTest::keyClick(&sheet, Qt::Key_Return);
        EXPECT_FALSE(sheet.model()->isRunning());
        QTest::keyClick(&sheet, Qt::Key_Escape);
        EXPECT_EQ(closed.size(), 1) << "Escape cancels before a run";
    }
    settle();

    // More than 200 members.
    makeCard({"a.wav"});
    // The member a.wav from the first half is still in the set, so 200 more make 201, one over the
    // limit. The m files are not on the card, yet the sheet reports the number of files and lists
    // none as missing.
    for (int i = 0; i < 200; ++i)
        addMember(QStringLiteral("m%1.wav").arg(i));
    auto router = open();
    SetStageSheet &sheet = *router->stageSheet();
    ASSERT_TRUE(planned(sheet));
    EXPECT_EQ(sheet.problemText(), "MORE THAN 200 FILES — STAGE A SMALLER SET");
    EXPECT_TRUE(sheet.shownRows().isEmpty());
    EXPECT_FALSE(sheet.stageButton()->isEnabled());
    router.reset();
    settle();
}

} // namespace
} // namespace setstagesheet
} // namespace quillo
