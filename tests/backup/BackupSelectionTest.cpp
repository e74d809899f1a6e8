/*
 * Builds small file trees in temporary folders and checks how a backup request turns into concrete
 * paths: which songs and samples get selected, how that selection is handed to rsync, and how
 * staged paths are cleared. BackupSelectionTest lays out a card before each test, and its table
 * rows go through select(), which fills the shared request and calls computeSelection.
 * FileListTest points the runtime directory into its own tree, so it can count the list files that
 * writeFileList leaves behind. The path rule is tested on its own and shows up again wherever a
 * song, list entry or staged path is refused.
 */
#include "backup/BackupOperation.h"
#include "core/FileOps.h"
#include "core/ProcessRunner.h"
#include "core/RsyncArguments.h"
#include "core/RsyncLocations.h"
#include "core/RsyncVersion.h"
#include "support/M8SongFixture.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace quillo {

using test::M8SongFixture;
using test::TestTree;

namespace {

// The two names look alike but differ in bytes: here the accent is a separate code point after the
// e, below it is one combined character. A plain string comparison treats them as different files.
const QString kNfdCafe = QString::fromUtf8("Caf\x65\xCC\x81.wav"); // e + combining acute
const QString kNfcCafe = QString::fromUtf8("Caf\xC3\xA9.wav");

// A card in "card/" with songs whose samples are spelled differently from the card, shared,
// missing, or outside the card; a file beside the card that no reference may reach.
class BackupSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture starts from real files because the expected results use the names as stored
        // here, not as the songs spell them.
        tree.writeFile("card/System/STARTUP.m8s", "M8VERSION");
        tree.mkdir("card/Instruments");
        tree.writeFile("card/Samples/Drums/Kick.wav", "kick");
        tree.writeFile("card/Samples/snare.wav", "snare");
        tree.writeFile("card/Samples/" + kNfdCafe, "cafe");
        tree.writeFile("card/Samples/hat.wav", "hat");
        tree.writeFile("outside.wav", "not on the card");

        // The first two references name the same file with a different case and leading slash, so
        // Kick.wav must come out once. The fourth uses the combined accent while the card holds
        // the separate one, and the last climbs out of the card to a file that does exist.
        writeSong("Songs/a.m8s",
                  {"/Samples/Drums/Kick.wav", "samples/drums/KICK.wav", "Samples/missing.wav",
                   "Samples/" + kNfcCafe.toUtf8(), "../outside.wav"});
        // Shares missing.wav with a.m8s, so a run over both songs must report it once.
        writeSong("Songs/sub/b.m8s", {"Samples/snare.wav", "Samples/missing.wav"});
        // No other song refers to hat.wav, so its presence in a result proves that the hidden song
        // was read. In the same way gone.wav stands for LOUD.M8S.
        writeSong("Songs/.hidden.m8s", {"Samples/hat.wav"});
        writeSong("Songs/LOUD.M8S", {"/Samples/snare.wav", "Samples/gone.wav"});
        // Resource forks and trashed songs are no songs of the card, garbage or not.
        tree.writeFile("card/Songs/._a.m8s", QByteArray(4096, 'x'));
        // Opening this as a song would fail the whole selection, as garbage.m8s does in the
        // failure cases, so a walk that strays into the trash shows up as an error.
        tree.writeFile("card/Songs/.Trash-1000/files/old.m8s", "garbage");
        tree.writeFile("card/Songs/notes.txt", "garbage");
        // A second name for a.m8s; no expected list contains it, so the walk has to leave links
        // out.
        tree.symlink(tree.path("card/Songs/a.m8s"), "card/Songs/link.m8s");
        tree.writeFile("card/garbage.m8s", "garbage"); // chosen in some cases only

        request.card = {tree.path("card"), "M8", "1234-ABCD", SDCard::Kind::m8};
    }

    // ASSERT_TRUE compiles only in functions returning void, so this helper must stay void. Each
    // sample takes the slot of its position in the list.
    void writeSong(const QString &relative, const QList<QByteArray> &samples)
    {
        M8SongFixture song;
        for (int slot = 0; slot < samples.size(); ++slot)
            song.setSampler(slot, "S" + QByteArray::number(slot), samples[slot]);
        tree.mkdir(QFileInfo("card/" + relative).path());
        ASSERT_TRUE(song.writeSong(tree.path("card/" + relative)));
    }

    // Overwrites kind, folders and songs on every call, so table rows do not leak into one
    // another; the card path set in SetUp stays.
    BackupOperation::Selection select(const QStringList &folders, const QStringList &songs,
                                      SDCard::Kind kind = SDCard::Kind::m8)
    {
        request.card.kind = kind;
        request.selectedFolders = folders;
        request.selectedSongs = songs;
        return BackupOperation::computeSelection(request);
    }

    TestTree tree;
    BackupOperation::Request request;
};

TEST_F(BackupSelectionTest, SongsBringTheSamplesTheyReferenceInTheCardsSpelling)
{
    const QString cafe = "Samples/" + kNfdCafe;
    struct Case {
        const char *name;
        QStringList folders;
        QStringList songs;
        SDCard::Kind kind;
        // Compared with order, by character code: capitals come before small letters, so
        // Samples/Drums precedes Samples/hat, and Songs/.hidden precedes Songs/LOUD. Chosen
        // folders themselves do not appear here.
        QStringList files;
        QStringList skipped;
        QStringList unsafe;
    };
    // In the first row songs/A.m8s comes back as Songs/a.m8s, the card's own spelling. In the
    // fourth, garbage.m8s passes because no song is opened once Samples is chosen; for the same
    // reason missing.wav is not reported, and the song named twice is listed once.
    const Case cases[] = {
        {"chosen songs",
         {},
         {"Songs/sub/b.m8s", "songs/A.m8s"},
         SDCard::Kind::m8,
         {cafe, "Samples/Drums/Kick.wav", "Samples/snare.wav", "Songs/a.m8s", "Songs/sub/b.m8s"},
         {"Samples/missing.wav"},
         {"../outside.wav"}},
        {"the Songs folder adds every song below it, hidden and upper-case ones too",
         {"Songs", "Instruments"},
         {"Songs/a.m8s"},
         SDCard::Kind::m8,
         {cafe, "Samples/Drums/Kick.wav", "Samples/hat.wav", "Samples/snare.wav",
          "Songs/.hidden.m8s", "Songs/LOUD.M8S", "Songs/a.m8s", "Songs/sub/b.m8s"},
         {"Samples/gone.wav", "Samples/missing.wav"},
         {"../outside.wav"}},
        {"another card never walks its Songs folder",
         {"Songs"},
         {"Songs/sub/b.m8s"},
         SDCard::Kind::other,
         {"Samples/snare.wav", "Songs/sub/b.m8s"},
         {"Samples/missing.wav"},
         {}},
        {"with Samples chosen no song is read",
         {"Songs", "Samples"},
         {"Songs/sub/b.m8s", "garbage.m8s", "Songs/sub/b.m8s"},
         SDCard::Kind::m8,
         {"Songs/sub/b.m8s", "garbage.m8s"},
         {},
         {}},
        {"Samples alone with no songs", {"Samples"}, {}, SDCard::Kind::m8, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BackupOperation::Selection selection = select(c.folders, c.songs, c.kind);
        EXPECT_EQ(selection.files, c.files);
        EXPECT_EQ(selection.skippedSamples, c.skipped);
        EXPECT_EQ(selection.unsafeSamples, c.unsafe);
    }
}

// Compares whole messages, so a reworded error text has to be changed here too.
TEST_F(BackupSelectionTest, FailuresCarryTheirExactTexts)
{
    tree.writeFile("staging/real/Songs/a.m8s");
    tree.symlink(tree.path("staging/real"), "staging/Linked");
    // Each action is a lambda so that nothing throws while the table is built; the call happens
    // inside the try block below.
    const struct {
        const char *name;
        std::function<void()> action;
        QString text;
    } cases[] = {
        {"a song gone from the card", [&] { select({}, {"Songs/gone.m8s"}); },
         "Selected song is no longer readable: Songs/gone.m8s"},
        {"a song that is no M8 song", [&] { select({}, {"garbage.m8s"}); },
         "Cannot resolve sample references in garbage.m8s. Use a full backup or include the "
         "Samples folder."},
        {"a chosen song path leaving the card", [&] { select({}, {"../outside.wav"}); },
         "Invalid relative file path in selection."},
        {"no Songs folder to walk",
         [&] {
             // Deletes the songs for the rest of this test, so rows placed after this one cannot
             // rely on them.
             std::filesystem::remove_all(tree.path("card/Songs").toStdString());
             select({"Songs"}, {});
         },
         "Could not read selected Songs folder."},
        {"a list with an invalid path",
         [&] {
             BackupOperation::writeFileList({"Songs/a.m8s", "/etc/passwd"});
         },
         "Invalid relative file path in selection."},
        {"clearing through a linked folder",
         [&] { BackupOperation::clearSelectedPath("Linked/Songs/a.m8s", tree.path("staging")); },
         "A selected path traverses a symbolic link: Linked/Songs/a.m8s"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.action();
            // Records the failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const BackupOperationError &error) {
            EXPECT_EQ(error.text(), c.text);
        }
    }
    // The refused clear must not have touched the file behind the link.
    EXPECT_TRUE(tree.exists("staging/real/Songs/a.m8s"));
}

TEST(BackupSelectionPathTest, RelativePathRule)
{
    // Whole components are judged: a..b is an ordinary name, while a component of just one or two
    // dots is refused. Doubled and trailing slashes pass; an empty path, a leading slash or an
    // embedded NUL does not. The NUL matters because it ends an entry in the file list.
    const std::pair<QString, bool> cases[] = {
        {"Songs/a.m8s", true},   {"Songs//a.m8s", true}, {"Songs/", true},
        {"Samples/a..b", true},  {".hidden", true},      {"", false},
        {"/Songs/a.m8s", false}, {"Songs/../x", false},  {"./Songs", false},
        {"..", false},           {"Songs/.", false},     {QString("Songs/a") + QChar(0), false},
    };
    for (const auto &[path, valid] : cases) {
        SCOPED_TRACE(path.toStdString());
        if (valid)
            EXPECT_NO_THROW(BackupOperation::validateRelativePath(path));
        else
            EXPECT_THROW(BackupOperation::validateRelativePath(path), BackupOperationError);
    }
}

class FileListTest : public ::testing::Test
{
protected:
    // Includes hidden files, so a leftover temporary file with a leading dot would be noticed as
    // well.
    QStringList listFiles() const
    {
        return QDir(tree.path("runtime/quillo")).entryList(QDir::Files | QDir::Hidden);
    }

    // Must be declared before runtime, whose initializer creates a folder in this tree; members
    // are initialized in declaration order and destroyed in reverse.
    TestTree tree;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", QFile::encodeName(tree.mkdir("runtime"))};
};

TEST_F(FileListTest, WritesNulTerminatedPathsThatRsyncReads)
{
    // Deliberately unsorted, with a space and a decomposed accent, so the read-back below also
    // proves that order and bytes are kept.
    const QStringList paths = {"Songs/a b.m8s", "Samples/" + kNfdCafe, "Samples/Drums/Kick.wav"};
    const QString list = BackupOperation::writeFileList(paths);

    const QFileInfo info(list);
    EXPECT_EQ(info.path(), FileOps::privateTemporaryFolder());
    EXPECT_TRUE(QRegularExpression("^m8-files-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")
                    .match(info.fileName())
                    .hasMatch())
        << info.fileName().toStdString();
    EXPECT_EQ(listFiles(), QStringList{info.fileName()}); // nothing left aside
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The last entry is terminated too. Three paths give three NULs, and without chopping the
    // final one, split would return a fourth, empty entry.
    ASSERT_TRUE(bytes.endsWith('\0'));
    QStringList readBack;
    for (const QByteArray &entry : bytes.chopped(1).split('\0'))
        readBack.append(QString::fromUtf8(entry));
    EXPECT_EQ(readBack, paths);

    // rsync copies exactly the listed files.
    for (const QString &path : paths + QStringList{"Samples/other.wav", "Songs/b.m8s"})
        tree.writeFile("card/" + path, path.toUtf8());
    const QStringList arguments = RsyncArguments::rsyncRestoreFileListArguments(
        tree.path("card"), tree.path("copy"), list, RsyncVersion::v32v33());
    // Without this option rsync would split the list at line ends and take the NUL-separated paths
    // for one entry.
    ASSERT_TRUE(arguments.contains("--from0"));
    QString output;
    EXPECT_EQ(ProcessRunner::shared()
                  .run(QString::fromLatin1(kSystemRsyncPath), arguments, {},
                       [&](const QString &line) { output += line + '\n'; })
                  .status,
              0)
        << output.toStdString();
    QStringList copied;
    QDirIterator it(tree.path("copy"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        copied.append(QDir(tree.path("copy")).relativeFilePath(it.next()));
    // Directory iteration has no guaranteed order, so both sides are sorted before comparing. The
    // two extra card files must be absent.
    copied.sort();
    QStringList expected = paths;
    expected.sort();
    EXPECT_EQ(copied, expected);
    // Each card file holds its own path as content, so a mixed-up copy would show here.
    EXPECT_EQ(tree.read("copy/Samples/" + kNfdCafe), ("Samples/" + kNfdCafe).toUtf8());
}

TEST_F(FileListTest, EmptyListGivesAnEmptyFileAndAnInvalidOneNoFile)
{
    const QString list = BackupOperation::writeFileList({});
    EXPECT_EQ(QFileInfo(list).size(), 0);
    EXPECT_TRUE(QFileInfo(list).isFile());
    // The first entry is valid and the second is not; the listing below must still show just the
    // file from the empty list, so nothing half-written remains.
    EXPECT_THROW(BackupOperation::writeFileList({"Songs/a.m8s", "Songs/../../x"}),
                 BackupOperationError);
    EXPECT_EQ(listFiles(), QStringList{QFileInfo(list).fileName()});
}

TEST(ClearSelectedPathTest, RemovesFilesFoldersAndLinksButNeverThroughLinks)
{
    TestTree tree;
    tree.writeFile("outside/keep.wav", "keep");
    tree.writeFile("staging/Songs/a.m8s");
    tree.writeFile("staging/Samples/Drums/Kick.wav");
    tree.symlink(tree.path("outside"), "staging/Samples/link");
    tree.symlink(tree.path("outside"), "staging/Linked");
    const QString staging = tree.path("staging");

    // Order matters: Songs/a.m8s is gone by the time the last path looks below it. Missing paths
    // count as cleared, and a link in the last position is removed itself, leaving its target
    // alone.
    for (const char *path :
         {"Songs/a.m8s", "Samples/Drums/", "Samples/link", "Missing/x.wav", "Songs/a.m8s/deeper"}) {
        SCOPED_TRACE(path);
        BackupOperation::clearSelectedPath(path, staging);
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to
        // detect a link left behind.
        const QFileInfo info(staging + '/' + path);
        EXPECT_FALSE(info.exists() || info.isSymLink());
    }
    // Here the link is a parent folder, so going on would delete keep.wav outside staging. The
    // next call is refused for its dot-dot component.
    EXPECT_THROW(BackupOperation::clearSelectedPath("Linked/keep.wav", staging),
                 BackupOperationError);
    EXPECT_THROW(BackupOperation::clearSelectedPath("Songs/../Linked", staging),
                 BackupOperationError);
    EXPECT_EQ(tree.read("outside/keep.wav"), "keep");
    // Clearing entries inside Samples must not remove the folder itself.
    EXPECT_TRUE(tree.exists("staging/Samples"));
    EXPECT_TRUE(QFileInfo(tree.path("staging/Linked")).isSymLink());
}

} // namespace
} // namespace quillo
