/*
 * Tests exports that write to a temporary file next to the destination and publish it with one
 * rename, along with the copying of items and the check for destinations inside the backups. The
 * writer callback receives the temporary path; the tests use it to produce output, and also to
 * throw, cancel or alter the source at a chosen moment. Afterwards they look at the destination's
 * content and at the folder's entries, so both a damaged destination and a leftover temporary file
 * are noticed. An export without a source passes nullopt.
 */
#include "core/AtomicFileExport.h"

#include "core/Cancellation.h"
#include "core/FileOps.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace quillo {
namespace {

using AtomicFileExport::Error;
using test::TestTree;

using test::entriesOf;

// Opening for writing empties the file, so a second call replaces what the first one wrote. The
// ASSERT leaves only this helper, not the test that called it.
void writeTo(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(AtomicFileExportTest, TemporaryFileSitsBesideTheDestinationUnderAHiddenName)
{
    const char *uuid = "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}";
    struct Case {
        const char *destination;
        QString pattern;
    };
    // The last suffix goes behind ".tmp", so the temporary file keeps the extension of the
    // destination: a.tar.gz becomes a name that starts with ".a.tar-export-" and ends in
    // ".tmp.gz". The leading dot of ".hidden" does not start a suffix, so the whole name is kept
    // and the result begins with two dots.
    const Case cases[] = {
        {"/x/Song.wav", QStringLiteral("^/x/\\.Song-export-%1\\.tmp\\.wav$").arg(uuid)},
        {"/x/README", QStringLiteral("^/x/\\.README-export-%1\\.tmp$").arg(uuid)},
        {"/x/a.tar.gz", QStringLiteral("^/x/\\.a\\.tar-export-%1\\.tmp\\.gz$").arg(uuid)},
        {"/x/.hidden", QStringLiteral("^/x/\\.\\.hidden-export-%1\\.tmp$").arg(uuid)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.destination);
        const QString path = AtomicFileExport::temporaryPath(QString::fromUtf8(c.destination));
        EXPECT_TRUE(QRegularExpression(c.pattern).match(path).hasMatch()) << path.toStdString();
    }
    // Two exports to the same destination get different temporary names and cannot write into each
    // other's file.
    EXPECT_NE(AtomicFileExport::temporaryPath(QStringLiteral("/x/a")),
              AtomicFileExport::temporaryPath(QStringLiteral("/x/a")));
}

TEST(AtomicFileExportTest, DestinationKeepsItsOldContentUntilTheOneRename)
{
    TestTree tree;
    const QString destination = tree.writeFile(QStringLiteral("out/Song.wav"), "old");
    QString temporary;
    // The writer writes twice, and the old content is checked in between, to show that unfinished
    // output is never visible at the destination.
    AtomicFileExport::exportFile(std::nullopt, destination, [&](const QString &path) {
        temporary = path;
        writeTo(path, "partial");
        EXPECT_EQ(tree.read(QStringLiteral("out/Song.wav")), "old");
        writeTo(path, "new content");
    });
    // Being in the same folder keeps both names on one file system, which a rename needs in order
    // to replace the destination in a single step.
    EXPECT_EQ(QFileInfo(temporary).path(), tree.path(QStringLiteral("out")));
    EXPECT_EQ(tree.read(QStringLiteral("out/Song.wav")), "new content");
    EXPECT_EQ(entriesOf(tree.path(QStringLiteral("out"))), QStringList{"Song.wav"});
}

TEST(AtomicFileExportTest, RefusesToOverwriteItsSourceBeforeWriting)
{
    TestTree tree;
    const QString source = tree.writeFile(QStringLiteral("Samples/kick.wav"), "kick");
    tree.symlink(source, QStringLiteral("Samples/link.wav"));
    // A hard link has its own path and no link to follow, yet it is the same file. Comparing
    // paths, even resolved ones, would miss it, so the check has to go by the identity of the
    // file.
    ASSERT_EQ(::link(QFile::encodeName(source).constData(),
                     QFile::encodeName(tree.path(QStringLiteral("Samples/hard.wav"))).constData()),
              0);
    const QStringList before = entriesOf(tree.path(QStringLiteral("Samples")));

    // The last spelling leads to the same file through ".." and ".", so the text of the path
    // differs while the file does not.
    for (const char *destination : {"Samples/kick.wav", "Samples/link.wav", "Samples/hard.wav",
                                    "Samples/../Samples/./kick.wav"}) {
        SCOPED_TRACE(destination);
        bool called = false;
        try {
            AtomicFileExport::exportFile(source, tree.path(QString::fromUtf8(destination)),
                                         [&](const QString &) { called = true; });
            ADD_FAILURE() << "no error";
        } catch (const Error &error) {
            EXPECT_EQ(error.kind(), Error::Kind::sourceAndDestinationAreSame);
            EXPECT_EQ(error.text(), QStringLiteral("Refusing to overwrite the export source."));
        }
        // The refusal has to come before the writer is called. Once the rename had happened, the
        // source would already be replaced.
        EXPECT_FALSE(called);
        EXPECT_EQ(entriesOf(tree.path(QStringLiteral("Samples"))), before);
        EXPECT_EQ(tree.read(QStringLiteral("Samples/kick.wav")), "kick");
    }
}

// Each failure after the writer ran leaves the destination as it was and no temporary file.
TEST(AtomicFileExportTest, FailuresAfterTheWriterRemoveTheTemporaryFile)
{
    struct Case {
        const char *name;
        // Runs as the writer; may write the temporary file, touch the source or stop.
        std::function<void(TestTree &, const QString &, std::stop_source &)> writer;
        // Judges the exception that was caught. It is a function because the rows expect different
        // types, some compared by kind and text, others by message or error code.
        std::function<bool(const std::exception &)> expected;
    };
    // Builds such a judge for the export's own errors. The returned lambda copies its arguments
    // because it outlives this call; the text is a literal, so the copied pointer stays valid.
    auto isError = [](Error::Kind kind, const char *text) {
        return [=](const std::exception &e) {
            const auto *error = dynamic_cast<const Error *>(&e);
            return error && error->kind() == kind && error->text() == QString::fromUtf8(text);
        };
    };
    const Case cases[] = {
        {"writer throws",
         [](TestTree &, const QString &temporary, std::stop_source &) {
             writeTo(temporary, "half");
             throw std::runtime_error("disk full");
         },
         [](const std::exception &e) { return std::string(e.what()) == "disk full"; }},
        {"no output", [](TestTree &, const QString &, std::stop_source &) {},
         isError(Error::Kind::outputMissing, "The export did not produce an output file.")},
        {"cancelled during the writer",
         [](TestTree &, const QString &temporary, std::stop_source &stop) {
             writeTo(temporary, "new");
             // The output is complete when the stop is requested, so the token has to be checked
             // once more between the writer and the rename.
             stop.request_stop();
         },
         [](const std::exception &e) { return dynamic_cast<const Cancelled *>(&e) != nullptr; }},
        {"source touched",
         [](TestTree &tree, const QString &temporary, std::stop_source &) {
             writeTo(temporary, "new");
             // The content stays the same and only the modification time moves, which is enough to
             // count as a change of the source.
             tree.setModified(QStringLiteral("source.wav"),
                              QDateTime::fromSecsSinceEpoch(1000000000));
         },
         isError(Error::Kind::sourceChangedDuringExport,
                 "The export source changed while it was being read.")},
        {"source deleted",
         [](TestTree &tree, const QString &temporary, std::stop_source &) {
             writeTo(temporary, "new");
             // A source that is gone is reported as the system error of looking at it again, not
             // as a source that changed.
             QFile::remove(tree.path(QStringLiteral("source.wav")));
         },
         [](const std::exception &e) {
             const auto *error = dynamic_cast<const std::system_error *>(&e);
             return error && error->code() == std::errc::no_such_file_or_directory;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestTree tree;
        const QString source = tree.writeFile(QStringLiteral("source.wav"), "source");
        const QString destination = tree.writeFile(QStringLiteral("out/Song.wav"), "old");
        // A stop request cannot be taken back, so each case needs a fresh source.
        std::stop_source stop;
        bool threw = false;
        try {
            AtomicFileExport::exportFile(
                source, destination,
                [&](const QString &temporary) { c.writer(tree, temporary, stop); },
                stop.get_token());
        } catch (const std::exception &error) {
            threw = true;
            EXPECT_TRUE(c.expected(error)) << error.what();
        }
        // Without this flag, an export that wrongly succeeds would skip the catch block and its
        // checks.
        EXPECT_TRUE(threw);
        EXPECT_EQ(tree.read(QStringLiteral("out/Song.wav")), "old");
        EXPECT_EQ(entriesOf(tree.path(QStringLiteral("out"))), QStringList{"Song.wav"});
    }
}

TEST(AtomicFileExportTest, CancelledOrUnreadableBeforeStartTouchesNothing)
{
    TestTree tree;
    const QString destination = tree.path(QStringLiteral("Song.wav"));
    bool called = false;
    std::stop_source stop;
    stop.request_stop();
    // The stop was requested beforehand, so the export must end before it calls the writer.
    EXPECT_THROW(
        AtomicFileExport::exportFile(
            std::nullopt, destination, [&](const QString &) { called = true; }, stop.get_token()),
        Cancelled);
    // This call has no stop token; it fails because the state of the source cannot be read, again
    // before the writer runs.
    EXPECT_THROW(AtomicFileExport::exportFile(tree.path(QStringLiteral("missing.wav")), destination,
                                              [&](const QString &) { called = true; }),
                 std::system_error);
    EXPECT_FALSE(called);
    EXPECT_TRUE(entriesOf(tree.root()).isEmpty());
}

TEST(AtomicFileExportTest, AFolderSourceNoticesOnlyChangesToItsOwnEntries)
{
    struct Case {
        const char *name;
        std::function<void(TestTree &)> change;
        bool noticed;
    };
    // The rows follow what a file system records on the folder itself: adding, removing or
    // renaming an entry touches the folder, while new content in a file or a new item deeper down
    // does not.
    const Case cases[] = {
        {"file content", [](TestTree &t) { t.writeFile(QStringLiteral("v/a.txt"), "changed"); },
         false},
        {"inside a subfolder", [](TestTree &t) { t.writeFile(QStringLiteral("v/sub/new"), "x"); },
         false},
        {"entry added", [](TestTree &t) { t.writeFile(QStringLiteral("v/new"), "x"); }, true},
        {"entry removed", [](TestTree &t) { QFile::remove(t.path(QStringLiteral("v/a.txt"))); },
         true},
        {"entry renamed",
         [](TestTree &t) {
             QFile::rename(t.path(QStringLiteral("v/a.txt")), t.path(QStringLiteral("v/b.txt")));
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestTree tree;
        tree.writeFile(QStringLiteral("v/a.txt"), "a");
        // The subfolder exists before the export starts. If the writer had to create it, that
        // would add an entry to v, and the case would be noticed after all.
        tree.mkdir(QStringLiteral("v/sub"));
        // The destination lies outside v, because the temporary file next to it would otherwise be
        // a new entry in the source folder.
        const QString destination = tree.path(QStringLiteral("v.zip"));
        auto run = [&] {
            AtomicFileExport::exportFile(tree.path(QStringLiteral("v")), destination,
                                         [&](const QString &temporary) {
                                             writeTo(temporary, "zip");
                                             c.change(tree);
                                         });
        };
        if (c.noticed) {
            EXPECT_THROW(run(), Error);
            EXPECT_FALSE(QFileInfo::exists(destination));
        } else {
            EXPECT_NO_THROW(run());
            EXPECT_EQ(tree.read(QStringLiteral("v.zip")), "zip");
        }
        // Temporary names contain "-export-", so this filter finds any that were left behind,
        // whether the export failed or not.
        EXPECT_EQ(entriesOf(tree.root()).filter(QStringLiteral("export")), QStringList());
    }
}

TEST(AtomicFileExportTest, FailedRenameThrowsItsErrnoAndRemovesTheTemporaryFile)
{
    TestTree tree;
    // Writing "inside" makes Song.wav a folder. A file cannot be renamed over a folder, so the
    // last step of the export fails after the output has been written.
    const QString destination = tree.writeFile(QStringLiteral("out/Song.wav/inside"), "x");
    try {
        AtomicFileExport::exportFile(std::nullopt, tree.path(QStringLiteral("out/Song.wav")),
                                     [](const QString &temporary) { writeTo(temporary, "new"); });
        ADD_FAILURE() << "no error";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code(), std::errc::is_a_directory);
    }
    EXPECT_EQ(entriesOf(tree.path(QStringLiteral("out"))), QStringList{"Song.wav"});
    EXPECT_EQ(tree.read(QStringLiteral("out/Song.wav/inside")), "x");
}

TEST(AtomicFileExportTest, CopyItemCopiesFilesAndFoldersButNeverOverAnExistingItem)
{
    TestTree tree;
    tree.writeFile(QStringLiteral("v/Songs/a.m8s"), "song");
    tree.mkdir(QStringLiteral("v/Empty"));
    // The target is relative. The copy must keep it as it is, so that the copied link points into
    // the copy and not back to v.
    tree.symlink(QStringLiteral("Songs/a.m8s"), QStringLiteral("v/link"));

    // The destination comes first and the source second, here and in each call below.
    AtomicFileExport::copyItem(tree.path(QStringLiteral("copy")), tree.path(QStringLiteral("v")));
    EXPECT_EQ(tree.read(QStringLiteral("copy/Songs/a.m8s")), "song");
    EXPECT_TRUE(QFileInfo(tree.path(QStringLiteral("copy/Empty"))).isDir());
    EXPECT_EQ(QFileInfo(tree.path(QStringLiteral("copy/link"))).symLinkTarget(),
              tree.path(QStringLiteral("copy/Songs/a.m8s")));

    // A folder is never merged into an existing one, a file never replaces one.
    EXPECT_THROW(AtomicFileExport::copyItem(tree.path(QStringLiteral("copy")),
                                            tree.path(QStringLiteral("v"))),
                 std::filesystem::filesystem_error);
    // Both paths exist, and the source is a link. The copy is refused because of the item already
    // at the destination.
    EXPECT_THROW(AtomicFileExport::copyItem(tree.path(QStringLiteral("copy/Songs/a.m8s")),
                                            tree.path(QStringLiteral("v/link"))),
                 std::filesystem::filesystem_error);
    // A missing source is an error too, not an empty copy.
    EXPECT_THROW(AtomicFileExport::copyItem(tree.path(QStringLiteral("other")),
                                            tree.path(QStringLiteral("missing"))),
                 std::filesystem::filesystem_error);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(AtomicFileExport::copyItem(tree.path(QStringLiteral("other")),
                                            tree.path(QStringLiteral("v")), stop.get_token()),
                 Cancelled);
    // Neither the missing source nor the cancelled copy may leave a partial item.
    EXPECT_FALSE(QFileInfo::exists(tree.path(QStringLiteral("other"))));

    // As the writer of an export that copies a file.
    const QString source = tree.path(QStringLiteral("v/Songs/a.m8s"));
    const QString destination = tree.writeFile(QStringLiteral("out/a.m8s"), "old");
    // This works although copyItem refuses existing items: the temporary path does not exist yet
    // when the writer starts, and replacing the old file is left to the rename.
    AtomicFileExport::exportFile(source, destination, [&](const QString &temporary) {
        AtomicFileExport::copyItem(temporary, source);
    });
    EXPECT_EQ(tree.read(QStringLiteral("out/a.m8s")), "song");
    EXPECT_EQ(entriesOf(tree.path(QStringLiteral("out"))), QStringList{"a.m8s"});
}

// Each kind of output is synced its own way before the rename (a link cannot be opened at all).
TEST(AtomicFileExportTest, PublishesAFileAFolderOrALinkAsOutput)
{
    TestTree tree;
    tree.writeFile(QStringLiteral("v/Songs/a.m8s"), "song");
    // The target is absolute, so the copy in another folder still leads to the same song.
    tree.symlink(tree.path(QStringLiteral("v/Songs/a.m8s")), QStringLiteral("link"));
    for (const char *item : {"v/Songs/a.m8s", "v", "link"}) {
        SCOPED_TRACE(item);
        const QString source = tree.path(QString::fromLatin1(item));
        const QString destination =
            tree.path(QStringLiteral("out/") + QFileInfo(source).fileName());
        // Made again in each round, since the end of the loop removes the folder with its content.
        tree.mkdir(QStringLiteral("out"));
        AtomicFileExport::exportFile(std::nullopt, destination, [&](const QString &temporary) {
            AtomicFileExport::copyItem(temporary, source);
        });
        // The output must be the same kind of item as its source: a link stays a link and does not
        // become a copy of its target.
        EXPECT_EQ(QFileInfo(destination).isSymLink(), QFileInfo(source).isSymLink());
        EXPECT_EQ(QFileInfo(destination).isDir(), QFileInfo(source).isDir());
        EXPECT_EQ(entriesOf(tree.path(QStringLiteral("out"))),
                  QStringList{QFileInfo(source).fileName()});
        // For the folder the song is read from inside it; for the link, reading follows it to the
        // song. All three give the same text.
        EXPECT_EQ(
            tree.read(QStringLiteral("out/") + QFileInfo(source).fileName() +
                      (QFileInfo(source).isDir() ? QStringLiteral("/Songs/a.m8s") : QString())),
            "song");
        FileOps::removeItemIgnoringErrors(tree.path(QStringLiteral("out")));
    }
}

TEST(AtomicFileExportTest, RecognisesDestinationsInsideTheBackups)
{
    TestTree tree;
    const QString base = tree.mkdir(QStringLiteral("Backups"));
    tree.mkdir(QStringLiteral("Backups/M8_1234/backup-2024-01-01-120000"));
    // This name begins with the whole name of the base, so a plain comparison of leading text
    // would wrongly count it as inside.
    tree.mkdir(QStringLiteral("Backups2"));
    tree.symlink(base, QStringLiteral("Shortcut"));
    const QString message = QStringLiteral("CHOOSE A FOLDER OUTSIDE YOUR BACKUPS");
    struct Case {
        const char *destination;
        bool inside;
    };
    // The base itself counts as inside, with or without a trailing slash. A path through the link
    // is resolved first, and folders that do not exist yet still count, since an export could end
    // up there.
    const Case cases[] = {
        {"Backups", true},
        {"Backups/", true},
        {"Backups/M8_1234/backup-2024-01-01-120000/kick.wav", true},
        {"Shortcut/M8_1234/kick.wav", true},
        {"Backups/not/made/yet/kick.wav", true},
        {"Backups2/kick.wav", false},
        {"kick.wav", false},
        {"Elsewhere/kick.wav", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.destination);
        EXPECT_EQ(
            destinationInsideBackupsMessage(tree.path(QString::fromUtf8(c.destination)), base),
            c.inside ? std::optional(message) : std::nullopt);
    }
    // The base given through its link is the same base.
    EXPECT_EQ(destinationInsideBackupsMessage(tree.path(QStringLiteral("Backups/x")),
                                              tree.path(QStringLiteral("Shortcut"))),
              message);
    // With no base set there are no backups to be inside of, so any destination is accepted.
    EXPECT_EQ(destinationInsideBackupsMessage(tree.path(QStringLiteral("x")), QString()),
              std::nullopt);
}

} // namespace
} // namespace quillo
