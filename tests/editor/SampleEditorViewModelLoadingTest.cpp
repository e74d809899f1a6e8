/*
 * Checks which recipe a file opens with and when the editor writes or removes its saved edit. A
 * recipe handed to the load wins over a saved edit, and without either the file's own markers and
 * meter supply the defaults. Models made in one test share the fixture's store, so closing and
 * reopening is played through by making another model. Autosave runs on a clock that the tests
 * advance by hand, while decoding, fingerprints and writes finish in their own time and are waited
 * for. The later tests close, restart or fail a load midway.
 */
#include "core/AppNotifications.h"
#include "editor/SampleEditorViewModel.h"
#include "samples/WavCueChunk.h"
#include "support/ByteNamedFile.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QFile>
#include <QSignalSpy>

#include "EditorFixture.h"
#include <gtest/gtest.h>

namespace quillo::test {
namespace {

using Model = SampleEditorViewModel;

class SampleEditorViewModelLoadingTest : public EditorFixture
{
protected:
    // Puts an edit straight into the store, as if an earlier session had saved it. The path is
    // standardized to give the edit its key; without a fingerprint it can be found only by that
    // path.
    void saveEdit(const QString &path, const SampleProcessing &recipe, TimeSignature signature,
                  std::optional<FileFingerprint> fingerprint = {})
    {
        store->save({SampleEditStore::standardized(path), QDateTime::currentDateTimeUtc(), recipe,
                     signature, std::move(fingerprint)});
    }
};

TEST_F(SampleEditorViewModelLoadingTest, FileDefaultsComeFromTheFilesOwnLoopMarkersAndMeter)
{
    // 22050 frames at 44100 Hz make the file 0.5 s long, which is the trim expected below.
    constexpr int kRate = 44100;
    constexpr std::int64_t kFrames = 22050;
    using Range = WavCueChunk::SamplerInfo::Range;
    struct Case {
        const char *name;
        std::vector<std::uint64_t> cues;
        // Counted in frames with the last one included, whereas the recipe's region is in seconds
        // and ends after the last frame.
        std::optional<Range> loop;
        std::optional<WavCueChunk::Acid> acid;
        bool loopWhole;
        std::optional<SampleLoopRegion> region;
        std::vector<double> slices;
        TimeSignature signature;
    };
    // Frames 0 to 22049 are the whole file, so the whole-sample flag is set and no region is made.
    // Frames 1000 to 1999 become 1000/44100 to 2000/44100 s. Cue 4410 becomes a slice at 0.1 s,
    // and cue 30000 lies past the end. A 7/4 meter and the meter of a one-shot both fall back to
    // 4/4.
    const Case cases[] = {
        {"loop over the whole file", {}, Range{0, kFrames - 1}, {}, true, {}, {}, {4, 4}},
        {"loop 1000 … 1999",
         {},
         Range{1000, 1999},
         {},
         false,
         SampleLoopRegion{1000.0 / kRate, 2000.0 / kRate},
         {},
         {4, 4}},
        {"a cue past the end is dropped", {30000, 4410}, {}, {}, false, {}, {0.1}, {4, 4}},
        {"acid 7/4 is not offered",
         {},
         {},
         WavCueChunk::Acid{false, 7, 4, 120},
         false,
         {},
         {},
         {4, 4}},
        {"acid 6/8", {}, {}, WavCueChunk::Acid{false, 6, 8, 120}, false, {}, {}, {6, 8}},
        {"one-shot acid", {}, {}, WavCueChunk::Acid{true, 6, 8, 120}, false, {}, {}, {4, 4}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            writeWav(QStringLiteral("c%1.wav").arg(n++), kRate, 1, toneFrames(1, kRate, kFrames));
        // Cases with neither cues nor loop get no such chunks at all, so they also cover a plain
        // file.
        if (!c.cues.empty() || c.loop) {
            WavCueChunk::writeChunks(
                c.cues,
                c.loop ? std::optional(WavCueChunk::SamplerInfo{kRate, kFrames, c.loop})
                       : std::nullopt,
                path);
        }
        if (c.acid)
            appendAcid(path, c.acid->oneShot, c.acid->meterNumerator, c.acid->meterDenominator,
                       static_cast<float>(c.acid->tempo));
        auto model = makeModel(path, options(false));
        load(*model);
        ASSERT_TRUE(model->loader().fileDefaults());
        const SampleProcessing &recipe = model->processing();
        // With no saved edit and no recipe handed in, the defaults are used unchanged.
        EXPECT_EQ(recipe, *model->loader().fileDefaults());
        EXPECT_EQ(recipe.trim, (ClosedRange{0, 0.5}));
        EXPECT_EQ(recipe.loopWholeSample, c.loopWhole);
        EXPECT_EQ(recipe.loopRegion, c.region);
        std::vector<double> positions;
        for (const SampleSlice &slice : recipe.slices)
            positions.push_back(slice.position);
        EXPECT_EQ(positions, c.slices);
        EXPECT_EQ(model->timeSignature(), c.signature);
        EXPECT_FALSE(model->fileLoopIsPingPong());
        EXPECT_FALSE(model->loader().restoredFromSavedEdit());
        // The defaults count as already saved, so merely opening a file leaves nothing to write.
        EXPECT_EQ(model->loader().lastSaved(), (Model::EditState{recipe, c.signature}));
    }
}

TEST_F(SampleEditorViewModelLoadingTest, SavedEditIsRestoredFittedOrIgnored)
{
    const QString path = writeTone(QStringLiteral("two.wav"), 2.0);
    SampleProcessing fits = SampleProcessing::defaultRecipe({0.5, 1.5});
    fits.gainDB = 3;
    // Trim 1 to 5 in a 2 s file is cut to 1 to 2, leaving 1 s. The fade-in of 0.25 stays and the
    // fade-out of 3 shrinks to the remaining 0.75. Slice positions count from the trim start, so
    // 0.5 stays and 1.5 falls off the end.
    SampleProcessing tooLong = SampleProcessing::defaultRecipe({1, 5});
    tooLong.fadeIn = 0.25, tooLong.fadeOut = 3;
    tooLong.slices = {SampleSlice{0.5}, SampleSlice{1.5}};
    SampleProcessing fitted = SampleProcessing::defaultRecipe({1, 2});
    fitted.fadeIn = 0.25, fitted.fadeOut = 0.75;
    fitted.slices = {SampleSlice{0.5}};
    // Starts at 3 s in a 2 s file, so nothing is left to fit and the saved edit is ignored, its
    // 3/4 meter included.
    const SampleProcessing beyond = SampleProcessing::defaultRecipe({3, 4});
    SampleProcessing handedIn = SampleProcessing::defaultRecipe({0.2, 0.4});
    handedIn.reverse = true;
    const SampleProcessing defaults = SampleProcessing::defaultRecipe({0, 2});

    struct Case {
        const char *name;
        std::optional<SampleProcessing> saved;
        std::optional<SampleProcessing> restore;
        SampleProcessing expected;
        bool restored;
        TimeSignature signature;
    };
    const Case cases[] = {
        {"fits", fits, {}, fits, true, {3, 4}},
        {"fitted to the shorter file", tooLong, {}, fitted, true, {3, 4}},
        {"starts beyond the end", beyond, {}, defaults, false, {4, 4}},
        {"a recipe handed in wins", fits, handedIn, handedIn, false, {4, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so an edit left by the previous case must go first.
        store->removeEdit(path);
        if (c.saved)
            saveEdit(path, *c.saved, {3, 4});
        auto model = makeModel(path, options(false));
        // An edit made before loading. The load has to replace the 7 dB and also drop its undo
        // step, or undo would lead back to a recipe from before the file was open.
        model->mutateProcessing([](SampleProcessing &p) { p.gainDB = 7; });
        load(*model, c.restore);
        EXPECT_EQ(model->processing(), c.expected);
        EXPECT_EQ(model->loader().restoredFromSavedEdit(), c.restored);
        // The meter belongs to the saved edit: when a handed-in recipe wins over that edit, its
        // 3/4 is not used either.
        EXPECT_EQ(model->timeSignature(), c.signature);
        EXPECT_EQ(model->undoCount(), 0u) << "the load empties the history";
        EXPECT_FALSE(model->undo());
    }
}

TEST_F(SampleEditorViewModelLoadingTest, OrphanedEditIsReFiledUnderTheRenamedFile)
{
    const QString before = writeTone(QStringLiteral("before.wav"), 1.0);
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0.25, 0.75});
    recipe.gainDB = -6;
    // Computed while the file still has its old name. The contents do not change with the rename,
    // so the fingerprint still identifies the file afterwards.
    saveEdit(before, recipe, {6, 8}, FileFingerprint::compute(before));
    const QString after = tree.path(QStringLiteral("after.wav"));
    ASSERT_TRUE(QFile::rename(before, after));

    auto model = makeModel(after, options(false, false, true));
    load(*model);
    EXPECT_TRUE(model->loader().restoredFromSavedEdit());
    EXPECT_EQ(model->processing(), recipe);
    EXPECT_EQ(model->timeSignature(), (TimeSignature{6, 8}));
    // The edit moves rather than being copied: it is found under the new name and no longer under
    // the old one.
    EXPECT_TRUE(store->hasSavedEdit(after));
    EXPECT_FALSE(store->hasSavedEdit(before));
    // A new name with the same contents is not a changed file.
    EXPECT_FALSE(model->loader().fileChangedNote());
}

TEST_F(SampleEditorViewModelLoadingTest, ChangedFileIsNotedOnceAndItsEditStillOpens)
{
    const QString path = writeTone(QStringLiteral("tone.wav"), 1.0);
    {
        auto model = makeModel(path, options(false, false, true));
        load(*model);
        // Fingerprinting finishes on its own schedule. Saving before it is there would leave the
        // edit with nothing to compare the changed file against.
        ASSERT_TRUE(waitUntil([&] { return model->loader().sourceFingerprint().has_value(); }));
        model->dynamics().setGainDB(4);
        ASSERT_TRUE(model->loader().persistEdit(false));
        EXPECT_FALSE(model->loader().fileChangedNote());
    }
    // Same length, other samples.
    std::vector<float> other = toneFrames(1, 8000, 8000);
    // Flipping the sign changes the contents but keeps the length, so the trim still fits and only
    // the fingerprint can tell the files apart.
    for (float &sample : other)
        sample = -sample;
    writeWav(QStringLiteral("tone.wav"), 8000, 1, other);

    // Both opens see the same changed file. The second stays quiet, so the first must have left a
    // record of the new contents in the store.
    for (const bool noted : {true, false}) {
        SCOPED_TRACE(noted ? "first open" : "second open");
        auto model = makeModel(path, options(false, false, true));
        load(*model);
        ASSERT_TRUE(waitUntil([&] { return model->loader().sourceFingerprint().has_value(); }));
        // The note is checked only after pending work has run, so that a late one on the second
        // open would be caught.
        settle();
        EXPECT_TRUE(model->loader().restoredFromSavedEdit());
        EXPECT_DOUBLE_EQ(model->processing().gainDB, 4);
        EXPECT_EQ(model->loader().fileChangedNote(),
                  noted ? std::optional(SampleEditorLoader::kFileChangedNote) : std::nullopt);
        EXPECT_EQ(model->loader().sourceFingerprint(), FileFingerprint::compute(path));
    }
}

TEST_F(SampleEditorViewModelLoadingTest, TwentyChangesWithinTheDelayAreOneWrite)
{
    const QString path = writeTone(QStringLiteral("tone.wav"), 1.0);
    auto model = makeModel(path, options(false));
    load(*model);
    int posts = 0;
    // Ties the handler's life to this test. The notifier is a shared instance that outlives it,
    // and the connection ends when this object is destroyed, which happens before posts goes away.
    QObject context;
    QObject::connect(&AppNotifications::instance(), &AppNotifications::savedEditsDidChange,
                     &context, [&posts] { ++posts; });

    // Nineteen gaps of 15 ms put 285 ms between the first and last change. No gap follows the
    // twentieth, so the delay below is counted from that change.
    for (int i = 1; i <= 20; ++i) {
        model->dynamics().setGainDB(i * 0.5);
        if (i < 20)
            clock.advance(std::chrono::milliseconds(15));
    }
    // 684 ms have now passed since the first change but only 399 since the last. Still no write
    // means that each change restarts the delay.
    clock.advance(std::chrono::milliseconds(399));
    QCoreApplication::processEvents();
    EXPECT_EQ(posts, 0);
    EXPECT_FALSE(store->hasSavedEdit(path));
    // Brings the time since the last change to 401 ms, just past the delay.
    clock.advance(std::chrono::milliseconds(2));
    // The write completes after the timer fires, so wait for its result: the last value, 20 * 0.5
    // = 10.
    ASSERT_TRUE(waitUntil([&] {
        return model->loader().lastSaved() && model->loader().lastSaved()->processing.gainDB == 10;
    }));
    EXPECT_EQ(posts, 1);
    ASSERT_TRUE(store->loadSavedEdit(path));
    EXPECT_DOUBLE_EQ(store->loadSavedEdit(path)->processing.gainDB, 10);

    clock.advance(std::chrono::seconds(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(posts, 1) << "nothing new to save";
}

TEST_F(SampleEditorViewModelLoadingTest, RevertingOrEditingBackToTheFileRemovesTheEdit)
{
    const QString path = writeTone(QStringLiteral("tone.wav"), 1.0);
    auto model = makeModel(path, options(false));
    load(*model);
    const SampleProcessing defaults = model->processing();

    model->dynamics().setGainDB(3);
    ASSERT_TRUE(model->loader().persistEdit(false));
    EXPECT_TRUE(store->hasSavedEdit(path));
    model->dynamics().setGainDB(0);
    // Persisting a recipe equal to the defaults removes the stored edit and still returns true, so
    // success does not mean that an edit exists.
    ASSERT_TRUE(model->loader().persistEdit(false));
    EXPECT_FALSE(store->hasSavedEdit(path)) << "edited back to the file's defaults";

    model->trim().setFadeIn(0.5);
    model->setTimeSignature({3, 4});
    ASSERT_TRUE(model->loader().persistEdit(false));
    EXPECT_TRUE(store->hasSavedEdit(path));
    // Takes effect in the store at once, without a call to persistEdit.
    model->loader().revertToFileDefaults();
    EXPECT_FALSE(store->hasSavedEdit(path));
    EXPECT_EQ(model->processing(), defaults);
    EXPECT_EQ(model->timeSignature(), (TimeSignature{4, 4}));
    EXPECT_FALSE(model->loader().restoredFromSavedEdit());
    // Well past the autosave delay, so a save still pending from the edits above would have run by
    // now.
    clock.advance(std::chrono::seconds(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(store->hasSavedEdit(path)) << "no autosave brings it back";
    ASSERT_TRUE(model->undo()) << "the revert is undoable";
    EXPECT_DOUBLE_EQ(model->processing().fadeIn, 0.5);
}

TEST_F(SampleEditorViewModelLoadingTest, ClosingWhileTheEngineDecodesLeavesNoEngine)
{
    const QString path = writeTone(QStringLiteral("tone.wav"), 1.0);
    auto model = makeModel(path, options());
    // The decode starts with the metadata; its result can only arrive after this handler.
    QObject::connect(&model->loader(), &SampleEditorLoader::metadataChanged, model.get(),
                     [&model] { model->teardown(); });
    model->startLoading();
    ASSERT_TRUE(waitUntil([&] { return model->loader().metadata().has_value(); }));
    // Gives the decode time to deliver its result, which a closed editor must discard.
    settle();
    EXPECT_EQ(liveMade, 0);
    EXPECT_EQ(model->transport(), nullptr);
    EXPECT_FALSE(model->hasPendingEngineSource());

    // Closing a live editor releases its engine.
    auto live = makeModel(path, options());
    load(*live);
    ASSERT_TRUE(live->transport() && live->transport()->isLive());
    ASSERT_FALSE(engine.expired());
    live->teardown();
    EXPECT_EQ(live->transport(), nullptr);
    // The fixture watches the engine without owning it, so expiry shows that the editor held the
    // last reference.
    EXPECT_TRUE(engine.expired());
}

TEST_F(SampleEditorViewModelLoadingTest, ALoadStartedAgainWhileLoadingPublishesOnlyTheNewOne)
{
    const QString path = writeTone(QStringLiteral("tone.wav"), 1.0);
    auto model = makeModel(path, options());
    // The spies are attached before the first load, so a result published by the dropped load
    // would be counted too.
    QSignalSpy metadata(&model->loader(), &SampleEditorLoader::metadataChanged);
    QSignalSpy waveform(&model->loader(), &SampleEditorLoader::waveformChanged);
    QSignalSpy loading(&model->loader(), &SampleEditorLoader::isLoadingChanged);
    SampleProcessing restore = SampleProcessing::defaultRecipe({0, 1.0});
    restore.gainDB = -3;
    model->startLoading();
    // Differs from the first load in overview size and recipe, so the checks below can tell which
    // of the two was published.
    model->startLoading(100, restore);
    ASSERT_TRUE(waitUntil([&] { return !model->loader().isLoading(); }));
    settle();
    EXPECT_EQ(metadata.count(), 1);
    EXPECT_EQ(waveform.count(), 1);
    // Restarting during a load keeps the flag on instead of switching it off and on again.
    EXPECT_EQ(loading.count(), 2) << "on once, off once";
    EXPECT_EQ(model->loader().waveform()->peaks.size(), 100u) << "the second load's overview";
    EXPECT_EQ(model->processing().gainDB, -3);
    EXPECT_EQ(liveMade, 1) << "the first load's decode is dropped";
    EXPECT_TRUE(model->transport() && model->transport()->isLive());
}

TEST_F(SampleEditorViewModelLoadingTest, UnreadableFileReportsItsErrorAndKeepsTheRecipe)
{
    const QString path = tree.writeFile(QStringLiteral("noise.wav"), "not audio at all");
    auto model = makeModel(path, options());
    model->startLoading();
    // Waits for loading to end rather than for metadata, which never arrives for this file.
    ASSERT_TRUE(waitUntil([&] { return !model->loader().isLoading(); }));
    EXPECT_EQ(model->loader().loadError(),
              QStringLiteral("Could not read audio file at noise.wav"));
    EXPECT_FALSE(model->loader().metadata());
    EXPECT_EQ(model->processing(), SampleProcessing{});
    // With nothing loaded there is nothing to save. That counts as success, and no edit is stored
    // for the unreadable file.
    EXPECT_TRUE(model->loader().persistEdit(false));
    EXPECT_FALSE(store->hasSavedEdit(path));
}

// A real sample in a folder not named in UTF-8 opens to the cause, not to a missing file.
TEST_F(SampleEditorViewModelLoadingTest, AFolderNameThatIsNotUtf8IsTheLoadError)
{
    // The byte 0xE9 is é in Latin-1, but in UTF-8 it opens a longer sequence that does not follow
    // here, so the folder name cannot be decoded.
    const QString path =
        moveToByteNames(writeTone(QStringLiteral("tone.wav"), 1.0), "caf\xe9", "tone.wav");
    ASSERT_FALSE(path.isEmpty());
    auto model = makeModel(path, options());
    model->startLoading();
    ASSERT_TRUE(waitUntil([&] { return !model->loader().isLoading(); }));
    // The undecodable byte appears as the replacement character, and the message names the folder
    // rather than the file in it.
    EXPECT_EQ(model->loader().loadError(),
              QStringLiteral("caf\uFFFD: the name is not valid UTF-8"));
    EXPECT_FALSE(model->loader().metadata());
}

} // namespace
} // namespace quillo::test
