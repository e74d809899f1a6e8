/*
 * Checks which songs and instruments use a sample, what the model shows for a selected song, and
 * the helpers that turn disk paths into card keys. The SongsTest cases write real M8 files through
 * M8SongFixture, start an index build or a selection on the model, and wait in waitUntil for a
 * callback or property to show that the background work has ended. References inside the files are
 * spelled freely, index keys are lower-cased paths from the version root, and answers are full
 * disk paths, so the expectations keep converting between the three. The CardPathsTest cases check
 * those conversions on hand-made nodes, keys and paths.
 */
#include "browse/BackupBrowserViewModel.h"
#include "core/M8SongParser.h"
#include "support/BrowseCards.h"
#include "support/M8SongFixture.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDir>

#include "FileNodes.h"
#include <gtest/gtest.h>

#include <atomic>

namespace quillo {
namespace {

using test::entry;
using test::M8SongFixture;
using test::TestTree;
using test::waitUntil;
using Model = BackupBrowserViewModel;

class SongsTest : public ::testing::Test
{
protected:
    TestTree tree;
    // Must stay declared after `tree`: members initialise in declaration order, and this one calls
    // tree.mkdir.
    QString version = tree.mkdir(QStringLiteral("v"));

    // Writes a song in which samples[0] goes to instrument slot 0, samples[1] to slot 1 and so on,
    // with the bytes of the reference kept as given. The returned path is joined by hand and not
    // cleaned, which is why tests pass it through QDir::cleanPath before comparing it with the
    // model's answers.
    QString song(const QString &relative, const QList<QByteArray> &samples, double tempo = 120)
    {
        M8SongFixture fixture;
        fixture.setTempo(tempo);
        for (int slot = 0; slot < samples.size(); ++slot)
            fixture.setSampler(slot, "S" + QByteArray::number(slot), samples[slot]);
        tree.mkdir(QStringLiteral("v/") + QFileInfo(relative).path());
        EXPECT_TRUE(fixture.writeSong(version + u'/' + relative));
        return version + u'/' + relative;
    }
    // Sets up slot 0 of a throwaway song and writes that slot alone as an instrument file, so its
    // sample reference is encoded by the same fixture as a song's.
    QString instrument(const QString &relative, const QByteArray &sample)
    {
        M8SongFixture fixture;
        fixture.setSampler(0, "K", sample);
        return tree.writeFile(QStringLiteral("v/") + relative, fixture.instrument(0));
    }
    // Asks the disk whether the path is a folder, so the path must exist already; a missing one
    // would come out as a file.
    FileNode node(const QString &path) const { return entry(path, QFileInfo(path).isDir()); }
};

// Three files name one sample as /Samples/Kick.WAV, /Samples/kick.wav and /samples/KICK.wav. The
// three uses must meet under the single key /samples/kick.wav, and a lookup by the sample's disk
// path must find that key whatever the case of the file on disk.
TEST_F(SongsTest, SampleIndexFilesSongsAndInstrumentsUnderLowerCasedKeys)
{
    const QString a = song(QStringLiteral("Songs/A.m8s"), {"/Samples/Kick.WAV"});
    const QString b = song(QStringLiteral("Songs/B.M8S"), {"/Samples/kick.wav", "/Samples/sn.wav"});
    const QString k = instrument(QStringLiteral("Instruments/K.m8i"), "/samples/KICK.wav");
    tree.writeFile(QStringLiteral("v/Samples/Kick.WAV"));
    // A song written without content must neither fail the build nor add a user; the counts below
    // stay at the three real files.
    tree.writeFile(QStringLiteral("v/Songs/empty.m8s"));

    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access());
    // Before a build the lookup is empty too, so an empty answer means "unused" only once
    // sampleIndexBuilt() is true.
    EXPECT_TRUE(model.songsReferencing(version + QStringLiteral("/Samples/Kick.WAV")).isEmpty());
    int builds = 0;
    // Counts the changes announced while a build is running. Two builds would raise it twice; a
    // change announced after the end does not count.
    QObject::connect(&model, &Model::sampleIndexChanged, [&] {
        if (model.isBuildingSampleIndex())
            ++builds;
    });
    // A success adds 1 and a failure 100, so 2 is reached by two successes alone; one failure
    // gives 101 and the wait runs out.
    int answered = 0;
    model.buildSampleIndex([&](std::exception_ptr failure) { answered += failure ? 100 : 1; });
    // Asked for while the first build is still running, so it must join that build and still get
    // its own answer.
    model.buildSampleIndex([&](std::exception_ptr failure) { answered += failure ? 100 : 1; });
    ASSERT_TRUE(waitUntil([&] { return answered == 2; }));
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(model.sampleIndexBuilt());

    const QStringList users = model.songsReferencing(version + QStringLiteral("/Samples/Kick.WAV"));
    EXPECT_EQ(users.size(), 3);
    EXPECT_TRUE(users.contains(QDir::cleanPath(a)) && users.contains(QDir::cleanPath(b)) &&
                users.contains(QDir::cleanPath(k)));
    EXPECT_TRUE(model.sampleUsage().contains(QStringLiteral("/samples/kick.wav")));
    EXPECT_TRUE(model.songsReferencing(tree.path(QStringLiteral("elsewhere.wav"))).isEmpty());
}

// The model files the songs of the tree it has read; the service walks the disk. Same index,
// each file's users in any order.
TEST_F(SongsTest, TheIndexFromTheReadTreeIsTheOneTheDiskWalkGives)
{
    song(QStringLiteral("Songs/A.m8s"), {"/Samples/Kick.WAV", "/Samples/sn.wav"});
    song(QStringLiteral("Songs/Live/Set 1/B.M8S"), {"/Samples/kick.wav", "../Loops/l.wav"});
    // A valid song, so nothing but its dot name keeps /samples/hidden.wav out of the index.
    song(QStringLiteral("Songs/.hidden.m8s"), {"/Samples/hidden.wav"});
    M8SongFixture outside;
    outside.setSampler(0, "L", "/Samples/linked.wav");
    tree.mkdir(QStringLiteral("outside"));
    ASSERT_TRUE(outside.writeSong(tree.path(QStringLiteral("outside/C.m8s"))));
    // The link's target is a readable song outside the version. If links were followed,
    // /samples/linked.wav would turn up as a key.
    tree.symlink(tree.path(QStringLiteral("outside/C.m8s")), QStringLiteral("v/Songs/C.m8s"));
    // A reference without a folder is taken from the folder of the file that holds it: "Pad.wav"
    // in Instruments becomes /instruments/pad.wav. The upper-case extension must be recognised as
    // well.
    instrument(QStringLiteral("Instruments/Pad.M8I"), "Pad.wav");
    tree.writeFile(QStringLiteral("v/Songs/empty.m8s"));
    // Ends in .txt, so it must be passed over; read as a song, its text would fail the build.
    tree.writeFile(QStringLiteral("v/Songs/notes.m8s.txt"), "not a song");

    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access());
    bool answered = false;
    model.buildSampleIndex([&](std::exception_ptr) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    ASSERT_TRUE(model.sampleIndexBuilt())
        << model.sampleIndexError().value_or(QString()).toStdString();

    // Takes the index by value, so sorting the user lists leaves the model's own index as it was.
    // Keys need no sorting, since the containers compare by content.
    const auto sorted = [](BrowseFileService::SampleUsageIndex index) {
        for (QStringList &users : index)
            users.sort();
        return index;
    };
    const BrowseFileService::SampleUsageIndex walked = BrowseFileService::buildSampleIndex(version);
    EXPECT_EQ(sorted(model.sampleUsage()), sorted(walked));
    // Songs/A.m8s and B.M8S, whose references differ in letter case alone.
    EXPECT_EQ(walked.value(QStringLiteral("/samples/kick.wav")).size(), 2);
    EXPECT_FALSE(walked.contains(QStringLiteral("/samples/hidden.wav")));
    EXPECT_FALSE(walked.contains(QStringLiteral("/samples/linked.wav")));
    EXPECT_TRUE(walked.contains(QStringLiteral("/instruments/pad.wav")));
}

// One unreadable file fails the whole build. The failure arrives twice: as an exception in the
// callback, and as a text on the model that names the file without its folder. The running flag
// must drop as well, or the model would look busy for good.
TEST_F(SongsTest, AnUnreadableSongFailsTheIndexWithItsText)
{
    tree.writeFile(QStringLiteral("v/Songs/Bad.m8s"), "not a song");
    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access());
    std::exception_ptr failure;
    bool answered = false;
    model.buildSampleIndex([&](std::exception_ptr f) {
        failure = f;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_TRUE(failure);
    EXPECT_EQ(model.sampleIndexError(),
              QStringLiteral("Could not read song or instrument: Bad.m8s"));
    EXPECT_FALSE(model.isBuildingSampleIndex());
    EXPECT_FALSE(model.sampleIndexBuilt());
}

// One damaged song (a cut file) and a cut instrument among good ones: the build fails as before,
// naming the first, and keeps the uses the files it read have.
TEST_F(SongsTest, AnUnreadableSongAmongGoodOnesKeepsTheirUsesAndNamesTheUnread)
{
    const QString a = song(QStringLiteral("Songs/A.m8s"), {"/Samples/Kick.wav"});
    const QString b = song(QStringLiteral("Songs/B.m8s"), {"/Samples/kick.wav", "/Samples/sn.wav"});
    // The first 50 bytes of a real song: it begins like one and ends too early, unlike a file of
    // plain text.
    const QString bad =
        tree.writeFile(QStringLiteral("v/Songs/BAD.m8s"), M8SongFixture().song().left(50));
    M8SongFixture sampler;
    sampler.setSampler(0, "K", "/Samples/Kick.wav");
    const QString cut =
        tree.writeFile(QStringLiteral("v/Instruments/Cut.m8i"), sampler.instrument(0).left(20));
    const QString kick = tree.writeFile(QStringLiteral("v/Samples/Kick.wav"));

    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access());
    std::exception_ptr failure;
    bool answered = false;
    model.buildSampleIndex([&](std::exception_ptr f) {
        failure = f;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_TRUE(failure) << "the uses of a sample may lie in a file not read";
    EXPECT_FALSE(model.sampleIndexBuilt());
    // Songs A and B were read and do use the sample, yet this lookup stays empty after a failed
    // build. The partial answer is given by readSongsReferencing below, so a caller cannot mistake
    // it for the full list of users.
    EXPECT_TRUE(model.songsReferencing(kick).isEmpty());
    // Either damaged file may be met first, so the expected text is built from the first entry of
    // the model's own list and not from a fixed name.
    EXPECT_EQ(model.sampleIndexError(), QStringLiteral("Could not read song or instrument: ") +
                                            QFileInfo(model.unreadableSongs().value(0)).fileName());
    QStringList unread = model.unreadableSongs();
    unread.sort();
    // Sorted by full path, Instruments/Cut.m8i comes before Songs/BAD.m8s.
    EXPECT_EQ(unread, (QStringList{QDir::cleanPath(cut), QDir::cleanPath(bad)}));
    QStringList users = model.readSongsReferencing(kick);
    users.sort();
    EXPECT_EQ(users, (QStringList{QDir::cleanPath(a), QDir::cleanPath(b)}));
    EXPECT_TRUE(
        model.readSongsReferencing(tree.path(QStringLiteral("v/Samples/Pad.wav"))).isEmpty());

    // A build asked for again reads the files again: the song mended, the index is whole.
    ASSERT_TRUE(M8SongFixture().writeSong(bad));
    tree.writeFile(QStringLiteral("v/Instruments/Cut.m8i"), sampler.instrument(0));
    // Must be lowered before the second build; left true, the wait would end at once and the
    // checks would see the first build's failure.
    answered = false;
    model.buildSampleIndex([&](std::exception_ptr f) {
        failure = f;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_FALSE(failure);
    EXPECT_TRUE(model.sampleIndexBuilt());
    EXPECT_FALSE(model.sampleIndexError());
    EXPECT_TRUE(model.unreadableSongs().isEmpty());
    // A, B and now Cut.m8i, whose whole file names the sample; the mended BAD.m8s has no samples
    // and adds nothing.
    EXPECT_EQ(model.songsReferencing(kick).size(), 3);
}

// One song holds the four kinds of reference: a bare name found beside the song, a path from the
// version root, a path to a file that is not there, and one that climbs out. From v/Songs/Live,
// "../../../x.wav" leads above `v`, and must count as missing.
TEST_F(SongsTest, SongDetailsMarkSamplesAndKeepTheFileThatMadeThemPresent)
{
    const QString live =
        song(QStringLiteral("Songs/Live/Set.m8s"),
             {"kick.wav", "/Samples/sn.wav", "/Samples/gone.wav", "../../../x.wav"}, 97.5);
    const QString beside = tree.writeFile(QStringLiteral("v/Songs/Live/kick.wav"));
    tree.writeFile(QStringLiteral("v/Samples/sn.wav"));
    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access());

    model.selectNode(node(live));
    ASSERT_TRUE(waitUntil([&] { return model.songMetadata().has_value(); }));
    EXPECT_EQ(model.songMetadata()->tempo, 97.5);
    const QHash<QString, bool> expected{{QStringLiteral("kick.wav"), true},
                                        {QStringLiteral("/Samples/sn.wav"), true},
                                        {QStringLiteral("/Samples/gone.wav"), false},
                                        {QStringLiteral("../../../x.wav"), false}};
    // The fallback given to value() is the opposite of what the model says, so a reference that is
    // not in `expected` fails the comparison instead of passing unnoticed.
    for (auto it = model.sampleExistence().begin(); it != model.sampleExistence().end(); ++it)
        EXPECT_EQ(expected.value(it.key(), !it.value()), it.value()) << it.key().toStdString();
    EXPECT_EQ(model.sampleFiles().value(QStringLiteral("kick.wav")), beside);
}

// As on the card, a reference names a file whatever its letter case or Unicode composition.
TEST_F(SongsTest, SongDetailsFindSamplesSpelledOtherwise)
{
    // The escapes are UTF-8 bytes. C3 84 is the one code point U+00C4, while "A" with CC 88 is the
    // letter followed by the combining mark U+0308. Both display alike, but as QStrings they are
    // unequal, so a plain or merely case-insensitive comparison would miss the file.
    const QString nfdUpperA = QString::fromUtf8("A\xCC\x88"); // "Ä" decomposed
    const QString nfcUpperA = QString::fromUtf8("\xC3\x84");
    const QString nfdLowerA = QString::fromUtf8("a\xCC\x88");
    const QString nfcLowerE = QString::fromUtf8("\xC3\xA9");
    const QString nfdUpperE = QString::fromUtf8("E\xCC\x81");
    const QString argerlich = "Samples/drums/" + nfdUpperA + "rgerLich_005.wav";
    const QString cafe = "Samples/caf" + nfcLowerE + ".wav";
    for (const QString &file : {argerlich, QStringLiteral("Samples/synth/hat_002.wav"), cafe,
                                QStringLiteral("Songs/Live/Kick.wav")})
        tree.writeFile("v/" + file);
    struct Case {
        QString reference;
        QString file; // below the version; empty: missing
    };
    // "SAMPLES/SYNTH/HAT_002.WAV" has no leading slash and the song lies in Songs/Live, yet the
    // file is found from the version root; "kick.WAV" is found beside the song. The last two rows
    // have the right folder with a wrong name and the right name in a wrong folder: the whole path
    // has to match, not the file name alone.
    const Case cases[] = {
        {"SAMPLES/DRUMS/" + nfcUpperA + "RGERLICH_005.WAV", argerlich},
        {"/samples/Drums/" + nfdLowerA + "rgerlich_005.wav", argerlich},
        {"SAMPLES/SYNTH/HAT_002.WAV", "Samples/synth/hat_002.wav"},
        {"/Samples/Synth/Hat_002.wav", "Samples/synth/hat_002.wav"},
        {"/SAMPLES/CAF" + nfdUpperE + ".WAV", cafe},
        {"kick.WAV", "Songs/Live/Kick.wav"},
        {"/Samples/synth/hat_003.wav", {}},
        {"/Samples/drums/hat_002.wav", {}},
    };
    QList<QByteArray> references;
    for (const Case &c : cases)
        references.append(c.reference.toUtf8());
    const QString set = song(QStringLiteral("Songs/Live/Set.m8s"), references);
    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access());

    model.selectNode(node(set));
    ASSERT_TRUE(waitUntil([&] { return model.songMetadata().has_value(); }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference.toStdString());
        // Both maps are keyed by the reference exactly as the song spells it, while the value in
        // sampleFiles is the path as the disk spells it.
        EXPECT_EQ(model.sampleExistence().value(c.reference), !c.file.isEmpty());
        EXPECT_EQ(model.sampleFiles().value(c.reference),
                  c.file.isEmpty() ? QString() : version + u'/' + c.file);
    }
}

TEST_F(SongsTest, OnlyTheNewestSelectionShowsItsDetails)
{
    const QString first = song(QStringLiteral("Songs/First.m8s"), {}, 100);
    const QString second = song(QStringLiteral("Songs/Second.M8S"), {}, 140);
    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access());
    // Atomic because the test thread sets it while a loader thread spins on it.
    std::atomic<bool> releaseFirst = false;
    // Holds the load of First until released, so Second is sure to finish while the older load is
    // still running. This relies on the loader running off the test thread; called inside
    // selectNode, the loop would never end.
    model.setMetadataLoader([&](const QString &path, std::stop_token) {
        if (path == first) {
            while (!releaseFirst.load())
                std::this_thread::yield();
        }
        return M8SongParser::songMetadata(path);
    });
    model.selectNode(node(first));
    model.selectNode(node(second));
    ASSERT_TRUE(waitUntil([&] { return model.songMetadata().has_value(); }));
    EXPECT_EQ(model.songMetadata()->tempo, 140);
    // Lets the outdated load finish. Its tempo of 100 must not replace the 140 already shown.
    releaseFirst = true;
    QCoreApplication::processEvents();
    EXPECT_EQ(model.songMetadata()->tempo, 140);

    // Folders and other files clear the details and load nothing; an unreadable song says so.
    model.selectNode(node(version + QStringLiteral("/Songs")));
    // Checked without a wait: selecting a folder clears the details inside selectNode itself.
    EXPECT_FALSE(model.songMetadata().has_value());
    const QString bad = tree.writeFile(QStringLiteral("v/Songs/Bad.m8s"), "x");
    model.selectNode(node(bad));
    ASSERT_TRUE(waitUntil([&] { return model.metadataError().has_value(); }));
    EXPECT_EQ(*model.metadataError(), QStringLiteral("Could not read song or instrument: Bad.m8s"));
}

TEST(CardPathsTest, CollectsKeysAndSampleFolders)
{
    TestTree tree;
    // On Linux the backslash is an ordinary character, so this is one file lying directly in `v`.
    // Its key reads the backslash as a separator and becomes /samples/kick.wav.
    tree.writeFile(QStringLiteral("v/Samples\\Kick.wav"));
    // This file and the next differ in letter case alone and fold into the one key
    // /samples/drums/kick.wav. The test needs a file system that keeps them apart.
    tree.writeFile(QStringLiteral("v/Samples/Drums/Kick.WAV"));
    tree.writeFile(QStringLiteral("v/Samples/Drums/kick.wav"));
    tree.mkdir(QStringLiteral("v/SAMPLES-BACKUP"));
    tree.mkdir(QStringLiteral("v/Songs"));
    const QString version = tree.path(QStringLiteral("v"));
    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access());
    ASSERT_TRUE(waitUntil([&] { return model.isTreeComplete(); }));

    QList<FileNode> nodes = model.rootNodes();
    // The version folder itself gives the key "/".
    nodes.append(entry(version, true));
    // A node outside the version gives no key of its own, but its children are still visited:
    // X.m8s lies below the version by its path and yields /songs/x.m8s. No such file is written,
    // so keys come from the nodes and not from the disk.
    FileNode stranger = entry(tree.path(QStringLiteral("elsewhere")), true);
    stranger.children = QList<FileNode>{entry(version + QStringLiteral("/Songs/X.m8s"))};
    nodes.append(stranger);
    QSet<QString> keys;
    model.collectCardPaths(nodes, keys);
    EXPECT_EQ(keys,
              (QSet<QString>{"/", "/samples", "/samples/drums", "/samples/drums/kick.wav",
                             "/samples/kick.wav", "/samples-backup", "/songs", "/songs/x.m8s"}));
    QStringList folders;
    model.collectSampleFolderPaths(model.rootNodes(), folders);
    // Unlike the keys, these paths keep their spelling, and a parent comes before its child. A
    // name that merely begins like Samples is listed too.
    EXPECT_EQ(folders, (QStringList{"/Samples", "/Samples/Drums", "/SAMPLES-BACKUP"}));
}

TEST(CardPathsTest, UnreferencedSamples)
{
    // A key with an empty user list counts as unreferenced, the same as a key that is absent.
    const BrowseFileService::SampleUsageIndex index{
        {QStringLiteral("/samples/kick.wav"), {QStringLiteral("/b/Version/Songs/A.m8s")}},
        {QStringLiteral("/samples/none.wav"), {}}};
    struct Case {
        const char *file;
        bool withIndex;
        bool unreferenced;
    };
    // Kick.WAV becomes /samples/kick.wav below the version and has one user, so it is referenced.
    // With an empty index the same file counts as unreferenced, so the answer means something only
    // with a built index. Version-old shares the text "/b/Version" but is another folder, which a
    // bare prefix test would let in; the version itself and paths elsewhere are never unreferenced
    // samples.
    const Case cases[] = {
        {"/b/Version/Samples/Kick.WAV", true, false},  {"/b/Version/Samples/none.wav", true, true},
        {"/b/Version/Samples/other.wav", true, true},  {"/b/Version/Samples/Kick.WAV", false, true},
        {"/b/Version-old/Samples/x.wav", true, false}, {"/b/Version", true, false},
        {"/elsewhere/kick.wav", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Model::isUnreferencedSample(
                      QString::fromUtf8(c.file), QStringLiteral("/b/Version"),
                      c.withIndex ? index : BrowseFileService::SampleUsageIndex()),
                  c.unreferenced)
            << c.file << " " << c.withIndex;
    }
}

// Files are told apart by extension in any letter case, and a path with neither extension counts
// as a song: three .m8s and "d" make "4 songs". A kind with no files is left out of the text.
TEST(CardPathsTest, SongInstrumentSummary)
{
    const std::pair<QStringList, const char *> cases[] = {
        {{"/Songs/A.m8s", "/Instruments/KIT.M8I"}, "1 song, 1 instrument"},
        {{"a.m8s", "b.m8s", "c.m8s", "d"}, "4 songs"},
        {{"a.m8i", "b.m8i"}, "2 instruments"},
        {{}, ""},
    };
    for (const auto &[paths, text] : cases)
        EXPECT_EQ(Model::songInstrumentSummary(paths), QString::fromUtf8(text));
}

} // namespace
} // namespace quillo
