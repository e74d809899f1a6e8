/*
 * Checks how a request to edit a sample file turns into the contents of the one editor window. The
 * fixture tests pass requests to openSampleEditor along with a browse session built over a
 * temporary tree, then read the outcome from the shared window controller: its sheet, its open
 * file and any question dialog. That controller outlives each test, so the window has to be closed
 * and its pending deletions run before the session and settings go away. The SampleEditorOpenings
 * tests at the end work on plain values and need neither a window nor files on disk.
 */
#include "app/OpenSampleEditor.h"

#include "backup/BackupRepository.h"
#include "backup/BackupVersionsInUse.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/SampleEditorOpening.h"
#include "browse/ui/PendingEditOpening.h"
#include "core/AppSettings.h"
#include "design/components/M8ConfirmDialog.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorViewSettings.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "edits/EditManifestStore.h"
#include "support/BrowseCards.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <sndfile.h>

namespace quillo::test {

namespace {

// Runs what closing a window or dialog leaves posted. Deferred deletions are sent explicitly
// because processEvents() does not deliver them when called outside a running event loop. A
// deletion or event that one round posts is picked up by the next of the three rounds.
void drainOpenEditorEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The browse session over a temporary home with its backups under "Backups", and the one
// editor window, closed after each test.
class OpenSampleEditorTest : public testing::Test
{
protected:
    OpenSampleEditorTest()
    {
        // Set before the session is built, so the session is constructed over settings that
        // already point into the temporary tree.
        settings.setBackupBaseDirPath(base);
        session = std::make_unique<BrowseSessionViewModel>(settings, browseCards.access());
    }

    ~OpenSampleEditorTest() override
    {
        // The order matters: the open editor holds a pointer to this fixture's settings, so the
        // window and its deferred deletions are finished while the session and the settings still
        // exist.
        editor.closeEditorWindow();
        drainOpenEditorEvents();
        session.reset();
    }

    // Returns the full path of a new stereo 16-bit WAV file. A failed write is recorded as a test
    // failure, but the path is still returned, because a fatal ASSERT cannot be used in a function
    // that returns a value.
    QString writeTone(const QString &relative)
    {
        const QString path = tree.path(relative);
        // Creates missing parent folders too, so callers can name a nested path without preparing
        // it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        const int rate = 44100;
        EXPECT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 2,
                                   toneFrames(2, rate, rate / 2)));
        return path;
    }

    // Only the url is set. Tests add a selection, a prepared file or a rework on top, so each one
    // shows just what differs from a plain opening.
    static SampleEditorRequest requestFor(const QString &url)
    {
        SampleEditorRequest request;
        request.url = url;
        return request;
    }

    // Opens `request` and, when the editor shows a new file, waits for its load.
    void open(const SampleEditorRequest &request)
    {
        // Taken before the call, since a changed sheet pointer is how waitForLoad recognises a new
        // opening.
        const SampleEditorSheet *before = editor.sheet();
        openSampleEditor(request, *session, editor);
        waitForLoad(before);
    }

    // Returns at once when there is no sheet or it is still `before`, as happens when a request
    // only brings the window forward or raises a question. A timeout fails the test but, being an
    // ASSERT in a helper, leaves only this function.
    void waitForLoad(const SampleEditorSheet *before)
    {
        SampleEditorSheet *sheet = editor.sheet();
        if (!sheet || sheet == before)
            return;
        ASSERT_TRUE(waitUntil(
            [sheet] { return sheet->hasAppeared() && !sheet->model().loader().isLoading(); }));
    }

    // False when nothing is open. Comparing as QFileInfo matches the file's location rather than
    // its spelling, so "samples/./kick.wav" equals "samples/kick.wav".
    bool shows(const QString &path) const
    {
        return editor.openFile() && QFileInfo(editor.openFile()->url) == QFileInfo(path);
    }

    // Declaration order is part of the setup: the base folder and settings file need the tree, the
    // settings need that file, and the browse cards need the settings. Destruction runs in
    // reverse, so the tree outlives what was built on it.
    TestTree tree;
    QString base = tree.mkdir(QStringLiteral("Backups"));
    QSettings settingsFile{tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat};
    AppSettings settings{settingsFile};
    test::BrowseCards browseCards{settings};
    std::unique_ptr<BrowseSessionViewModel> session;
    // A reference to the process-wide controller, so whatever a test leaves open would be met by
    // the next one.
    SampleEditorWindowController &editor = SampleEditorWindowController::shared();
};

} // namespace

TEST_F(OpenSampleEditorTest, AVersionFileIsClaimedAgainstTheTrashUntilTheWindowCloses)
{
    const QString set = tree.mkdir(QStringLiteral("Backups/M8-1234"));
    const QString version = tree.mkdir(QStringLiteral("Backups/M8-1234/backup-2026-01-02-030405"));
    // A later version in the same set, so the one under test is neither the only version nor the
    // newest.
    tree.mkdir(QStringLiteral("Backups/M8-1234/backup-2026-01-03-030405"));
    const QString kick =
        writeTone(QStringLiteral("Backups/M8-1234/backup-2026-01-02-030405/KICK.wav"));
    BackupRepository repository(base);
    int trashed = 0;
    // Counts calls and leaves the disk alone, so the same version can be offered for trashing
    // twice.
    const auto trash = [&trashed](const QString &) -> std::optional<QString> {
        ++trashed;
        return std::nullopt;
    };
    // Turns a refusal exception into a value: the reason when the move is refused, nothing when it
    // goes through. Other exceptions still reach the test.
    const auto refusal = [&]() -> std::optional<VersionTrashRefusal::Reason> {
        try {
            repository.moveVersionToTrash(version, set, {}, {}, trash);
        } catch (const VersionTrashRefusal &refused) {
            return refused.reason();
        }
        return std::nullopt;
    };

    open(requestFor(kick));
    ASSERT_TRUE(editor.window());
    EXPECT_EQ(editor.window()->windowTitle(), QStringLiteral("KICK.wav"));
    ASSERT_TRUE(shows(kick));
    EXPECT_EQ(editor.openFile()->displayName, QStringLiteral("KICK.wav"));
    EXPECT_FALSE(editor.openFile()->replacingID);
    EXPECT_FALSE(editor.openFile()->macContext);
    EXPECT_EQ(editor.settings(), &settings);
    // The refusal comes before the trash callback is reached, hence the count of 0. After the
    // window closes, the same call passes and the count becomes 1.
    EXPECT_EQ(refusal(), VersionTrashRefusal::Reason::inUse);
    EXPECT_EQ(trashed, 0);

    editor.closeEditorWindow();
    drainOpenEditorEvents();
    EXPECT_FALSE(editor.openFile());
    EXPECT_EQ(refusal(), std::nullopt);
    EXPECT_EQ(trashed, 1);
}

TEST_F(OpenSampleEditorTest, AFolderFileClaimsNothingAndStagesUnderTheSelection)
{
    const QString folder = tree.mkdir(QStringLiteral("Loops"));
    const QString loop = writeTone(QStringLiteral("Loops/Breaks/Amen 1.wav"));
    BrowseMacSelection selection;
    selection.backupSet.folderName = QStringLiteral("M8-1234");
    selection.folder.id = QUuid::createUuid();
    selection.folder.path = folder;
    selection.url = folder;
    auto store = std::make_shared<EditManifestStore>(tree.mkdir(QStringLiteral("edits")));
    SampleEditorRequest request = requestFor(loop);
    request.macSelection = selection;
    request.editStore = store;
    // The registry is shared by the whole process, so the test compares against the count before
    // opening instead of expecting zero.
    const qsizetype claims = BackupVersionsInUse::shared().snapshot().size();

    open(request);
    ASSERT_TRUE(shows(loop));
    EXPECT_EQ(BackupVersionsInUse::shared().snapshot().size(), claims);
    // Computed with the same function that AFolderFileStagesUnderTheFolder checks against literal
    // paths. Here it only has to match what the editor was given.
    const std::optional<MacStagingContext> context =
        SampleEditorOpenings::macSelectionContext(selection, loop);
    ASSERT_TRUE(context);
    EXPECT_EQ(editor.openFile()->macContext, context);
    // Not an M8 version, but staged through the selection: the store goes along.
    EXPECT_EQ(editor.sheet()->inputs().editStore, store);
}

TEST_F(OpenSampleEditorTest, TheSameEditOnlyComesForward)
{
    const QString kick = writeTone(QStringLiteral("samples/kick.wav"));
    open(requestFor(kick));
    SampleEditorSheet *shown = editor.sheet();
    ASSERT_TRUE(shown);
    // Minimized first, so that coming forward has a visible effect to check.
    editor.window()->showMinimized();

    // The same file spelled differently. An unchanged sheet pointer proves that the edit was
    // neither reloaded nor replaced.
    open(requestFor(tree.path(QStringLiteral("samples/./kick.wav"))));
    EXPECT_EQ(editor.sheet(), shown);
    EXPECT_FALSE(editor.askDialog());
    EXPECT_FALSE(editor.window()->isMinimized());
}

TEST_F(OpenSampleEditorTest, AnotherEditAsksAndOnlyAYesReplacesIt)
{
    const QString kick = writeTone(QStringLiteral("samples/kick.wav"));
    const QString snare = writeTone(QStringLiteral("samples/snare.wav"));
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        open(requestFor(kick));
        const SampleEditorSheet *before = editor.sheet();
        openSampleEditor(requestFor(snare), *session, editor);
        M8ConfirmDialog *dialog = editor.askDialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(shows(kick)); // nothing changes while the question is up
        // Emitting the dialog's signals directly answers the question without simulating a click.
        if (yes)
            Q_EMIT dialog->confirmed();
        else
            Q_EMIT dialog->cancelled();
        // After a yes this waits for the snare's sheet to load. After a no the sheet is still
        // `before`, so it returns immediately.
        waitForLoad(before);
        EXPECT_TRUE(shows(yes ? snare : kick));
        EXPECT_EQ(editor.sheet() == before, !yes);
        editor.closeEditorWindow();
        drainOpenEditorEvents();
    }
}

TEST_F(OpenSampleEditorTest, TheSameFileAsAnotherEditOrContextAsks)
{
    const QString folder = tree.mkdir(QStringLiteral("Loops"));
    const QString loop = writeTone(QStringLiteral("Loops/loop.wav"));
    BrowseMacSelection selection;
    selection.folder.id = QUuid::createUuid();
    selection.url = folder;
    SampleEditorRequest inFolder = requestFor(loop);
    inFolder.macSelection = selection;
    SampleEditorRequest reworked = requestFor(loop);
    // The prepared file is the very file already open, so the rework is what makes this a
    // different edit.
    reworked.prepared = SampleEditorRequest::Prepared{loop, std::nullopt};
    reworked.rework =
        SampleEditorRequest::Rework{QUuid::createUuid(), QStringLiteral("/Samples/x.wav"),
                                    SampleProcessing::defaultRecipe({0.0, 0.25})};
    struct Case {
        const char *name;
        SampleEditorRequest second;
    };
    const Case cases[] = {{"with a staging context", inFolder}, {"as a pending edit", reworked}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(requestFor(loop));
        openSampleEditor(c.second, *session, editor);
        M8ConfirmDialog *dialog = editor.askDialog();
        ASSERT_TRUE(dialog);
        Q_EMIT dialog->cancelled();
        // Lets the dismissed dialog finish before the window itself is closed.
        drainOpenEditorEvents();
        editor.closeEditorWindow();
        drainOpenEditorEvents();
    }
}

TEST_F(OpenSampleEditorTest, SkippingTheCheckReplacesWithoutAQuestion)
{
    const QString kick = writeTone(QStringLiteral("samples/kick.wav"));
    const QString render = writeTone(QStringLiteral("generated/render.wav"));
    // The first round prepares the file that is already open, showing that even the same file gets
    // a fresh sheet when the check is skipped.
    for (const QString &second : {kick, render}) {
        SCOPED_TRACE(second.toStdString());
        open(requestFor(kick));
        const SampleEditorSheet *before = editor.sheet();
        // Nothing is written at this path, so the opening has to rest on the prepared file.
        SampleEditorRequest request = requestFor(tree.path(QStringLiteral("tunes/song.sid")));
        request.prepared = SampleEditorRequest::Prepared{second, std::nullopt};
        request.skipOpenCheck = true;
        open(request);
        EXPECT_FALSE(editor.askDialog());
        EXPECT_NE(editor.sheet(), before);
        // The prepared file is what opens, under its own name.
        EXPECT_TRUE(shows(second));
        EXPECT_EQ(editor.window()->windowTitle(), QFileInfo(second).fileName());
        editor.closeEditorWindow();
        drainOpenEditorEvents();
    }
}

TEST_F(OpenSampleEditorTest, APendingEditOpensItsSourceToReplaceIt)
{
    const QString kick =
        writeTone(QStringLiteral("Backups/M8-1234/backup-2026-01-02-030405/kick.wav"));
    PendingEditOpening opening;
    opening.sourceURL = kick;
    opening.restoring = SampleProcessing::defaultRecipe({0.1, 0.3});
    opening.replacing = {QUuid::createUuid(), QStringLiteral("/Samples/kick.wav")};
    // Carries the same id as `replacing`, so isSameEdit below compares against the edit of that
    // particular pending entry and not just the file.
    opening.identity = {kick, QStringLiteral("kick.wav"), opening.replacing.id, std::nullopt};
    BackupSet set;
    set.folderName = QStringLiteral("M8-1234");
    auto store = std::make_shared<EditManifestStore>(tree.mkdir(QStringLiteral("edits")));

    open(PendingEditOpenings::editorRequest(opening, set, store, nullptr));
    ASSERT_TRUE(shows(kick));
    EXPECT_TRUE(editor.openFile()->isSameEdit(opening.identity));
    const SampleEditorPresentation &shown = editor.sheet()->inputs();
    EXPECT_EQ(shown.restoring, opening.restoring);
    EXPECT_EQ(shown.replacing, (EditorReplacing{opening.replacing.id, opening.replacing.target}));
    EXPECT_EQ(shown.editStore, store);
    EXPECT_EQ(shown.backupSet, set);
}

TEST_F(OpenSampleEditorTest, TheEditorReadsItsViewSettingsFromTheSessionsDefaults)
{
    // Their defaults are the editor's own to test; here they come from the session's store.
    const QString kick = writeTone(QStringLiteral("samples/kick.wav"));
    // Written through the session's own store before opening, so the values can only reach the new
    // sheet if it reads from there.
    QSettings &defaults = settings.defaults();
    defaults.setValue(SampleEditorViewSettings::kClickVolume, 0.8);
    defaults.setValue(SampleEditorViewSettings::kLoopGrid, 3);
    defaults.setValue(SampleEditorViewSettings::kSliceList, true);
    defaults.setValue(SampleEditorViewSettings::kDitherOnExport, false);
    open(requestFor(kick));
    const SampleEditorViewSettings &view = editor.sheet()->viewSettings();
    EXPECT_EQ(view.clickVolume(), 0.8);
    EXPECT_EQ(view.loopGridSetting(), 3);
    EXPECT_TRUE(view.showSliceList());
    EXPECT_FALSE(view.ditherOnExport());
}

TEST(SampleEditorOpeningsTest, AFolderFileStagesUnderTheFolder)
{
    BrowseMacSelection selection;
    selection.backupSet.folderName = QStringLiteral("M8-1234");
    selection.folder.id = QUuid(QStringLiteral("{6f1c2a4e-0000-4000-8000-000000000001}"));
    // The folder's location is given here alone, with folder.path left unset, so the relative
    // paths below are measured from this url.
    selection.url = QStringLiteral("/home/u/My Loops");
    const QString placeholder =
        QStringLiteral("/.quillo-mac/6F1C2A4E-0000-4000-8000-000000000001/");
    struct Case {
        const char *name;
        QString url;
        std::optional<QString> relative; // none: no context
        QString target;
    };
    // For "top level", removing the folder from the url leaves kick.aif. The placeholder keeps
    // that name, while the target becomes /Samples/, the folder's name and kick.wav.
    // "a/../hat.wav" is cleaned to hat.wav first. "My Loops2" shares the folder's leading
    // characters but lies outside it, so a bare prefix comparison would wrongly accept it.
    const Case cases[] = {
        {"top level", QStringLiteral("/home/u/My Loops/kick.aif"), QStringLiteral("kick.aif"),
         QStringLiteral("/Samples/My Loops/kick.wav")},
        {"nested", QStringLiteral("/home/u/My Loops/a/b/snare.wav"),
         QStringLiteral("a/b/snare.wav"), QStringLiteral("/Samples/My Loops/a/b/snare.wav")},
        {"dotted path", QStringLiteral("/home/u/My Loops/a/../hat.wav"), QStringLiteral("hat.wav"),
         QStringLiteral("/Samples/My Loops/hat.wav")},
        {"a sibling with the folder's name as prefix",
         QStringLiteral("/home/u/My Loops2/x.wav"),
         std::nullopt,
         {}},
        {"the folder itself", QStringLiteral("/home/u/My Loops"), std::nullopt, {}},
        {"outside", QStringLiteral("/tmp/x.wav"), std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MacStagingContext> context =
            SampleEditorOpenings::macSelectionContext(selection, c.url);
        // Fatal on a mismatch, because the checks below dereference both optionals.
        ASSERT_EQ(context.has_value(), c.relative.has_value());
        if (!context)
            continue;
        EXPECT_EQ(context->backupSet, selection.backupSet);
        // Lowercased on both sides, so the letter case of the id's hex digits does not matter.
        EXPECT_EQ(context->placeholderPath.toLower(), (placeholder + *c.relative).toLower());
        EXPECT_EQ(context->defaultTarget, c.target);
        EXPECT_FALSE(context->generator);
    }
}

TEST(SampleEditorOpeningsTest, TheEditStoreGoesWithAnM8VersionOrAStagingContext)
{
    const MacStagingContext context{
        {}, QStringLiteral("/.quillo-mac/x/a.wav"), QStringLiteral("/Samples/a.wav"), std::nullopt};
    EXPECT_TRUE(SampleEditorOpenings::takesEditStore(true, std::nullopt));
    EXPECT_TRUE(SampleEditorOpenings::takesEditStore(false, context));
    EXPECT_FALSE(SampleEditorOpenings::takesEditStore(false, std::nullopt));
    // A resolved context wins over the selection's.
    BrowseMacSelection selection;
    selection.url = QStringLiteral("/home/u/Loops");
    // b.wav lies inside the selected folder and could get a context of its own, so getting the
    // a.wav context back shows which one takes precedence.
    EXPECT_EQ(SampleEditorOpenings::stagingContext(context, selection,
                                                   QStringLiteral("/home/u/Loops/b.wav")),
              context);
    EXPECT_FALSE(SampleEditorOpenings::stagingContext(std::nullopt, std::nullopt,
                                                      QStringLiteral("/home/u/Loops/b.wav")));
}

} // namespace quillo::test
