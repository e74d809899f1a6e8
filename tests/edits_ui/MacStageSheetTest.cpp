/*
 * Tests the sheet that stages a file of this computer as a new sample in a card's backup set. The
 * inputs carry the set, the file and a default target; from these and the store the sheet proposes
 * a free name, checks what is typed and enables or disables its button. Staging goes on after the
 * call that starts it, so the tests wait for its end before they read the store or the sheet's
 * error. Other edits are staged directly through the service before the sheet is shown, as it must
 * find their paths taken.
 */
#include "core/AppSettings.h"
#include "core/ModelWorkers.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8TextField.h"
#include "edits/EditManifestStore.h"
#include "edits/ui/staging/SampleFolderPicker.h"
#include "edits/ui/staging/StageSheet.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "StageSheetFixture.h"
#include <gtest/gtest.h>

#include <sndfile.h>

namespace quillo {
namespace {

const QString kMacSet = QStringLiteral("M8_3C21");
const QString kMacVersion = QStringLiteral("backup-2026-12-03-100000");
// Stands in the source path of an entry whose file has no place in the backup; the real path is
// kept in the entry's origin.
const QString kPlaceholder =
    QStringLiteral("/.quillo-mac/0F0F0F0F-1111-2222-3333-444444444444/loops/loop.wav");

// A card's backup set with one version and a file of this computer.
class MacStageSheetTest : public test::StageSheetFixture
{
protected:
    // Both members are built from the base class's tree, which is constructed before them, so the
    // version folder and the sound file exist when a test body starts.
    QString version = tree.mkdir("Backups/" + kMacSet + u'/' + kMacVersion);
    QString loop = wav(tree.path("home/loops/loop.wav"));

    // Makes the missing parent folders and returns the path, so it can set a member and also place
    // files inside the version.
    static QString wav(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // 4410 frames at 44100 Hz are 0.1 s, which is the trim range and full duration that the
        // inputs below state.
        test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                             test::toneFrames(1, 44100, 4410));
        return path;
    }

    StageSheet::Inputs inputs(const QString &defaultTarget = "/Samples/kick.wav",
                              bool withVersion = true)
    {
        StageSheet::Inputs in;
        MacStagingContext &context = in.macContext.emplace();
        context.backupSet.folderName = kMacSet;
        context.backupSet.volumeName = QStringLiteral("M8 CARD");
        // Without this the set has no version at all, so there is no folder on disk to compare
        // names with.
        if (withVersion)
            context.backupSet.versions = {BackupVersion(version, kMacVersion, std::nullopt, true)};
        context.placeholderPath = kPlaceholder;
        context.defaultTarget = defaultTarget;
        in.sampleURL = loop;
        in.trimRange = {0, 0.1};
        in.fullDuration = 0.1;
        in.store = store;
        return in;
    }

    // A pending edit of the file from this computer targeting `target`.
    EditEntry pending(const QString &target)
    {
        EditStagingService::Request r;
        r.source = loop;
        r.range = {0, 0.1};
        r.originalDuration = 0.1;
        r.sourceVersionFolder = QStringLiteral("mac-folder");
        r.sourceRelativePath = kPlaceholder;
        r.targetRelativePath = target;
        r.backupRootName = kMacSet;
        r.dither = false;
        r.isFromMacFolder = true;
        EditStagingService::stage(r, *store);
        // New entries go to the end of the list, so the last one is the edit just staged.
        return store->pendingEdits(kMacSet).last();
    }
};

// For files out of an archive the badge follows the archive's own extension, not that of the file
// inside: "a.lzh" with "x.wav" gives FROM LHA. A path without an extension counts as ADF.
TEST_F(MacStageSheetTest, TheBadgeSaysWhereTheFileCameFrom)
{
    using GeneratorKind = GeneratorInfo::Kind;
    const QList<std::pair<std::optional<GeneratorInfo>, QString>> cases{
        {std::nullopt, "FROM FOLDER"},
        {GeneratorInfo{GeneratorKind::moduleRender, "/m/a.mod", {}}, "FROM MODULE"},
        {GeneratorInfo{GeneratorKind::moduleSample, "/m/a.xm", "3"}, "FROM MODULE"},
        {GeneratorInfo{GeneratorKind::sidRender, "/m/a.sid", {}}, "FROM SID"},
        {GeneratorInfo{GeneratorKind::archiveFile, "/m/a.ZIP", "x.wav"}, "FROM ZIP"},
        {GeneratorInfo{GeneratorKind::archiveFile, "/m/a.lzh", "x.wav"}, "FROM LHA"},
        {GeneratorInfo{GeneratorKind::archiveFile, "/m/a.dms", "x.wav"}, "FROM DMS"},
        {GeneratorInfo{GeneratorKind::archiveFile, "/m/disk", "x.wav"}, "FROM ADF"},
        {GeneratorInfo{GeneratorKind::tfmxRender, "/m/mdat.x", {}}, "FROM TFMX"},
    };
    for (const auto &[generator, badge] : cases)
        EXPECT_EQ(StageSheet::badge(generator), badge);
}

// Pending, applied and newest-version paths are all taken, without regard to case.
TEST_F(MacStageSheetTest, TheFreeNameSkipsPendingAppliedAndBackedUpPaths)
{
    // Four kinds of claim block the names in turn: KICK.wav and kick_2 are pending, kick_3 is
    // applied, and Kick_4.WAV lies in the version on disk. The first free name is therefore
    // kick_5.wav.
    pending("/Samples/KICK.wav");
    pending("/samples/kick_2.wav");
    store->markApplied(pending("/Samples/kick_3.wav").id, kMacSet);
    wav(version + "/Samples/Kick_4.WAV");
    auto sheet = shown(inputs());
    EXPECT_EQ(sheet->proposedName(), "kick_5.wav");
    EXPECT_EQ(sheet->targetFolder(), "/Samples");
    EXPECT_EQ(sheet->targetPath(), "/Samples/kick_5.wav");
    EXPECT_FALSE(sheet->nameError());
    // The applied path is kept apart from the pending ones, and the two pending targets must not
    // show up here.
    EXPECT_EQ(sheet->appliedPaths(), QStringList{"/Samples/kick_3.wav"});
    EXPECT_TRUE(sheet->bodyTexts().contains("New file path: /Samples/kick_5.wav"));
    EXPECT_TRUE(sheet->bodyTexts().contains(
        "A new file on M8 CARD. The file on this computer is not changed."));
    EXPECT_FALSE(sheet->stageDisabled());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet->nameField()->field()->input())
                  ->text(QAccessible::Name),
              "New filename")
        << "named by its label, not by the prompt it had";

    sheet->stage();
    // The wait is needed because the work goes on after stage() returns; the store would otherwise
    // be read too early.
    ASSERT_TRUE(staged(*sheet));
    EXPECT_FALSE(sheet->isVisible());
    const EditEntry added = store->pendingEdits(kMacSet).last();
    EXPECT_EQ(added.targetRelativePath, "/Samples/kick_5.wav");
    EXPECT_EQ(added.sourceRelativePath, kPlaceholder);
    ASSERT_TRUE(added.sourceOrigin);
    EXPECT_EQ(added.sourceOrigin->macPath, loop);
}

TEST_F(MacStageSheetTest, ASliceIsNamedAfterItsNumberInTheDefaultFolder)
{
    // The default has the extension .aif, but a slice is always proposed as .wav: stem "kick",
    // then "_slice3", then ".wav".
    StageSheet::Inputs in = inputs("/Samples/Drums/kick.aif");
    in.sliceNumber = 3;
    auto sheet = shown(in);
    EXPECT_EQ(sheet->proposedName(), "kick_slice3.wav");
    EXPECT_EQ(sheet->targetFolder(), "/Samples/Drums");
    EXPECT_TRUE(sheet->folderChoices().contains("/Samples/Drums"));
    EXPECT_FALSE(sheet->nameError());
}

// Without versions the set offers /Samples and the target's folder, checks nothing on disk and
// stages the file.
TEST_F(MacStageSheetTest, ASetWithoutVersionsStagesANewFile)
{
    auto sheet = shown(inputs("/Samples/Loops/loop.wav", false));
    EXPECT_EQ(sheet->folderChoices(), (QStringList{"/Samples", "/Samples/Loops"}));
    EXPECT_EQ(sheet->proposedName(), "loop.wav");
    // With no version there is nothing to hand on, and the service then skips its look at the
    // disk.
    EXPECT_FALSE(sheet->request().newestVersionURL);
    ASSERT_FALSE(sheet->stageDisabled());
    // A real click, unlike a direct call of stage(), has an effect only if the button is enabled.
    QTest::mouseClick(sheet->stageButton(), Qt::LeftButton);
    ASSERT_TRUE(staged(*sheet));
    EXPECT_FALSE(sheet->stageError());
    EXPECT_EQ(store->pendingEdits(kMacSet).size(), 1);
}

TEST_F(MacStageSheetTest, AReworkKeepsItsTargetWhichIsNotTakenByItself)
{
    const EditEntry edit = pending("/Samples/kept.wav");
    pending("/Samples/other.wav");
    StageSheet::Inputs in = inputs();
    in.replacingEditID = edit.id;
    // Given the fixed target, the sheet proposes kept.wav rather than a free form of the default
    // kick.wav.
    in.fixedTarget = edit.targetRelativePath;
    auto sheet = shown(in);
    EXPECT_EQ(sheet->proposedName(), "kept.wav");
    // The edit being reworked is left out of the taken paths; otherwise its own target would be
    // refused.
    EXPECT_EQ(sheet->pendingPaths(), QSet<QString>{"/Samples/other.wav"});
    EXPECT_FALSE(sheet->nameError());
    sheet->stage();
    ASSERT_TRUE(staged(*sheet));
    const QList<EditEntry> edits = store->pendingEdits(kMacSet);
    ASSERT_EQ(edits.size(), 2);
    EXPECT_NE(edits[0].id, edit.id);
    EXPECT_EQ(edits[0].targetRelativePath, "/Samples/kept.wav");
}

// One typed name with the path it becomes and the message it causes.
struct TypedName {
    QString name;
    QString target;
    QString error; // empty: none
};

// Typed names are cleaned into one safe name; what cannot be used is said in the path line.
TEST_F(MacStageSheetTest, TypedNamesAreCleanedAndChecked)
{
    pending("/Samples/taken.wav");
    auto sheet = shown(inputs());
    // With ".wav" this comes to 256 units, one over the longest name allowed.
    const QString longStem = QString(252, u'x');
    // A colon turns into an underscore and a typed folder is dropped, but the extension is neither
    // added nor corrected: "kick" stays "kick" and is refused, while "KICK.WAV" passes as typed.
    const QList<TypedName> cases{
        {"a:b.wav", "/Samples/a_b.wav", {}},
        {"sub/kick.wav", "/Samples/kick.wav", {}},
        {"KICK.WAV", "/Samples/KICK.WAV", {}},
        {"kick", "/Samples/kick", "Choose a .wav filename inside /Samples/."},
        {"kick.aif", "/Samples/kick.aif", "Choose a .wav filename inside /Samples/."},
        {"TAKEN.wav", "/Samples/TAKEN.wav", "A pending edit already targets this path."},
        {longStem + ".wav", "/Samples/" + longStem + ".wav",
         "Invalid path component: " + longStem + ".wav"},
    };
    for (const TypedName &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The same sheet is used for the whole list, so each name must also clear the error that
        // the one before it left.
        sheet->setProposedName(c.name);
        EXPECT_EQ(sheet->targetPath(), c.target);
        EXPECT_EQ(sheet->nameError(), c.error.isEmpty() ? std::nullopt : std::optional(c.error));
        EXPECT_EQ(sheet->stageDisabled(), !c.error.isEmpty());
        EXPECT_TRUE(sheet->bodyTexts().contains(c.error.isEmpty() ? "New file path: " + c.target
                                                                  : c.error));
    }
    // An empty name blocks staging even without a message to show, so the button is checked as
    // well.
    sheet->setProposedName({});
    EXPECT_TRUE(sheet->stageDisabled());
    EXPECT_FALSE(sheet->stageButton()->isEnabled());
}

// The fields show the starting target, in its own folder, and the path line why it is taken.
TEST_F(MacStageSheetTest, WhenEveryNameIsTakenTheStartStaysWithItsReason)
{
    struct Case {
        const char *name;
        QString defaultTarget;
        std::optional<int> slice;
        QString folder; // where the start and its numbered forms lie
        QString stem;   // of the start
        QString shown;
        QString reason;
    };
    // Each row has its own folder and stem, because the files and edits of earlier rows stay in
    // the tree.
    const QList<Case> cases{
        {"wav in /Samples",
         "/Samples/kick.wav",
         {},
         "/Samples",
         "kick",
         "kick.wav",
         "A pending edit already targets this path."},
        {"other format in a sub-folder",
         "/Samples/Drums/kick.aif",
         {},
         "/Samples/Drums",
         "kick",
         "kick.aif",
         "Choose a .wav filename inside /Samples/."},
        {"slice in a sub-folder", "/Samples/Pads/air.aif", 3, "/Samples/Pads", "air_slice3",
         "air_slice3.wav", "A pending edit already targets this path."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Always a .wav, even where the default is .aif. In that row the numbered names are tried
        // as .wav too, while the name that stays is the .aif start, refused for its extension.
        pending(c.folder + u'/' + c.stem + ".wav");
        // The pending edit takes the plain name and these 98 files take _2 to _99, which uses up
        // the numbers the sheet tries.
        for (int k = 2; k <= 99; ++k)
            tree.writeFile("Backups/" + kMacSet + u'/' + kMacVersion + c.folder + u'/' + c.stem +
                           u'_' + QString::number(k) + ".wav");
        StageSheet::Inputs in = inputs(c.defaultTarget);
        in.sliceNumber = c.slice;
        auto sheet = shown(in);
        EXPECT_EQ(sheet->proposedName(), c.shown);
        EXPECT_EQ(sheet->targetFolder(), c.folder);
        EXPECT_EQ(sheet->nameError(), c.reason);
        EXPECT_TRUE(sheet->bodyTexts().contains(c.reason));
        EXPECT_TRUE(sheet->stageDisabled());
    }
}

TEST_F(MacStageSheetTest, AFailedStagingKeepsTheSheetOpenAndALaterOneCloses)
{
    auto sheet = shown(inputs());
    const QString moved = tree.path("away.wav");
    // Moving the source away makes the staging fail after the sheet has opened normally, without
    // touching the store.
    ASSERT_TRUE(QFile::rename(loop, moved));
    QSignalSpy told(sheet.get(), &StageSheet::staged);
    sheet->stage();
    // Read right after the call, while the work is still under way, so the button must change its
    // title at once.
    EXPECT_EQ(sheet->stageButton()->title(), "STAGING\u2026");
    // The wait succeeds after a failure too: it tells that the work has ended, and the sheet's
    // error tells how.
    ASSERT_TRUE(staged(*sheet));
    ASSERT_TRUE(sheet->stageError());
    EXPECT_TRUE(sheet->bodyTexts().contains(*sheet->stageError()));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->proposedName(), "kick.wav");
    EXPECT_EQ(told.count(), 0) << "a failure is shown, not told as staged";

    // With the file back in its place the same sheet can stage again; nothing from the failed
    // attempt may block the name kick.wav.
    ASSERT_TRUE(QFile::rename(moved, loop));
    sheet->stage();
    ASSERT_TRUE(staged(*sheet));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(store->pendingEdits(kMacSet).size(), 1);
    // One signal for two attempts, and its first argument is the message with the name and the
    // card's volume.
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.at(0).at(0).toString(), "Staged kick.wav for M8 CARD");
}

// The store's text shows and the empty name blocks STAGE until a typed name passes; pressing it
// then clears the text.
TEST_F(MacStageSheetTest, AnUnreadableManifestBlocksTheSheetUntilATypedNamePasses)
{
    QDir().mkpath(base + "/.edits/" + kMacSet);
    // Written before the sheet is shown, because the sheet reads the store as it opens.
    const QString manifest =
        tree.writeFile("Backups/.edits/" + kMacSet + "/manifest.json", "{ nope");
    auto sheet = shown(inputs());
    ASSERT_TRUE(sheet->stageError());
    const QString unreadable = *sheet->stageError();
    EXPECT_TRUE(sheet->bodyTexts().contains(unreadable));
    EXPECT_EQ(sheet->proposedName(), "");
    EXPECT_EQ(sheet->folderChoices(), QStringList{"/Samples"});
    EXPECT_TRUE(sheet->stageDisabled());

    // A name that fails the check keeps the button disabled, now for its own reason and not for
    // being empty.
    sheet->setProposedName("kick.aif");
    EXPECT_EQ(sheet->nameError(), "Choose a .wav filename inside /Samples/.");
    EXPECT_TRUE(sheet->stageDisabled());
    sheet->setProposedName("snare.wav");
    EXPECT_FALSE(sheet->nameError());
    // The unread manifest alone does not hold the button back; a valid name is enough, and the
    // service reads the store again when staging.
    EXPECT_FALSE(sheet->stageDisabled());
    ASSERT_TRUE(sheet->stageButton()->isEnabled());

    // The manifest is still unreadable: the staging fails with the store's text again.
    QTest::mouseClick(sheet->stageButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->isStaging());
    // The old text must go when the new attempt starts, so that a message shown afterwards belongs
    // to this attempt.
    EXPECT_FALSE(sheet->stageError());
    EXPECT_FALSE(sheet->bodyTexts().contains(unreadable));
    ASSERT_TRUE(staged(*sheet));
    EXPECT_EQ(sheet->stageError(), unreadable);
    EXPECT_TRUE(sheet->isVisible());

    // A missing manifest is no error, unlike an unreadable one: the store starts from an empty
    // list and the staging writes a new file.
    ASSERT_TRUE(QFile::remove(manifest));
    QTest::mouseClick(sheet->stageButton(), Qt::LeftButton);
    ASSERT_TRUE(staged(*sheet));
    EXPECT_FALSE(sheet->isVisible());
    const QList<EditEntry> edits = store->pendingEdits(kMacSet);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0].targetRelativePath, "/Samples/snare.wav");
}

} // namespace
} // namespace quillo
