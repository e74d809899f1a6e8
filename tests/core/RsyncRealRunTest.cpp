/*
 * Runs the installed rsync with the argument lists the program builds and feeds its output to the
 * parser, so that arguments, rsync and parser are checked together. A test fills temporary trees,
 * passes one argument list to runRsync, then compares the parsed records or the files on disk with
 * fixed expectations. Helpers sort both kinds of result, which makes them independent of directory
 * order. File times matter in several tests, so they are set explicitly after the content is
 * written.
 */
#include "core/ProcessRunner.h"
#include "core/RsyncArguments.h"
#include "core/RsyncDiffParser.h"
#include "core/RsyncLocations.h"
#include "support/TestTree.h"

#include <QDirIterator>

#include <gtest/gtest.h>
#include <sys/stat.h>

// Every command line whose output a parser reads, run by the real rsync on real
// temporary trees.
namespace quillo {

using namespace RsyncArguments;
using test::TestTree;

namespace {

// The status stays -1 until the runner has returned one, so an unfilled result cannot pass for
// success.
struct RsyncRun {
    int status = -1;
    QStringList lines;
};

// Runs the system rsync to its end and collects its output line by line. A nonzero status is
// returned, not asserted, so callers check it themselves.
RsyncRun runRsync(const QStringList &arguments)
{
    RsyncRun run;
    run.status = ProcessRunner::shared()
                     .run(QString::fromLatin1(kSystemRsyncPath), arguments, {},
                          [&run](const QString &line) { run.lines.append(line); })
                     .status;
    return run;
}

// Regular files below `root`, relative, sorted.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    // Hidden is needed to see dot files such as .DS_Store; without it, excluded files that were
    // copied by mistake would go unnoticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    // Sorts by character code, so capitals come before small letters: "Samples/Icon" precedes
    // "Samples/kick.wav". Expected lists must be written in this order.
    files.sort();
    return files;
}

// Records as sorted "kind path" texts, so expectations do not depend on rsync's order.
QStringList described(const QList<FileDiff> &diffs)
{
    QStringList texts;
    for (const FileDiff &diff : diffs)
        texts.append(FileDiff::rawValue(diff.kind) + u' ' + diff.path);
    texts.sort();
    return texts;
}

// Ends each path with a NUL byte, the last one too. {"Songs", "Samples"} gives 14 bytes: 5 + 1 + 7
// + 1. Paths with spaces or line breaks need no quoting this way.
QByteArray nulList(const QStringList &paths)
{
    QByteArray list;
    for (const QString &path : paths)
        list += path.toUtf8() + '\0';
    return list;
}

// A fixed time well before the test runs. A file set to it is older than one just written, and two
// files set to it have equal times.
const QDateTime kOld(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC);

// A card with one file of every excluded kind and names close to them that are kept.
struct CardWithClutter {
    TestTree tree;
    // Listed in the order filesBelow returns, because tests compare the two directly. Several
    // names are near misses: .Trash is not .Trashes or .Trash-1000, Icon lacks the trailing
    // carriage return, and a._b has "._" in the middle instead of at the start.
    QStringList kept = {
        QStringLiteral(".Trash"),
        QStringLiteral("Instruments/i.m8i"),
        QStringLiteral("Samples/Icon"),
        QString::fromUtf8("Samples/caf\u00e9 \u00e9.wav"),
        QStringLiteral("Samples/kick.wav"),
        QStringLiteral("Songs/a._b"),
        QStringLiteral("Songs/my song.m8s"),
        QStringLiteral("System/STARTUP.m8s"),
    };
    // Covers names at the root and in subfolders, and files deep inside an excluded folder, such
    // as .Trashes/501/x.wav, which must vanish along with it.
    QStringList excluded = {
        QStringLiteral(".DS_Store"),
        QStringLiteral("._root"),
        QStringLiteral(".Spotlight-V100/Store-V2/db"),
        QStringLiteral(".Trashes/501/x.wav"),
        QStringLiteral(".fseventsd/0000000000abcdef"),
        QStringLiteral(".m8backup-note"),
        QStringLiteral(".m8backup-sizes.json"),
        QStringLiteral(".quillo-fw-1234.bin"),
        QStringLiteral("Icon") + QChar(13),
        QStringLiteral(".Trash-1000/files/old.wav"),
        QStringLiteral("Samples/.DS_Store"),
        QStringLiteral("Samples/.Trash-0/info/x.trashinfo"),
        QStringLiteral("Songs/._my song.m8s"),
    };

    CardWithClutter()
    {
        // Each file contains its own path, so no file is empty and no two have the same content.
        for (const QString &path : kept + excluded)
            tree.writeFile(path, path.toUtf8());
    }
};

} // namespace

TEST(RsyncRealRunTest, CopyingLinesLeaveExcludedNamesBehind)
{
    CardWithClutter card;
    const QString source = card.tree.root();
    QStringList mirrored;
    for (const QString &path : filesBelow(source)) {
        if (!isExcludedFromRsync(path))
            mirrored.append(path);
    }
    // First ties isExcludedFromRsync to the list of kept names. The rsync runs below are held to
    // the same list, so the predicate and the exclusion arguments cannot drift apart unnoticed. If
    // this fails, the later comparisons mean nothing, hence the assert.
    ASSERT_EQ(mirrored, card.kept);
    QStringList songsAndSamples;
    for (const QString &path : card.kept) {
        if (path.startsWith(QLatin1String("Songs/")) || path.startsWith(QLatin1String("Samples/")))
            songsAndSamples.append(path);
    }

    TestTree out;
    // Each case copies into a folder of its own below `out`, created while the table is built, so
    // files left by one case cannot satisfy another. The "copy" case passes the Songs folder
    // itself, and the expected paths therefore keep the Songs/ prefix.
    const struct {
        const char *name;
        QStringList arguments;
        QString destination;
        QStringList expected;
    } cases[] = {
        {"backup", rsyncBackupArguments(source, out.mkdir("backup"), std::nullopt, true),
         out.path("backup"), card.kept},
        {"backup, link", rsyncBackupArguments(source, out.mkdir("linked"), source, true),
         out.path("linked"), card.kept},
        {"base snapshot", rsyncBaseSnapshotArguments(source, out.mkdir("base"), false),
         out.path("base"), card.kept},
        {"folder backup",
         rsyncFolderBackupArguments(source, out.mkdir("folders"), {"Songs", "Samples"}, false),
         out.path("folders"), songsAndSamples},
        {"copy folder", rsyncCopyFolderArguments(source, out.mkdir("copy")), out.path("copy"),
         card.kept},
        {"copy", rsyncCopyArguments(source + "/Songs", out.mkdir("songs")), out.path("songs"),
         QStringList{"Songs/a._b", "Songs/my song.m8s"}},
        {"restore", rsyncRestoreArguments(source, out.mkdir("restore"), RsyncVersion::v32v33()),
         out.path("restore"), card.kept},
        {"restore, system rsync",
         rsyncRestoreArguments(source, out.mkdir("restore2"), RsyncVersion::systemOrOpenrsync()),
         out.path("restore2"), card.kept},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RsyncRun run = runRsync(c.arguments);
        EXPECT_EQ(run.status, 0) << run.lines.join(u'\n').toStdString();
        EXPECT_EQ(filesBelow(c.destination), c.expected);
        // The count can be read only if the arguments ask rsync for statistics; the other cases
        // are judged by their files alone.
        if (c.arguments.contains(QStringLiteral("--stats"))) {
            EXPECT_EQ(RsyncDiffParser::regularFilesTransferred(run.lines), c.expected.size());
        }
    }
}

TEST(RsyncRealRunTest, DryRunsCountAndListOnlyWhatIsCopied)
{
    CardWithClutter card;
    // Together with the 8 kept files this makes 1008, enough for rsync to print a thousands
    // separator.
    for (int i = 0; i < 1000; ++i)
        card.tree.writeFile(QStringLiteral("Samples/Many/%1.wav").arg(i));
    TestTree staging;

    const RsyncRun stats = runRsync(rsyncDryRunStatsArguments(card.tree.root(), staging.root()));
    ASSERT_EQ(stats.status, 0);
    // Pins rsync's own text with the comma. The next check shows that the parser reads "1,008" as
    // 1008 and does not stop at the comma.
    EXPECT_TRUE(stats.lines.contains(QStringLiteral("Number of regular files transferred: 1,008")))
        << stats.lines.join(u'\n').toStdString();
    EXPECT_EQ(RsyncDiffParser::regularFilesTransferred(stats.lines), 1008);
    // The dry run must leave the staging folder empty, which the comparison below also relies on:
    // everything then counts as added.
    EXPECT_TRUE(filesBelow(staging.root()).isEmpty());

    const RsyncRun compare = runRsync(rsyncCompareArguments(card.tree.root(), staging.root()));
    ASSERT_EQ(compare.status, 0);
    // With false the parser leaves out directory records, so the size is a count of files.
    const QList<FileDiff> diffs = RsyncDiffParser::parse(compare.lines, false);
    EXPECT_EQ(diffs.size(), 1008);
    for (const FileDiff &diff : diffs) {
        EXPECT_EQ(diff.kind, FileDiff::Kind::added);
        EXPECT_FALSE(isExcludedFromRsync(diff.path)) << diff.path.toStdString();
    }
}

TEST(RsyncRealRunTest, CompareListsAddedModifiedAndDeletedPaths)
{
    TestTree newer;
    TestTree older;
    // The same content and time on both sides, so this file must not show up in the result.
    for (TestTree *tree : {&newer, &older}) {
        tree->writeFile("Songs/same.m8s", "same");
        tree->setModified("Songs/same.m8s", kOld);
    }
    newer.writeFile("Songs/my song.m8s", "new");
    // The name holds u followed by a combining mark. The expectation below uses the same two
    // characters, so the path must come back without being composed into one.
    newer.writeFile(QString::fromUtf8("New Folder/u\u0308ber.m8s"), "new");
    // Both versions are six bytes long, so the size does not give the change away.
    newer.writeFile(QString::fromUtf8("Samples/caf\u00e9 \u00e9.wav"), "take 2");
    older.writeFile(QString::fromUtf8("Samples/caf\u00e9 \u00e9.wav"), "take 1");
    older.writeFile("Old/x.m8s", "gone");
    // Excluded names must give no record on either side: this one would otherwise be reported as
    // added, and .DS_Store in the older tree as deleted.
    newer.writeFile("Songs/._my song.m8s", "resource fork");
    older.writeFile(".DS_Store", "kept by exclusion, never deleted");

    // The first tree is the source and the second the target, so a file found only in the second
    // is reported as deleted.
    const RsyncRun run = runRsync(rsyncCompareArguments(newer.root(), older.root()));
    ASSERT_EQ(run.status, 0) << run.lines.join(u'\n').toStdString();
    const QStringList files = {
        QStringLiteral("added New Folder/u\u0308ber.m8s"),
        QStringLiteral("added Songs/my song.m8s"),
        QStringLiteral("deleted Old/x.m8s"),
        QStringLiteral("modified Samples/caf\u00e9 \u00e9.wav"),
    };
    EXPECT_EQ(described(RsyncDiffParser::parse(run.lines, RsyncVersion::v32v33(), false)), files);
    // Directory records end in a slash. Songs/ and Samples/ exist in both trees and are therefore
    // not listed.
    QStringList withDirectories =
        files + QStringList{QStringLiteral("added New Folder/"), QStringLiteral("deleted Old/")};
    withDirectories.sort();
    EXPECT_EQ(described(RsyncDiffParser::parse(run.lines, true)), withDirectories);
    EXPECT_TRUE(older.exists("Old/x.m8s")); // a dry run
}

// Previews a restore, checks that the card is unchanged, then restores for real and expects the
// same changes. The files cover the possible outcomes: missing on the card, older on the card,
// newer on the card, identical, excluded, and outside the requested folders.
TEST(RsyncRealRunTest, RestorePreviewMatchesTheRestore)
{
    TestTree version;
    TestTree card;
    version.writeFile("Songs/new song.m8s", "new");
    version.writeFile("Samples/kick.wav", "kick from the backup");
    card.writeFile("Samples/kick.wav", "kick on card");
    // Makes the card's copy older than the backup's, so the restore replaces it.
    card.setModified("Samples/kick.wav", kOld);
    const QString edited = QString::fromUtf8("Songs/\u00e9dit \u00e9.m8s");
    version.writeFile(edited, "backup copy");
    // Here the backup's copy is the older one. The restore must keep the card's file and name it
    // in the output.
    version.setModified(edited, kOld);
    card.writeFile(edited, "edited on the card");
    // An untouched file is neither a change nor a file kept as newer.
    for (TestTree *tree : {&version, &card}) {
        tree->writeFile("Samples/same.wav", "same");
        tree->setModified("Samples/same.wav", kOld);
    }
    version.writeFile("Songs/._new song.m8s", "resource fork");
    // Lies outside the two listed folders, so neither run may bring Instruments to the card.
    version.writeFile("Instruments/not listed.m8i", "x");
    TestTree lists;
    // The list is kept in a third tree so that it does not become part of the backup or the card.
    const QString list = lists.writeFile("files", nulList({"Songs", "Samples"}));

    const QStringList changes = {
        QStringLiteral("added Songs/new song.m8s"),
        QStringLiteral("modified Samples/kick.wav"),
    };
    // Both argument forms run on the same installed rsync. The parser gets the version that the
    // arguments were built for, since it has to match the output they ask for.
    for (const RsyncVersion &rsyncVersion : {RsyncVersion::v32v33(), RsyncVersion::v31()}) {
        SCOPED_TRACE(rsyncVersion.description().toStdString());
        const RsyncRun preview =
            runRsync(rsyncRestorePreviewArguments(version.root(), card.root(), list, rsyncVersion));
        ASSERT_EQ(preview.status, 0) << preview.lines.join(u'\n').toStdString();
        EXPECT_EQ(described(RsyncDiffParser::parse(preview.lines, rsyncVersion, false)), changes);
        // The file kept as newer is not a change record. Its path is the one line left over, and
        // accents and spaces in it must survive.
        EXPECT_EQ(RsyncDiffParser::relevantLines(preview.lines), QStringList{edited});
    }
    // Proves that the previews wrote nothing; otherwise the restore below would find less to do.
    EXPECT_EQ(card.read("Samples/kick.wav"), "kick on card");

    const RsyncRun restore = runRsync(
        rsyncRestoreFileListArguments(version.root(), card.root(), list, RsyncVersion::v32v33()));
    ASSERT_EQ(restore.status, 0) << restore.lines.join(u'\n').toStdString();
    EXPECT_EQ(described(RsyncDiffParser::parse(restore.lines, false)), changes);
    EXPECT_EQ(RsyncDiffParser::relevantLines(restore.lines), QStringList{edited});
    // The new song and the replaced sample. The file kept as newer and the identical one are not
    // transferred.
    EXPECT_EQ(RsyncDiffParser::regularFilesTransferred(restore.lines), 2);

    EXPECT_EQ(card.read("Samples/kick.wav"), "kick from the backup");
    EXPECT_EQ(card.read("Songs/new song.m8s"), "new");
    EXPECT_EQ(card.read(edited), "edited on the card");
    EXPECT_FALSE(card.exists("Songs/._new song.m8s"));
    EXPECT_FALSE(card.exists("Instruments"));

    // Afterwards the preview has nothing left to do.
    const RsyncRun again = runRsync(
        rsyncRestorePreviewArguments(version.root(), card.root(), list, RsyncVersion::v32v33()));
    // The edited song still differs from the backup, but being newer on the card it does not count
    // as a change.
    EXPECT_TRUE(RsyncDiffParser::parse(again.lines, false).isEmpty())
        << again.lines.join(u'\n').toStdString();
}

// Verifies a backup against the card, first when they agree and then with one damaged and one
// surplus file, for different scopes.
TEST(RsyncRealRunTest, VerifyReportsOnlyMismatchesInItsScope)
{
    TestTree card;
    card.writeFile("Songs/a.m8s", "song a");
    card.writeFile("Samples/kick.wav", "kick");
    card.writeFile("Samples/.DS_Store", "x");
    TestTree backup;
    const RsyncRun copy =
        runRsync(rsyncBackupArguments(card.root(), backup.root(), std::nullopt, false));
    ASSERT_EQ(copy.status, 0);

    TestTree lists;
    const QString songList = lists.writeFile("songs", nulList({"Songs/a.m8s"}));
    // Verifies one scope and returns the sorted records. rsync must exit with 0 even when it finds
    // differences, so a mismatch is told by the records and not by the status. Directory records
    // are asked for too, so an unexpected one would show up in the comparison.
    const auto verify = [&](const std::optional<QStringList> &folders,
                            const std::optional<QString> &fileList) {
        const RsyncRun run =
            runRsync(rsyncVerifyArguments(card.root(), backup.root(), folders, fileList));
        EXPECT_EQ(run.status, 0) << run.lines.join(u'\n').toStdString();
        return described(RsyncDiffParser::parse(run.lines, true));
    };
    // The card's .DS_Store was not copied, yet it is no mismatch, because verifying applies the
    // same exclusions.
    EXPECT_EQ(verify(std::nullopt, std::nullopt), QStringList());

    // Same size and time, other bytes: only a checksum finds it.
    backup.writeFile("Samples/kick.wav", "kicK");
    // Both times must be set after the damaged file is written. If they differed, the test would
    // no longer prove that the content is compared.
    card.setModified("Samples/kick.wav", kOld);
    backup.setModified("Samples/kick.wav", kOld);
    // A file that exists only in the backup is reported as deleted, since the card is the source
    // of the comparison.
    backup.writeFile("Songs/extra.m8s", "not on the card");
    // A missing folder list means the whole card, while an empty one means no folder at all and
    // gives no records. The last case names a single intact song, so the surplus file next to it
    // is not reported.
    const struct {
        const char *name;
        std::optional<QStringList> folders;
        std::optional<QString> fileList;
        QStringList expected;
    } cases[] = {
        {"whole card",
         std::nullopt,
         std::nullopt,
         {"deleted Songs/extra.m8s", "modified Samples/kick.wav"}},
        {"Samples only", QStringList{"Samples"}, std::nullopt, {"modified Samples/kick.wav"}},
        {"Songs only", QStringList{"Songs"}, std::nullopt, {"deleted Songs/extra.m8s"}},
        {"no folders", QStringList{}, std::nullopt, {}},
        {"listed song", std::nullopt, songList, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verify(c.folders, c.fileList), c.expected);
    }
}

TEST(RsyncRealRunTest, SnapshotHardLinksThePreviousVersion)
{
    TestTree previous;
    previous.writeFile("Songs/a.m8s", "a");
    TestTree staging;
    // The last argument is true here, and the check below expects hard links from it.
    ASSERT_EQ(runRsync(rsyncBaseSnapshotArguments(previous.root(), staging.root(), true)).status,
              0);
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(staging.path("Songs/a.m8s")).constData(), &st), 0);
    // One name in the previous version and one in the snapshot share the data. A plain copy would
    // have a count of 1.
    EXPECT_EQ(st.st_nlink, 2u);
}

// Copies a single file over an existing one, with a side folder given as the third argument. The
// old content must end up there under its bare file name, without the Songs/ part of its path.
TEST(RsyncRealRunTest, CopyMovesReplacedFileToSideFolder)
{
    TestTree tree;
    const QString source = tree.writeFile("from/a.m8s", "new");
    const QString destination = tree.writeFile("card/Songs/a.m8s", "old");
    const QString side = tree.mkdir("side");
    const RsyncRun run = runRsync(rsyncCopyArguments(source, destination, side));
    ASSERT_EQ(run.status, 0) << run.lines.join(u'\n').toStdString();
    EXPECT_EQ(tree.read("card/Songs/a.m8s"), "new");
    EXPECT_EQ(tree.read("side/a.m8s"), "old");
}

} // namespace quillo
