// Chosen songs whose sample references are spelled otherwise than the files of a version that
// the backup engine made, previewed and restored with the real rsync.
#include "backup/BackupOperation.h"

#include "RestoreFixture.h"

namespace quillo::test {
namespace {

using Mode = RestoreViewModel::RestoreMode;

// "crème brûlée.wav" and "café.wav", composed and decomposed.
const QString kNfcCreme = QString::fromUtf8("cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65.wav");
// The literal is split before the last e because a hex escape swallows each hex digit that follows
// it, so \x81e would be read as one oversized value. The line above spells that e as \x65 for the
// same reason.
const QString kNfdCreme = QString::fromUtf8("cre\xCC\x80me bru\xCC\x82le\xCC\x81"
                                            "e.wav");
const QString kNfcCafe = QString::fromUtf8("caf\xC3\xA9.wav");
// Looks the same as kNfcCafe on screen but is one code unit longer, nine against eight, so a plain
// QString comparison of the two is false.
const QString kNfdCafe = QString::fromUtf8("caf\x65\xCC\x81.wav");

class RestoreSampleReferencesTest : public RestoreFixture
{
protected:
    // A card in "source/" whose songs name their samples in another case or composition, or
    // name a sample it lacks; the engine backs it up into the fixture's set.
    void SetUp() override
    {
        // rmdir removes a folder only when it is empty, so this also fails if the fixture has
        // already put something into the version.
        ASSERT_TRUE(QDir().rmdir(versionFolder)); // the engine makes the version
        // The explicit length 10 takes in the zero byte after the nine letters.
        tree.writeFile("source/System/STARTUP.m8s", QByteArray("M8VERSION", 10));
        tree.mkdir("source/Instruments");
        tree.writeFile("source/SAMPLES/SYNTH/HAT_002.WAV", "hat");
        // The two accented files are stored in opposite forms, this one composed and the next
        // decomposed, while accents.m8s names each in the other form. Matching is thus tested in
        // both directions.
        tree.writeFile("source/SAMPLES/" + kNfcCreme, "creme");
        tree.writeFile("source/SAMPLES/" + kNfdCafe, "cafe");
        tree.writeFile("source/SAMPLES/unused.wav", "unused");
        // Both references mean the one file HAT_002.WAV, with and without a leading slash, so they
        // must count as a single sample.
        writeSong("Songs/case.m8s", {"Samples/synth/hat_002.wav", "/samples/Synth/Hat_002.wav"});
        writeSong("Songs/accents.m8s", {"/Samples/" + kNfdCreme.toUtf8(),
                                        "samples/" + kNfcCafe.toUtf8(), "Samples/gone.wav"});
        writeSong("Songs/hostile.m8s", {"../../../etc/passwd", "SAMPLES/unused.wav"});

        BackupOperation::Request request;
        request.card = card;
        // Only the request's copy of the card points at the source tree. The fixture's own card
        // keeps its mount path and stays the target of the restore.
        request.card.mountPath = tree.path("source");
        request.baseURL = tree.path("Backups");
        request.rsyncPath = QString::fromLatin1(kSystemRsyncPath);
        request.keepCount = 10;
        // The process runner is the real one, so rsync copies the tree. The returned folder
        // replaces the one removed above, and the rest of the fixture then works on the engine's
        // version.
        versionFolder =
            BackupOperation::run(
                request, [](const QString &) {}, {}, &BackupOperation::runProcessWithSharedRunner,
                [](const SDCard &, std::stop_token) {})
                .versionURL;
        ASSERT_EQ(QFileInfo(versionFolder).path(), tree.path("Backups/M8_BFF-9663"));
    }

    // The position in the list is the sampler slot, so two samples become S0 in slot 0 and S1 in
    // slot 1.
    void writeSong(const QString &relative, const QList<QByteArray> &samples)
    {
        M8SongFixture song;
        for (int slot = 0; slot < samples.size(); ++slot)
            song.setSampler(slot, "S" + QByteArray::number(slot), samples[slot]);
        ASSERT_TRUE(song.writeSong(tree.writeFile("source/" + relative)));
    }

    // The wizard at the folders step with only the named songs chosen.
    void chooseSongs(const QStringList &names)
    {
        chooseVersion();
        RestoreViewModel &vm = model();
        vm.selection().setRestoreMode(Mode::folders);
        vm.selection().setAllFolders(false);
        vm.selection().setSongsRestoreMode(RestoreViewModel::SongsRestoreMode::individual);
        // Toggling only the songs whose mark differs from the wanted one gives the right choice
        // whatever was selected before.
        for (const SongItem &song : vm.selection().availableSongs())
            if (song.selected != names.contains(song.name))
                vm.selection().toggleSong(song.id);
        // A name that matches no listed song would leave the count too small and show up here.
        ASSERT_EQ(vm.selection().selectedSongNames().size(), names.size());
    }

    // The files of the last preview, its folders left out.
    QStringList previewedFiles()
    {
        QStringList files;
        // Without a diff the outcome text goes into the list, so the caller's comparison fails
        // with the reason in its message.
        if (!model().preview().diffResult())
            return {"<no preview: " + outcomeText() + ">"};
        for (const FileDiff &diff : *model().preview().diffResult())
            if (!diff.path.endsWith(u'/'))
                files.append(diff.path);
        return files;
    }
};

TEST_F(RestoreSampleReferencesTest, SongsBringTheVersionsSpellingOfTheirSamples)
{
    chooseSongs({"case", "accents"});
    RestoreViewModel &vm = model();
    // Both the preview and the restored card are compared with this order, in which capitals sort
    // before small letters: SYNTH comes before the accented names.
    const QStringList expected = {"SAMPLES/SYNTH/HAT_002.WAV", "SAMPLES/" + kNfdCafe,
                                  "SAMPLES/" + kNfcCreme, "Songs/accents.m8s", "Songs/case.m8s"};

    // Counted before the preview as the preview and the run find them.
    EXPECT_EQ(vm.selection().referencedSamples(),
              (ResolvedReferences{
                  {"SAMPLES/SYNTH/HAT_002.WAV", "SAMPLES/" + kNfdCafe, "SAMPLES/" + kNfcCreme},
                  {"Samples/gone.wav"},
                  {}}));

    preview();
    EXPECT_EQ(previewedFiles(), expected);
    EXPECT_EQ(vm.preview().previewMissingSamples(), QStringList{"Samples/gone.wav"});
    EXPECT_EQ(RestorePreview::willSkipMissingText(1),
              "1 referenced sample will be skipped because it is not in this backup");

    restore();
    EXPECT_TRUE(vm.step().outcome->succeeded()) << outcomeText().toStdString();
    const Files files = filesIn(card.mountPath);
    // The exact list also proves that no second "Samples" folder was made beside SAMPLES and that
    // unused.wav, named only by the song left out, stayed behind.
    EXPECT_EQ(QStringList(files.keys()), expected);
    EXPECT_EQ(files.value("SAMPLES/" + kNfcCreme), "creme");
    EXPECT_EQ(vm.run().missingSamples(), QStringList{"Samples/gone.wav"});
    EXPECT_EQ(RestoreRun::missingSamplesText(1),
              "1 referenced sample skipped because it is not in this backup");
    // The two songs hold five references. One has no file, and the two spellings of HAT_002.WAV
    // fall together, which leaves three samples.
    EXPECT_EQ(vm.run().logLines().mid(0, 2),
              (QStringList{"Restoring 2 song(s) + 3 referenced sample(s)…",
                           "Skipped 1 sample reference(s) not found in this backup: "
                           "Samples/gone.wav"}));
}

TEST_F(RestoreSampleReferencesTest, UnsafeReferencesAreNamedAsUnsafe)
{
    chooseSongs({"hostile"});
    RestoreViewModel &vm = model();
    restore();

    EXPECT_TRUE(vm.step().outcome->succeeded()) << outcomeText().toStdString();
    // unused.wav arrives because the song names it. The unsafe reference beside it neither stops
    // the run nor drops the good one.
    EXPECT_EQ(filesIn(card.mountPath).keys(),
              (QStringList{"SAMPLES/unused.wav", "Songs/hostile.m8s"}));
    EXPECT_TRUE(vm.run().missingSamples().isEmpty());
    // The unsafe reference is left out of the sample count as well.
    EXPECT_EQ(vm.run().logLines().mid(0, 2),
              (QStringList{"Restoring 1 song(s) + 1 referenced sample(s)…",
                           "Skipped 1 unsafe sample reference(s) that could lead outside the "
                           "card: ../../../etc/passwd"}));
    EXPECT_TRUE(vm.run().logLines().filter("not found").isEmpty())
        << vm.run().logLines().join('\n').toStdString();
}

} // namespace
} // namespace quillo::test
