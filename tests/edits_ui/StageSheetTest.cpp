/*
 * Runs StageSheet against real files: a backup version on disk, an edit store and the staging
 * workers. The usual path is inputs() to describe a trim of the kick, shown() to wait for the
 * sheet's start-up reads, a change of mode, name or folder, then a stage, and staged() to wait for
 * the sheet and its workers before the store is read. Sheets of one test share the store and
 * settings, so an edit recorded by one sheet, or by pendingEdit(), is met by the next one.
 */
#include "edits/ui/staging/StageSheet.h"

#include "browse/BackupBrowserStagingReader.h"
#include "browse/BackupBrowserViewModel.h"
#include "core/AppSettings.h"
#include "core/FileOps.h"
#include "core/ModelWorkers.h"
#include "core/UserFacingError.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8Segmented.h"
#include "design/components/M8TextField.h"
#include "edits/EditManifestStore.h"
#include "support/BrowseCards.h"
#include "support/M8SongFixture.h"
#include "support/SmallExt4Drive.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "StageSheetFixture.h"
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sndfile.h>

namespace quillo {
namespace {

const QString kSheetSet = QStringLiteral("M8_5A17");
const QString kSheetVersion = QStringLiteral("backup-2026-12-02-090000");
const QString kKick = QStringLiteral("/Samples/drums/kick.wav");

// A backup version holding /Samples/drums/kick.wav and the songs and instruments given, its
// browser model.
class StageSheetTest : public test::StageSheetFixture
{
protected:
    QString version = tree.mkdir("Backups/" + kSheetSet + u'/' + kSheetVersion);
    // sample() builds its path from version, so this initializer has to stay below that one.
    QString kick = sample(kKick);
    test::BrowseCards browseCards;
    // Built by the first inputs() call and reused by later ones. A test can also put its own model
    // here beforehand, and inputs() then keeps it.
    std::unique_ptr<BackupBrowserViewModel> browser;

    // Writes a mono 16-bit WAV into the version, making its parent folders, and returns the full
    // path. The default of 44100 frames at 44100 Hz lasts one second, in line with the
    // fullDuration of 1.0 in inputs().
    QString sample(const QString &cardPath, long frames = 44100)
    {
        const QString path = version + cardPath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                             test::toneFrames(1, 44100, frames));
        return path;
    }

    // `count` songs (and, from `instruments` on, instruments) that use the kick.
    void users(int count, int instruments = 1000)
    {
        for (int i = 0; i < count; ++i) {
            test::M8SongFixture fixture;
            // The sampler names the kick by its path on the card, the same text that inputs()
            // gives as sampleRelPath; this is the reference the sheet's song check has to find.
            fixture.setSampler(0, "K", kKick.toUtf8());
            // The index decides the kind: users(12, 10) writes songs 0 to 9 and instruments 10 and
            // 11, while the default of 1000 makes small counts songs throughout.
            if (i >= instruments)
                tree.writeFile("Backups/" + kSheetSet + u'/' + kSheetVersion + "/Instruments/K" +
                                   QString::number(i) + ".m8i",
                               fixture.instrument(0));
            else
                tree.writeFile("Backups/" + kSheetSet + u'/' + kSheetVersion + "/Songs/S" +
                                   QString::number(i) + ".m8s",
                               fixture.song());
        }
    }

    // Describes a trim of the kick from 0.1 to 0.6 of its one second. sampleURL is the path on
    // disk and sampleRelPath the path on the card; both have to name the same file, so a test that
    // switches to another sample changes the two together.
    StageSheet::Inputs inputs()
    {
        if (!browser)
            browser = std::make_unique<BackupBrowserViewModel>(version, QStringLiteral("rsync"),
                                                               BrowseRootKind::backupVersion,
                                                               browseCards.access());
        StageSheet::Inputs in;
        in.backupContext = {kSheetSet, kSheetVersion};
        in.sampleURL = kick;
        in.sampleRelPath = kKick;
        in.trimRange = {0.1, 0.6};
        in.fullDuration = 1.0;
        in.store = store;
        in.version = stagingReader(browser.get());
        return in;
    }

    using StageSheetFixture::shown;
    // Declaring this overload would hide the base class's shown(in), which the using declaration
    // keeps reachable.
    std::unique_ptr<StageSheet> shown() { return shown(inputs()); }

    // Stages a pending edit of the kick directly.
    EditEntry pendingEdit(EditMode mode, const QString &target)
    {
        EditStagingService::Request r;
        r.source = kick;
        r.range = {0, 0.5};
        r.originalDuration = 1;
        r.mode = mode;
        r.sourceVersionFolder = kSheetVersion;
        // Spelled in another case than kKick, so the sheet meets an edit whose source path is not
        // the same text as its own.
        r.sourceRelativePath = QStringLiteral("/samples/DRUMS/Kick.wav");
        // An overwrite targets its own source, so the target argument has no effect in that mode.
        r.targetRelativePath = mode == EditMode::overwrite ? r.sourceRelativePath : target;
        r.backupRootName = kSheetSet;
        r.dither = false;
        // Runs on the test's own thread, so the edit is in the store once this returns. Taking the
        // last entry relies on pending edits being listed in the order they were staged.
        EditStagingService::stage(r, *store);
        return store->pendingEdits(kSheetSet).last();
    }
};

TEST_F(StageSheetTest, AFreshSheetProposesAFreeNameBesideTheSample)
{
    // Built without shown(), which would wait the start-up out. Until a name is found the sheet
    // has an empty name and the default folder /Samples, and STAGE is off.
    StageSheet sheet(inputs(), stagingWorkers, settings, &window);
    EXPECT_EQ(sheet.mode(), EditMode::saveAsNew);
    EXPECT_EQ(sheet.targetFolder(), "/Samples");
    EXPECT_EQ(sheet.proposedName(), "");
    EXPECT_TRUE(sheet.stageDisabled());
    EXPECT_FALSE(sheet.stageButton()->isEnabled());
    EXPECT_TRUE(sheet.bodyTexts().contains("Finding a free name in this backup\u2026"));

    window.show();
    sheet.show();
    // Waiting for the song check also covers the name: the proposal is expected to be in place by
    // the time the check ends.
    ASSERT_TRUE(test::waitUntil([&] { return !sheet.isCheckingSongs(); }));
    EXPECT_EQ(sheet.proposedName(), "kick_trim.wav");
    EXPECT_EQ(sheet.targetFolder(), "/Samples/drums");
    EXPECT_FALSE(sheet.stageDisabled());
    EXPECT_TRUE(sheet.stageButton()->isEnabled());
    EXPECT_TRUE(sheet.bodyTexts().contains("New file path: /Samples/drums/kick_trim.wav"));
    EXPECT_TRUE(sheet.folderChoices().contains("/Samples/drums"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet.nameField()->field()->input())
                  ->text(QAccessible::Name),
              "New filename")
        << "named by its label, not by the prompt it had";
}

// The sheet opens on its first control, the mode switch; Tab goes round named controls in
// reading order and never stops on the scrolling form itself.
TEST_F(StageSheetTest, OpensOnTheModeSwitchAndTabsThroughNamedControls)
{
    std::unique_ptr<StageSheet> sheet = shown(inputs());
    // The application's focus widget belongs to its active window, so the sheet has to be active
    // before the focus is read.
    QApplication::setActiveWindow(sheet.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get(), test::kEventWaitMs));
    QWidget *first = QApplication::focusWidget();
    EXPECT_EQ(first, sheet->modeSwitch());

    const auto name = [](QWidget *widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    QStringList names;
    QWidget *focused = first;
    // Collects a name for each stop until Tab comes back to the first control. The limit of 20
    // ends the loop if the focus does not return there.
    do {
        ASSERT_FALSE(qobject_cast<QAbstractScrollArea *>(focused)) << names.size();
        names += name(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
    } while (focused != first && names.size() < 20);
    // Four names keep the first pair and the last pair checked below from overlapping. The
    // controls between them are not fixed, so some may come or go without touching this test.
    ASSERT_GE(names.size(), 4);
    EXPECT_EQ(names.mid(0, 2), (QStringList{"Mode, SAVE AS NEW", "New filename"}));
    EXPECT_EQ(names.mid(names.size() - 2), (QStringList{"CANCEL", "STAGE"}));
    EXPECT_FALSE(names.contains(QString())) << names.join(u',').toStdString();
    // The frame around the name's input is named as the input, whatever its prompt says.
    EXPECT_EQ(name(sheet->nameField()->field()), "New filename");
}

// The taken paths are in lower case while the sample keeps its own spelling, so a candidate has to
// be folded before the lookup: /Samples/drums/kick_trim.wav counts as taken through
// /samples/drums/kick_trim.wav. No expected folder means that the proposal leaves the folder open,
// as for a sample in the card's root.
struct ProposalCase {
    const char *name;
    QString sample;
    QSet<QString> taken;
    std::optional<int> slice;
    QString expectedName;
    std::optional<QString> expectedFolder;
};

TEST_F(StageSheetTest, ProposalsSkipTakenNamesWithoutRegardToCase)
{
    // Takes the plain name and the numbers 2 to 99. The search stops there without trying 100, and
    // falls back to the plain name with no folder.
    QSet<QString> all{"/samples/drums/kick_trim.wav"};
    for (int k = 2; k <= 99; ++k)
        all.insert("/samples/drums/kick_trim_" + QString::number(k) + ".wav");
    const QList<ProposalCase> cases{
        {"free", kKick, {}, {}, "kick_trim.wav", "/Samples/drums"},
        {"taken", kKick, {"/samples/drums/kick_trim.wav"}, {}, "kick_trim_2.wav", "/Samples/drums"},
        {"slice", kKick, {}, 3, "kick_slice3.wav", "/Samples/drums"},
        {"slice taken",
         kKick,
         {"/samples/drums/kick_slice3.wav"},
         3,
         "kick_slice3_2.wav",
         "/Samples/drums"},
        {"root sample", "/kick.wav", {}, {}, "kick_trim.wav", std::nullopt},
        {"other format", "/Samples/pads/air.aif", {}, {}, "air_trim.wav", "/Samples/pads"},
        {"none free", kKick, all, {}, "kick_trim.wav", std::nullopt},
    };
    for (const ProposalCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [name, folder] = StageSheet::proposal(c.sample, c.taken, c.slice);
        EXPECT_EQ(name, c.expectedName);
        EXPECT_EQ(folder, c.expectedFolder);
    }

    // Through the sheet: a file of the version in another case, then a pending target.
    sample("/Samples/drums/KICK_TRIM.wav", 10);
    // The sheet joins two sources of taken names: KICK_TRIM.wav in the version rules out
    // kick_trim.wav, this pending target rules out kick_trim_2.wav, and so the proposal is
    // kick_trim_3.wav.
    pendingEdit(EditMode::saveAsNew, "/samples/drums/kick_trim_2.wav");
    auto sheet = shown();
    EXPECT_EQ(sheet->proposedName(), "kick_trim_3.wav");
    EXPECT_FALSE(sheet->nameError());
}

TEST_F(StageSheetTest, AReworkKeepsItsFixedTargetWhichIsNotTakenByItself)
{
    const EditEntry edit = pendingEdit(EditMode::saveAsNew, "/Samples/x/y.wav");
    StageSheet::Inputs in = inputs();
    // The store already holds a pending edit for this target. The id tells the sheet that it is
    // the edit being reworked, so its own target does not count as a clash.
    in.replacingEditID = edit.id;
    in.fixedTarget = edit.targetRelativePath;
    auto sheet = shown(in);
    EXPECT_EQ(sheet->proposedName(), "y.wav");
    EXPECT_EQ(sheet->targetFolder(), "/Samples/x");
    EXPECT_FALSE(sheet->nameError());
    EXPECT_EQ(sheet->mode(), EditMode::saveAsNew);

    sheet->stage();
    ASSERT_TRUE(staged(*sheet));
    // A rework stages a new entry and removes the old one, which leaves one edit with the same
    // target and a different id. An id kept from before the rework no longer finds an edit.
    const QList<EditEntry> edits = store->pendingEdits(kSheetSet);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_NE(edits[0].id, edit.id);
    EXPECT_EQ(edits[0].targetRelativePath, "/Samples/x/y.wav");

    // A fixed target at the root keeps the folder.
    in.fixedTarget = "/y.wav";
    // That edit was replaced by the staging above, so the inputs stop referring to it. The target
    // /y.wav has no folder to offer, and the sheet stays on its default /Samples.
    in.replacingEditID.reset();
    auto rooted = shown(in);
    EXPECT_EQ(rooted->proposedName(), "y.wav");
    EXPECT_EQ(rooted->targetFolder(), "/Samples");
}

// One setting of the form and the answer expected from STAGE. The name status is the exact text,
// since the sheet shows it to the user as it stands.
struct EnablementCase {
    const char *name;
    EditMode mode;
    QString proposedName;
    QString folder;
    bool disabled;
    QString nameStatus; // empty: none checked
};

TEST_F(StageSheetTest, StagingIsAllowedByTheModesOwnRules)
{
    pendingEdit(EditMode::saveAsNew, "/Samples/drums/taken.wav");
    // The name is stored with a composed é, while a case below enters an e followed by a combining
    // accent. The two clash only if the comparison normalizes both forms.
    pendingEdit(EditMode::saveAsNew, QString::fromUtf8("/Samples/drums/caf\xc3\xa9.wav"));
    sample("/Samples/kick.wav", 10);
    auto sheet = shown();
    // 252 letters and the four of .wav make 256 units, one over the limit for a path component;
    // the accepted case has 251 and four, exactly 255.
    const QString longName = QString(252, u'n') + ".wav";
    // The order of the checks shows in the texts. KICK.WAV in /samples/drums is both the source
    // and a file of the version, and the message about the source is the one expected. The drive
    // letter message quotes /Samples/a:b.wav, so that check sees folder and name joined, while the
    // component messages quote the name alone.
    const QList<EnablementCase> cases{
        {"valid new name", EditMode::saveAsNew, "snare.wav", "/Samples/drums", false, {}},
        {"empty name", EditMode::saveAsNew, "", "/Samples/drums", true, {}},
        {"empty folder", EditMode::saveAsNew, "snare.wav", "", true, {}},
        {"slash in the name", EditMode::saveAsNew, "sub/kick.wav", "/Samples", true,
         "Invalid path component: sub/kick.wav"},
        {"colon", EditMode::saveAsNew, "a:b.wav", "/Samples", true,
         "Path has Windows drive letter: /Samples/a:b.wav"},
        {"dot dot", EditMode::saveAsNew, "..", "/Samples", true, "Invalid path component: .."},
        {"256 units", EditMode::saveAsNew, longName, "/Samples", true,
         "Invalid path component: " + longName},
        {"255 units", EditMode::saveAsNew, QString(251, u'n') + ".wav", "/Samples", false, {}},
        {"pending target, other case", EditMode::saveAsNew, "TAKEN.wav", "/Samples/Drums", true,
         "A pending edit already targets this path."},
        {"pending target, NFD", EditMode::saveAsNew, QString::fromUtf8("cafe\xcc\x81.wav"),
         "/Samples/drums", true, "A pending edit already targets this path."},
        {"in the version", EditMode::saveAsNew, "KICK.WAV", "/samples", true,
         "A file with this path already exists in the backup."},
        {"the source", EditMode::saveAsNew, "KICK.WAV", "/samples/drums", true,
         "Target filename must differ from source."},
        {"outside /Samples", EditMode::saveAsNew, "x.wav", "/Songs", true,
         "Choose a .wav filename inside /Samples/."},
        {"replace ignores the name", EditMode::overwrite, "", "", false, {}},
        {"replace ignores a bad name", EditMode::overwrite, "a/b", "/Samples", false, {}},
    };
    for (const EnablementCase &c : cases) {
        SCOPED_TRACE(c.name);
        // One sheet serves the cases in turn. The name and folder are entered in SAVE AS NEW and
        // the mode of the case is set last, so a replace case runs with the bad name still in the
        // form.
        sheet->setMode(EditMode::saveAsNew);
        sheet->setProposedName(c.proposedName);
        sheet->setTargetFolder(c.folder);
        sheet->setMode(c.mode);
        EXPECT_EQ(sheet->stageDisabled(), c.disabled);
        EXPECT_EQ(sheet->stageButton()->isEnabled(), !c.disabled);
        if (!c.nameStatus.isEmpty()) {
            EXPECT_EQ(sheet->nameError(), std::optional<QString>(c.nameStatus));
            EXPECT_TRUE(sheet->bodyTexts().contains(c.nameStatus));
        }
        // A name error belongs to SAVE AS NEW; in the other mode it has to be gone even though the
        // text that caused it remains.
        if (c.mode == EditMode::overwrite) {
            EXPECT_FALSE(sheet->nameError());
        }
    }
}

TEST_F(StageSheetTest, ReplacingIsRefusedForAnotherFormatAndWhenSongsCannotBeChecked)
{
    const QString aif = version + "/Samples/pads/air.aif";
    QDir().mkpath(QFileInfo(aif).absolutePath());
    test::writeSoundFile(aif, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 1,
                         test::toneFrames(1, 44100, 100));
    StageSheet::Inputs in = inputs();
    in.sampleURL = aif;
    in.sampleRelPath = "/Samples/pads/air.aif";
    auto sheet = shown(in);
    EXPECT_EQ(sheet->proposedName(), "air_trim.wav");
    // An AIFF source can be saved as new because the proposed name ends in .wav. Replacing it
    // would put WAV data under an .aif name, so that mode is turned off with its reason in the
    // body.
    EXPECT_FALSE(sheet->stageDisabled());
    sheet->setMode(EditMode::overwrite);
    EXPECT_TRUE(sheet->stageDisabled());
    EXPECT_TRUE(sheet->bodyTexts().contains(
        "Trims are exported as WAV. Use Save as New for this source format."));

    // An unreadable song fails the usage check: only SAVE AS NEW goes on.
    tree.writeFile("Backups/" + kSheetSet + u'/' + kSheetVersion + "/Songs/Bad.m8s", "not a song");
    // This model was made before the bad song was written. Without it inputs() builds a new one,
    // so the next sheet checks the version as it is now.
    browser.reset();
    auto unchecked = shown();
    EXPECT_TRUE(unchecked->songCheckFailed());
    // A new file leaves the songs' references to the original as they are, so a failed check does
    // not hold it up. Replacing depends on knowing the users and does.
    EXPECT_FALSE(unchecked->stageDisabled());
    unchecked->setMode(EditMode::overwrite);
    EXPECT_TRUE(unchecked->stageDisabled());
    EXPECT_TRUE(
        unchecked->bodyTexts().contains("Song references could not be checked. REPLACE "
                                        "ORIGINAL is unavailable; SAVE AS NEW still works."));
}

// The header counts songs and instruments apart, uses the singular for one and leaves out a kind
// with none. At most five file names follow, songs first, then the rest as a number: ten songs and
// two instruments make 12 users, five are named and 7 are counted. Exactly five users give no line
// for the rest.
TEST_F(StageSheetTest, TheUsageReportListsFiveUsersAndCountsTheRest)
{
    struct ReportCase {
        QStringList users;
        QStringList report;
    };
    const auto paths = [](int songs, int instruments) {
        QStringList list;
        for (int i = 0; i < songs; ++i)
            list << "/Songs/S" + QString::number(i) + ".m8s";
        for (int i = 0; i < instruments; ++i)
            list << "/Instruments/I" + QString::number(i) + ".m8i";
        return list;
    };
    const QString tail = QStringLiteral(" USE THIS SAMPLE \u2014 OVERWRITE MAY BREAK:");
    const QList<ReportCase> cases{
        {paths(1, 0), {"1 SONG" + tail, "  S0.m8s"}},
        {paths(0, 2), {"2 INSTRUMENTS" + tail, "  I0.m8i", "  I1.m8i"}},
        {paths(5, 0),
         {"5 SONGS" + tail, "  S0.m8s", "  S1.m8s", "  S2.m8s", "  S3.m8s", "  S4.m8s"}},
        {paths(5, 1),
         {"5 SONGS, 1 INSTRUMENT" + tail, "  S0.m8s", "  S1.m8s", "  S2.m8s", "  S3.m8s",
          "  S4.m8s", "  + 1 MORE\u2026"}},
        {paths(10, 2),
         {"10 SONGS, 2 INSTRUMENTS" + tail, "  S0.m8s", "  S1.m8s", "  S2.m8s", "  S3.m8s",
          "  S4.m8s", "  + 7 MORE\u2026"}},
    };
    for (const ReportCase &c : cases)
        EXPECT_EQ(StageSheet::usageReport(c.users), c.report);

    // Twelve users of the kick in the version, shown in the warning box.
    users(12, 10);
    auto sheet = shown();
    EXPECT_EQ(sheet->affectedSongs().size(), 12);
    // The users are known from start-up, and overwrite is the mode that puts them at risk, so the
    // report is looked for after this switch.
    sheet->setMode(EditMode::overwrite);
    const QStringList texts = sheet->bodyTexts();
    EXPECT_TRUE(texts.contains("10 SONGS, 2 INSTRUMENTS" + tail));
    EXPECT_TRUE(texts.contains("  + 7 MORE\u2026"));
    EXPECT_FALSE(texts.contains("NO SONG OR INSTRUMENT USES THIS SAMPLE \u2014 REPLACE IS SAFE."));
}

TEST_F(StageSheetTest, AnOverwriteThatSongsUseIsConfirmedFirst)
{
    users(3, 2);
    auto sheet = shown();
    sheet->setMode(EditMode::overwrite);
    ASSERT_FALSE(sheet->stageDisabled());
    // With users found, this opens the confirmation instead of staging. A press on STAGE further
    // down takes the same route.
    sheet->requestStage();
    ASSERT_TRUE(sheet->confirmation());
    EXPECT_EQ(sheet->confirmation()->title(), "Really replace kick.wav?");
    EXPECT_EQ(sheet->confirmation()->message(),
              "2 songs, 1 instrument may break if the original is replaced.");
    QTest::mouseClick(sheet->confirmation()->cancelButton(), Qt::LeftButton);
    // The closing of the dialog is waited for, not taken as done when the click returns. After
    // that nothing may be staging or recorded.
    EXPECT_TRUE(test::waitUntil([&] { return !sheet->confirmation(); }));
    EXPECT_FALSE(sheet->isStaging());
    EXPECT_TRUE(store->pendingEdits(kSheetSet).isEmpty());

    QTest::mouseClick(sheet->stageButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet->confirmation());
    QTest::mouseClick(sheet->confirmation()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(staged(*sheet));
    EXPECT_FALSE(sheet->isVisible());
    // A successful staging closes the sheet as accepted. The entry also carries the three users
    // found at start-up, so the list is kept with the edit.
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    const QList<EditEntry> edits = store->pendingEdits(kSheetSet);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0].mode, EditMode::overwrite);
    EXPECT_EQ(edits[0].targetRelativePath, kKick);
    EXPECT_EQ(edits[0].affectedSongs.size(), 3);
}

// Only a pending overwrite of the sample is replaced by REPLACE ORIGINAL; a new file made from
// it stays, with its staged file.
TEST_F(StageSheetTest, ReplacingTheOriginalReplacesOnlyAPendingOverwrite)
{
    const EditEntry variant = pendingEdit(EditMode::saveAsNew, "/Samples/drums/kick_v.wav");
    auto sheet = shown();
    // The variant is among the pending entries but targets another file, so overwrite mode gives
    // no warning about it and names no edit to replace.
    EXPECT_EQ(sheet->pendingEntries().size(), 1);
    sheet->setMode(EditMode::overwrite);
    EXPECT_FALSE(sheet->bodyTexts().contains(StageSheet::kPendingWarning));
    EXPECT_FALSE(sheet->request().replacingEditID);
    EXPECT_TRUE(sheet->bodyTexts().contains(
        "NO SONG OR INSTRUMENT USES THIS SAMPLE \u2014 REPLACE IS SAFE."));
    sheet->requestStage(); // no users: at once
    EXPECT_FALSE(sheet->confirmation());
    ASSERT_TRUE(staged(*sheet));
    QList<EditEntry> edits = store->pendingEdits(kSheetSet);
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits[0], variant);
    // An entry could stay in the manifest while its staged file was removed, so the file itself is
    // looked for on disk as well.
    EXPECT_TRUE(QFileInfo::exists(store->stagedFileURL(variant, kSheetSet)));

    // Now an overwrite is pending: it is named and replaced.
    auto again = shown();
    again->setMode(EditMode::overwrite);
    EXPECT_TRUE(again->bodyTexts().contains(StageSheet::kPendingWarning));
    // The request follows the current mode: it names the pending overwrite here, drops it after
    // the switch to SAVE AS NEW, and names it again on the way back.
    EXPECT_EQ(again->request().replacingEditID, edits[1].id);
    again->setMode(EditMode::saveAsNew);
    EXPECT_FALSE(again->bodyTexts().contains(StageSheet::kPendingWarning));
    EXPECT_FALSE(again->request().replacingEditID);
    again->setMode(EditMode::overwrite);
    again->requestStage();
    ASSERT_TRUE(staged(*again));
    const QList<EditEntry> after = store->pendingEdits(kSheetSet);
    // Still two entries, not three: the second overwrite took the place of the first under a new
    // id, and the variant kept its position.
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0], variant);
    EXPECT_NE(after[1].id, edits[1].id);
    EXPECT_EQ(after[1].mode, EditMode::overwrite);
}

TEST_F(StageSheetTest, AFailedPreparationKeepsStagingOffAndSaysWhy)
{
    QDir().mkpath(base + "/.edits/" + kSheetSet);
    tree.writeFile("Backups/.edits/" + kSheetSet + "/manifest.json", "{ nope");
    auto sheet = shown();
    // A manifest that does not parse stops the preparation as a whole. No name is proposed and
    // STAGE is off in both modes, whereas a failed song check alone leaves SAVE AS NEW open.
    EXPECT_TRUE(sheet->preparationFailed());
    ASSERT_TRUE(sheet->stageError());
    EXPECT_TRUE(sheet->bodyTexts().contains(*sheet->stageError()));
    EXPECT_EQ(sheet->proposedName(), "");
    EXPECT_TRUE(sheet->stageDisabled());
    sheet->setMode(EditMode::overwrite);
    EXPECT_TRUE(sheet->stageDisabled());
    EXPECT_TRUE(sheet->bodyTexts().contains(
        "Song references could not be checked. Staging is unavailable."));
}

// What a sheet's start-up reads of its set when the manifest reads, when it cannot be read, and
// when it breaks between the pending edits and the applied targets: only unreadable pending
// edits stop a sample of a version.
TEST_F(StageSheetTest, UnreadableAppliedTargetsAreLeftOutOnlyForASampleOfAVersion)
{
    const EditEntry edit = pendingEdit(EditMode::saveAsNew, "/Samples/drums/kick_v.wav");
    store->markApplied(pendingEdit(EditMode::saveAsNew, "/Samples/drums/kick_a.wav").id, kSheetSet);
    const QString manifest = store->manifestURL(kSheetSet);
    // The bytes are kept so that a case can start from the intact manifest after an earlier one
    // broke it.
    const QByteArray readable = FileOps::readSmallRegularFile(manifest, 1 << 20).bytes;
    ASSERT_FALSE(readable.isEmpty());
    const auto write = [&manifest](const QByteArray &bytes) {
        QFile file(manifest);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write("{ nope"));
    QString unreadable;
    // The expected message is taken from the store's own exception, so the cases compare with the
    // text it really gives and not with a copy of the wording.
    try {
        store->appliedTargets(kSheetSet);
    } catch (const UserFacingError &error) {
        unreadable = error.text();
    }
    ASSERT_FALSE(unreadable.isEmpty());

    MacStagingContext mac;
    mac.backupSet.folderName = kSheetSet;
    mac.placeholderPath =
        QStringLiteral("/.quillo-mac/0F0F0F0F-1111-2222-3333-444444444444/kick.wav");
    mac.defaultTarget = QStringLiteral("/Samples/kick.wav");
    // The last value stands for a manifest that is intact for the pending edits and broken before
    // the applied targets are read. The hook between the two reads is what makes that moment
    // reachable.
    enum class Broken { never, beforeTheReads, betweenTheReads };
    struct Case {
        const char *name;
        Broken broken;
        bool fromMac;
        QList<EditEntry> pending;
        QStringList applied;
        std::optional<QString> error;
    };
    // The same break has two outcomes. For a sample of a version the applied targets are left
    // empty without an error; for a file of this computer the error is shown, though the pending
    // edits were read in both cases.
    const QList<Case> cases{
        {"both read", Broken::never, false, {edit}, {"/Samples/drums/kick_a.wav"}, {}},
        {"pending unreadable", Broken::beforeTheReads, false, {}, {}, unreadable},
        {"applied unreadable, sample of a version", Broken::betweenTheReads, false, {edit}, {}, {}},
        {"applied unreadable, file of this computer",
         Broken::betweenTheReads,
         true,
         {edit},
         {},
         unreadable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write(c.broken == Broken::beforeTheReads ? QByteArray("{ nope") : readable));
        int betweenReads = 0;
        // The hook is set on the class and not on one sheet, and it refers to locals of this
        // round. It is therefore cleared below, once shown() has waited for the start-up that
        // calls it.
        StageSheet::setBetweenSetReadsForTests([&] {
            ++betweenReads;
            if (c.broken == Broken::betweenTheReads) {
                EXPECT_TRUE(write("{ nope"));
            }
        });
        StageSheet::Inputs in = inputs();
        if (c.fromMac)
            in.macContext = mac;
        const std::unique_ptr<StageSheet> sheet = shown(std::move(in));
        StageSheet::setBetweenSetReadsForTests({});
        // A count of zero shows that start-up gives up at the unreadable pending edits and does
        // not go on to the applied targets.
        EXPECT_EQ(betweenReads, c.broken == Broken::beforeTheReads ? 0 : 1);
        EXPECT_EQ(sheet->pendingEntries(), c.pending);
        EXPECT_EQ(sheet->appliedPaths(), c.applied);
        EXPECT_EQ(sheet->stageError(), c.error);
        // A sample of a version stays blocked only when its pending edits are unknown.
        EXPECT_EQ(sheet->preparationFailed(), c.error.has_value() && !c.fromMac);
    }
    ASSERT_TRUE(write(readable));
}

TEST_F(StageSheetTest, AFailedStagingShowsTheServicesTextAndCanBeRetried)
{
    auto sheet = shown();
    const QString moved = tree.path("kick-away.wav");
    // The file is moved after start-up, so the name has been proposed and STAGE is on; what fails
    // is the staging itself.
    ASSERT_TRUE(QFile::rename(kick, moved));
    QTest::mouseClick(sheet->stageButton(), Qt::LeftButton);
    // Read before staged() waits this state out: the button shows the progress title and stays
    // enabled, and the second click must not start another staging.
    EXPECT_TRUE(sheet->isStaging());
    EXPECT_EQ(sheet->stageButton()->title(), "STAGING\u2026");
    // On, keeping the focus, while a press does nothing.
    EXPECT_TRUE(sheet->stageButton()->isEnabled());
    QTest::mouseClick(sheet->stageButton(), Qt::LeftButton);
    ASSERT_TRUE(staged(*sheet));
    ASSERT_TRUE(sheet->stageError());
    EXPECT_TRUE(sheet->bodyTexts().contains(*sheet->stageError()));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->stageButton()->isEnabled());
    EXPECT_EQ(sheet->stageButton()->title(), "STAGE");
    EXPECT_TRUE(store->pendingEdits(kSheetSet).isEmpty());

    // The failure left no entry behind, so the proposed name is still free. With the file back,
    // the same open sheet stages under it and then closes.
    ASSERT_TRUE(QFile::rename(moved, kick));
    QTest::mouseClick(sheet->stageButton(), Qt::LeftButton);
    ASSERT_TRUE(staged(*sheet));
    EXPECT_FALSE(sheet->isVisible());
    const QList<EditEntry> edits = store->pendingEdits(kSheetSet);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0].targetRelativePath, "/Samples/drums/kick_trim.wav");
    EXPECT_EQ(edits[0].parameters, EditParameters(TrimParameters{0.1, 0.6, 1.0}));
}

// STAGE by Return tells what it staged and for which card (by the name the card goes by), once;
// however the sheet closes, the keys go back to the window it came from.
TEST_F(StageSheetTest, StagingTellsWhatWasStagedAndTheKeysGoBackToTheOpener)
{
    const struct {
        const char *name;
        QString label; // the set's; empty: none
        Qt::Key key;   // on the focused STAGE
        QString card;  // told; empty: nothing told
    } cases[] = {
        {"STAGE, the card by its label", QStringLiteral("Drum Card"), Qt::Key_Return,
         QStringLiteral("Drum Card")},
        {"STAGE, the card by its volume", {}, Qt::Key_Return, QStringLiteral("M8")},
        {"Escape", {}, Qt::Key_Escape, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A set without a label is given by an empty map, not by an entry with an empty text. The
        // labels are in place before the sheet is made.
        settings.setBackupSetLabels(c.label.isEmpty()
                                        ? QMap<QString, QString>{}
                                        : QMap<QString, QString>{{kSheetSet, c.label}});
        window.show();
        QApplication::setActiveWindow(&window);
        auto sheet = shown();
        // Read from the sheet because it changes between rounds: the first one stages
        // kick_trim.wav, which makes the second propose kick_trim_2.wav.
        const QString name = sheet->proposedName();
        // This is the sheet's signal, not the fixture's helper of the same name that waits. It is
        // connected before the key press so that a message sent on staging is caught.
        QSignalSpy told(sheet.get(), &StageSheet::staged);
        QApplication::setActiveWindow(sheet.get());
        // The opener can get the keys back only from a sheet that had them, so the sheet has to be
        // active before it closes.
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == sheet.get(); }));
        sheet->stageButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sheet->stageButton(), c.key);
        ASSERT_TRUE(staged(*sheet));
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &window; }))
            << "the keys go back to the opener";
        QStringList texts;
        for (const QList<QVariant> &signal : std::as_const(told))
            texts << signal.at(0).toString();
        EXPECT_EQ(texts, c.card.isEmpty() ? QStringList{}
                                          : QStringList{"Staged " + name + " for " + c.card});
    }
    // Three rounds leave two edits, since Escape closed its sheet without staging.
    EXPECT_EQ(store->pendingEdits(kSheetSet).size(), 2);
}

// STAGE pressed again while it stages (Return, Space) stages nothing more and keeps the focus.
TEST_F(StageSheetTest, ASecondStageWhileStagingDoesNothing)
{
    // Thirty seconds of sound in place of one give the staging more to read, so that the presses
    // below can fall while it is still running.
    kick = sample(kKick, 44100 * 30);
    window.show();
    QApplication::setActiveWindow(&window);
    auto sheet = shown();
    QApplication::setActiveWindow(sheet.get());
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == sheet.get(); }));
    M8PrimaryButton *stage = sheet->stageButton();
    stage->setFocus(Qt::TabFocusReason);
    QTest::keyClick(stage, Qt::Key_Return);
    ASSERT_TRUE(sheet->isStaging());
    // Both keys press a focused button. Qt takes the focus away from a widget that is disabled, so
    // the focus check also shows that the button stays enabled during the staging.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        QTest::keyClick(stage, key);
        EXPECT_TRUE(stage->hasFocus());
    }
    ASSERT_TRUE(staged(*sheet));
    EXPECT_EQ(store->pendingEdits(kSheetSet).size(), 1);
}

TEST_F(StageSheetTest, CancelWhileStagingClosesTheSheetAndTheEditIsStillRecorded)
{
    kick = sample(kKick, 44100 * 30);
    // A guarded pointer, because the sheet deletes itself after closing; the test sees this when
    // the pointer turns null.
    QPointer<StageSheet> sheet = presentStageSheet(&window, inputs(), stagingWorkers, settings);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->isFindingName(); }));
    sheet->stage();
    ASSERT_TRUE(sheet->isStaging());
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return sheet.isNull(); }));
    // Cancel closes the sheet without calling off the work it handed over. The workers finish
    // without it and record the edit, so the store is read once they are idle.
    ASSERT_TRUE(test::waitUntil([&] { return stagingWorkers.pending() == 0; }));
    EXPECT_EQ(store->pendingEdits(kSheetSet).size(), 1);
}

// The backup base on a drive without room for the render: the system's text in the sheet, which
// stays open with the manifest and staged folder as they were; once room is made STAGE works.
TEST_F(StageSheetTest, AFullBackupDriveShowsTheSystemsTextAndARetryStagesOnce)
{
    // Where such a drive cannot be made, the helper gives a reason and the test is skipped instead
    // of failing.
    const QString reason = test::SmallExt4Drive::unavailableReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QString root = tree.path("drive");
    test::SmallExt4Drive drive(tree.path("drive.img"), root, 16 * 1024 * 1024);
    ASSERT_TRUE(drive.ok());
    const QString driveVersion = root + "/Backups/" + kSheetSet + u'/' + kSheetVersion;
    const QString pad = driveVersion + "/Samples/pad.wav";
    QDir().mkpath(QFileInfo(pad).absolutePath());
    ASSERT_TRUE(test::writeSoundFile(pad, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 44100 * 20)));
    // The store and the model are exchanged before inputs() runs, so that it picks up these two
    // and does not build a model of the fixture's own version.
    store = std::make_shared<EditManifestStore>(root + "/Backups");
    browser = std::make_unique<BackupBrowserViewModel>(
        driveVersion, QStringLiteral("rsync"), BrowseRootKind::backupVersion, browseCards.access());
    StageSheet::Inputs in = inputs();
    in.sampleURL = pad;
    in.sampleRelPath = "/Samples/pad.wav";
    in.trimRange = {0, 20};
    in.fullDuration = 20;
    auto sheet = shown(in);
    ASSERT_EQ(sheet->proposedName(), "pad_trim.wav");

    const QString filler = root + "/filler";
    // The space left is 512 * 1024 = 524,288 bytes. The pad holds 20 * 44100 = 882,000 frames of
    // two bytes, 1,764,000 bytes, so a render of its whole length runs out of room.
    ASSERT_TRUE(drive.fillLeaving(filler, 512 * 1024));
    const QString editsFolder = root + "/Backups/.edits/" + kSheetSet;
    const auto listing = [&] {
        return QDir(editsFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    // Taken after start-up and just before the click, with hidden entries included, so a partial
    // render left behind by the failure would show up as a difference.
    const QStringList before = listing();
    QTest::mouseClick(sheet->stageButton(), Qt::LeftButton);
    ASSERT_TRUE(staged(*sheet));
    ASSERT_TRUE(sheet->stageError());
    EXPECT_TRUE(sheet->stageError()->contains(FileOps::systemText(ENOSPC)))
        << sheet->stageError()->toStdString();
    EXPECT_TRUE(sheet->bodyTexts().contains(*sheet->stageError()));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(store->pendingEdits(kSheetSet).isEmpty());

    // Removing the filler is the only change before the retry. The sheet stayed open with its name
    // and range, so one more press is enough, and the single entry shows that the failed try
    // recorded nothing.
    ASSERT_TRUE(QFile::remove(filler));
    QTest::mouseClick(sheet->stageButton(), Qt::LeftButton);
    ASSERT_TRUE(staged(*sheet));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(store->pendingEdits(kSheetSet).size(), 1);
}

} // namespace
} // namespace quillo
