/*
 * Exports folders with ZipExporter::exportFolder and judges the result from outside: by what
 * libzip and unzip read back, by the errors thrown, and by what is left on disk. The fixture
 * builds one version folder and records the bytes it wrote, so the tests compare the archive and
 * the progress figures against that record. The failure tests place an old archive at the
 * destination or list folders beforehand, then check that a stopped or refused export changed
 * nothing. Tests that need a mount, a failing drive or much time skip themselves, or a row, where
 * those are not to be had.
 */
#include "backup/ZipExporter.h"

#include "core/AtomicFileExport.h"
#include "core/Cancellation.h"
#include "core/ProcessRunner.h"
#include "support/FailingDrive.h"
#include "support/NoAccessOverride.h"
#include "support/RequiredInCI.h"
#include "support/ScopedMount.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>
#include <zip.h>

namespace quillo {
namespace {

using test::TestTree;

constexpr const char *kUnzip = "/usr/bin/unzip";

using test::entriesOf;

// One archive member as readArchive saw it. A mode of 0 means the entry was not marked as made on
// Unix; every S_IS check on it is then false, so a missing mode fails the tests instead of passing
// as a regular file.
struct Entry {
    QByteArray content;
    quint32 mode = 0; // the Unix mode from the external attributes
    qint32 method = 0;

    bool isLink() const { return S_ISLNK(mode); }
};

// Every entry of an archive, read with libzip (CRC checked).
std::map<QByteArray, Entry> readArchive(const QString &path)
{
    // Keyed by raw name bytes, so iteration gives byte order whatever the order inside the
    // archive. Two members with one name would collapse into the later one.
    std::map<QByteArray, Entry> entries;
    int error = 0;
    // ZIP_CHECKCONS makes libzip refuse an archive whose headers disagree with each other, which a
    // plain open could let through.
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // The failure is recorded but the empty map is still returned; a caller's at() then throws,
    // and the test ends there.
    if (!archive) {
        ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << error;
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t status;
        zip_stat_index(archive, index, 0, &status);
        Entry entry;
        entry.method = status.comp_method;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, index, 0, &system, &attributes);
        // For Unix entries the upper 16 bits hold st_mode. A link with mode 0120777 is stored as
        // 0xA1FF0000, and the shift gives back 0xA1FF, whose type bits S_ISLNK recognises.
        entry.mode = system == ZIP_OPSYS_UNIX ? attributes >> 16 : 0;
        zip_file_t *file = zip_fopen_index(archive, index, 0);
        char buffer[65536];
        zip_int64_t count = 0;
        // zip_fread returns 0 at the end and a negative value on an error such as a CRC mismatch.
        // Both end the loop, so the check of count after it is what tells a whole entry from a
        // damaged one.
        while ((count = zip_fread(file, buffer, sizeof buffer)) > 0)
            entry.content.append(buffer, count);
        EXPECT_EQ(count, 0) << status.name;
        zip_fclose(file);
        entries[QByteArray(status.name)] = entry;
    }
    zip_discard(archive);
    return entries;
}

ProcessRunner::Result runUnzip(const QStringList &arguments)
{
    return ProcessRunner::shared().run(QString::fromLatin1(kUnzip), arguments);
}

// A small version folder: nested and empty folders, an empty file, non-ASCII names,
// compressible and incompressible data, and links inside and out of the folder.
class ZipExporterTest : public ::testing::Test
{
protected:
    // Regular files go through write() and so into the record; the empty folder and the two links
    // do not, and the tests check those by name. The 100000-byte and 300000-byte files exceed
    // readArchive's buffer, so its loop takes more than one read.
    ZipExporterTest()
    {
        folder = tree.mkdir(QStringLiteral("backup-2024-05-01-120000"));
        write(QStringLiteral("Songs/live set.m8s"), QByteArray(100000, 'x'));
        write(QStringLiteral("Samples/Drums/snäre é.wav"), noise(300000));
        write(QStringLiteral("Samples/Drums/empty.wav"), QByteArray());
        write(QStringLiteral("Instruments/bass.m8i"), "M8VERSION");
        tree.mkdir(QStringLiteral("backup-2024-05-01-120000/Empty Folder"));
        tree.symlink(QStringLiteral("../Songs/live set.m8s"),
                     QStringLiteral("backup-2024-05-01-120000/Samples/song link"));
        // An exporter that followed this link would pull system files into the archive.
        tree.symlink(QStringLiteral("/etc"), QStringLiteral("backup-2024-05-01-120000/outside"));
        // The destination stands beside the folder, so a listing of the tree's root shows the
        // archive and any temporary file left next to it.
        destination = tree.path(QStringLiteral("backup-2024-05-01-120000.zip"));
    }

    // Keeps the tree, files and fileBytes in step. Use a new name for each call: writing a name
    // twice replaces its content but adds to fileBytes both times.
    void write(const QString &relative, const QByteArray &content)
    {
        tree.writeFile(QStringLiteral("backup-2024-05-01-120000/") + relative, content);
        files[relative] = content;
        fileBytes += content.size();
    }

    // Repeatable bytes that deflate hardly shrinks. The state wraps at 32 bits, and the top byte
    // is taken because the low bits of such a generator repeat after short periods.
    static QByteArray noise(int size)
    {
        QByteArray data(size, '\0');
        quint32 state = 12345;
        for (char &c : data) {
            state = state * 1664525u + 1013904223u;
            c = static_cast<char>(state >> 24);
        }
        return data;
    }

    TestTree tree;
    QString folder;
    QString destination;
    std::map<QString, QByteArray> files;
    // Content of regular files alone, without link targets: 100000 + 300000 + 0 + 9 = 400009 for
    // the fixture as built.
    qint64 fileBytes = 0;
};

TEST_F(ZipExporterTest, WritesATestedArchiveThatUnpacksUnderTheFoldersName)
{
    // The destination already exists, so the export must replace it, not merely create it.
    tree.writeFile(QStringLiteral("backup-2024-05-01-120000.zip"), "old archive");
    std::vector<std::pair<qint64, qint64>> reports;
    // The default stop token can't be stopped. The vector has no lock, so the test relies on the
    // reports arriving one at a time and being over when exportFolder returns.
    ZipExporter::exportFolder(folder, destination, {}, [&](qint64 done, qint64 total) {
        reports.emplace_back(done, total);
    });

    const QByteArray top = "backup-2024-05-01-120000/";
    const std::map<QByteArray, Entry> entries = readArchive(destination);
    std::vector<QByteArray> names;
    for (const auto &[name, entry] : entries)
        names.push_back(name);
    // Listed in the map's byte order: capitals sort before small letters, which puts "outside"
    // last and "Samples/song link" after everything in "Samples/Drums/". Folders end in a slash
    // and have entries of their own, the top one included.
    const std::vector<QByteArray> expectedNames = {
        top,
        top + "Empty Folder/",
        top + "Instruments/",
        top + "Instruments/bass.m8i",
        top + "Samples/",
        top + "Samples/Drums/",
        top + "Samples/Drums/empty.wav",
        top + "Samples/Drums/snäre é.wav",
        top + "Samples/song link",
        top + "Songs/",
        top + "Songs/live set.m8s",
        top + "outside",
    };
    EXPECT_EQ(names, expectedNames);
    for (const auto &[relative, content] : files) {
        SCOPED_TRACE(relative.toStdString());
        const Entry &entry = entries.at(top + relative.toUtf8());
        EXPECT_EQ(entry.content, content);
        EXPECT_TRUE(S_ISREG(entry.mode));
        // An empty file has nothing to deflate, so its method is left open. The noise is expected
        // as deflated too, although it gains nothing.
        if (!content.isEmpty()) {
            EXPECT_EQ(entry.method, ZIP_CM_DEFLATE);
        }
    }
    // Links are stored as links, never followed.
    EXPECT_TRUE(entries.at(top + "Samples/song link").isLink());
    EXPECT_EQ(entries.at(top + "Samples/song link").content, "../Songs/live set.m8s");
    EXPECT_TRUE(entries.at(top + "outside").isLink());
    EXPECT_EQ(entries.at(top + "outside").content, "/etc");
    EXPECT_TRUE(S_ISDIR(entries.at(top + "Empty Folder/").mode));

    // Progress counts every file byte written and read back, and ends complete.
    ASSERT_FALSE(reports.empty());
    // Each byte counts twice, once written and once read back, so the fixture's first report is
    // (0, 800018) and its last (800018, 800018).
    EXPECT_EQ(reports.front(), std::make_pair(qint64(0), 2 * fileBytes));
    EXPECT_EQ(reports.back(), std::make_pair(2 * fileBytes, 2 * fileBytes));
    // Pairs compare by done first, so this says that progress does not run backwards.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));

    EXPECT_EQ(entriesOf(tree.root()),
              QStringList({"backup-2024-05-01-120000", "backup-2024-05-01-120000.zip"}));

    // Placed after the libzip checks so that those run on machines without unzip as well; a
    // failure recorded above still fails the test.
    if (!QFileInfo(QString::fromLatin1(kUnzip)).isExecutable())
        GTEST_SKIP() << "unzip is not installed: the archive was only checked with libzip";
    const ProcessRunner::Result test = runUnzip({QStringLiteral("-tqq"), destination});
    EXPECT_EQ(test.status, 0) << test.output.toStdString();
    const QString unpacked = tree.mkdir(QStringLiteral("unpacked"));
    const ProcessRunner::Result unpack =
        runUnzip({QStringLiteral("-q"), destination, QStringLiteral("-d"), unpacked});
    ASSERT_EQ(unpack.status, 0) << unpack.output.toStdString();
    for (const auto &[relative, content] : files)
        EXPECT_EQ(tree.read(QStringLiteral("unpacked/backup-2024-05-01-120000/") + relative),
                  content)
            << relative.toStdString();
    EXPECT_TRUE(
        QFileInfo(tree.path(QStringLiteral("unpacked/backup-2024-05-01-120000/Empty Folder")))
            .isDir());
    EXPECT_EQ(QFileInfo(tree.path(QStringLiteral("unpacked/backup-2024-05-01-120000/outside")))
                  .symLinkTarget(),
              QStringLiteral("/etc"));
}

TEST_F(ZipExporterTest, RefusesADestinationInsideTheFolderBeforeWritingAnything)
{
    // A path through this link lies in the folder although its text does not start with the
    // folder's path, so comparing strings would miss it.
    tree.symlink(folder, QStringLiteral("shortcut"));
    const QStringList before = entriesOf(folder);
    // The folder itself, a file in it, a path that comes back to it through "..", one whose
    // parents don't exist yet, and one through the link.
    for (const char *inside : {"backup-2024-05-01-120000", "backup-2024-05-01-120000/v.zip",
                               "backup-2024-05-01-120000/Songs/../v.zip",
                               "backup-2024-05-01-120000/not/made/yet.zip", "shortcut/v.zip"}) {
        SCOPED_TRACE(inside);
        try {
            ZipExporter::exportFolder(folder, tree.path(QString::fromUtf8(inside)));
            ADD_FAILURE() << "no error";
        } catch (const ZipExporter::Error &error) {
            EXPECT_EQ(error.kind(), ZipExporter::Error::Kind::destinationInsideSource);
            EXPECT_EQ(
                error.text(),
                QStringLiteral("Choose a ZIP destination outside the folder being exported."));
        }
        // The "not/made/yet.zip" case would show here if the exporter created parent folders
        // before checking.
        EXPECT_EQ(entriesOf(folder), before);
    }
    // Through the link the folder is the same one.
    EXPECT_THROW(
        ZipExporter::exportFolder(tree.path(QStringLiteral("shortcut")),
                                  tree.path(QStringLiteral("backup-2024-05-01-120000/v.zip"))),
        ZipExporter::Error);
}

// Whatever stops an export, the old archive stays and nothing else is left beside it.
TEST_F(ZipExporterTest, AStoppedOrFailedExportLeavesTheOldArchiveAndNoTemporaryFile)
{
    // One way to stop an export, with the test for the exception it must raise. The types differ
    // by row, hence a predicate: its dynamic_cast gives null for a wrong type, and the row fails.
    struct Case {
        const char *name;
        // Called with every progress report; may stop the export or change the folder.
        std::function<void(qint64 done, qint64 total, std::stop_source &, TestTree &)> onProgress;
        std::function<bool(const std::exception &)> expected;
        const char *unreadable = nullptr;
    };
    auto cancelled = [](const std::exception &e) {
        return dynamic_cast<const Cancelled *>(&e) != nullptr;
    };
    const Case cases[] = {
        {"cancelled while writing",
         [](qint64 done, qint64, std::stop_source &stop, TestTree &) {
             if (done > 0)
                 stop.request_stop();
         },
         cancelled},
        {"cancelled while testing",
         [](qint64 done, qint64 total, std::stop_source &stop, TestTree &) {
             // Writing fills the first half of the total and reading back the second, so the stop
             // comes during the check of the archive: past 400009 of 800018.
             if (done > total / 2)
                 stop.request_stop();
         },
         cancelled},
        {"entry added to the folder",
         [](qint64 done, qint64, std::stop_source &, TestTree &t) {
             // Written straight through the tree, so the fixture's record does not list it. It
             // appears after the export has begun reading the folder.
             if (done > 0)
                 t.writeFile(QStringLiteral("backup-2024-05-01-120000/late.txt"), "late");
         },
         [](const std::exception &e) {
             const auto *error = dynamic_cast<const AtomicFileExport::Error *>(&e);
             return error &&
                    error->kind() == AtomicFileExport::Error::Kind::sourceChangedDuringExport;
         }},
        {"unreadable file",
         {},
         [](const std::exception &e) {
             const auto *error = dynamic_cast<const ZipExporter::Error *>(&e);
             return error &&
                    error->text() == QStringLiteral("could not read "
                                                    "backup-2024-05-01-120000/Songs/live set.m8s "
                                                    "(Permission denied).");
         },
         "Songs/live set.m8s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tree.writeFile(QStringLiteral("backup-2024-05-01-120000.zip"), "old archive");
        // Clears what the added-entry row left, before the listing that the row's result is
        // compared with.
        QFile::remove(tree.path(QStringLiteral("backup-2024-05-01-120000/late.txt")));
        const QStringList before = entriesOf(tree.root());
        std::stop_source stop;
        bool threw = false;
        try {
            // Emplaced after the chmod and for the unreadable row alone. It ends with the try
            // block, also on a throw, so the checks below run without it. The file keeps mode 0
            // afterwards: a row added behind this one would meet it unreadable.
            std::optional<test::NoAccessOverride> asPlainUser;
            if (c.unreadable) {
                ::chmod(QFile::encodeName(tree.path(QStringLiteral("backup-2024-05-01-120000/") +
                                                    QString::fromUtf8(c.unreadable)))
                            .constData(),
                        0);
                asPlainUser.emplace();
            }
            ZipExporter::exportFolder(folder, destination, stop.get_token(),
                                      [&](qint64 done, qint64 total) {
                                          // The unreadable row has no callback, and calling an
                                          // empty std::function would throw an exception of its
                                          // own.
                                          if (c.onProgress)
                                              c.onProgress(done, total, stop, tree);
                                      });
        } catch (const std::exception &error) {
            threw = true;
            EXPECT_TRUE(c.expected(error)) << error.what();
        }
        EXPECT_TRUE(threw);
        EXPECT_EQ(tree.read(QStringLiteral("backup-2024-05-01-120000.zip")), "old archive");
        EXPECT_EQ(entriesOf(tree.root()), before);
    }
}

// A folder that cannot take the archive is named, with why, in the app's own words: read-only
// (a read-only file system mounted there), not writable, not there.
TEST_F(ZipExporterTest, AnUnwritableDestinationIsNamedWithWhy)
{
    const QString locked = tree.mkdir(QStringLiteral("locked"));
    ::chmod(QFile::encodeName(locked).constData(), 0555);
    const QString readOnly = tree.mkdir(QStringLiteral("read-only"));
    QString whyNot;
    const std::unique_ptr<test::ScopedMount> mount =
        test::ScopedMount::fileSystem(QStringLiteral("tmpfs"), readOnly, &whyNot);
    // The file system is mounted writable first and then remounted read-only. If either step
    // fails, whyNot holds the reason and the row that needs the mount is passed over; the other
    // rows still run.
    if (mount && ::mount(nullptr, QFile::encodeName(readOnly).constData(), nullptr,
                         MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        whyNot = QStringLiteral("cannot make the mount read-only");
    struct Case {
        QString destination;
        QString text;
        bool needsMount = false;
    };
    const Case cases[] = {
        {readOnly + QStringLiteral("/v.zip"),
         QStringLiteral("the folder %1 is read-only.").arg(readOnly), true},
        {locked + QStringLiteral("/v.zip"),
         QStringLiteral("the folder %1 cannot be written to.").arg(locked)},
        {tree.path(QStringLiteral("missing/v.zip")),
         QStringLiteral("the folder %1 is not there.").arg(tree.path(QStringLiteral("missing")))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.destination.toStdString());
        if (c.needsMount && !whyNot.isEmpty()) {
            test::failInCI("a read-only mount", whyNot);
            continue;
        }
        // Mode 0555 does not hold back a privileged process, so the export runs under the
        // override.
        test::NoAccessOverride asPlainUser;
        try {
            ZipExporter::exportFolder(folder, c.destination);
            ADD_FAILURE() << "no error";
        } catch (const ZipExporter::Error &error) {
            EXPECT_EQ(error.kind(), ZipExporter::Error::Kind::writeFailed);
            EXPECT_EQ(error.text(), c.text);
            EXPECT_FALSE(error.text().contains(QStringLiteral("fail"), Qt::CaseInsensitive));
        }
        // Nothing may be left in the target folder; for the missing one this also shows that it
        // was not created with content.
        EXPECT_TRUE(entriesOf(QFileInfo(c.destination).absolutePath()).isEmpty());
    }
}

// The archive reached the drive's memory but not the drive: the export fails, the destination
// stays absent.
TEST_F(ZipExporterTest, AnArchiveTheDriveCannotKeepIsNotExported)
{
    if (const QString reason = test::FailingDrive::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << "No failing drive here: " << reason.toStdString();
    const test::FailingDrive drive(tree.mkdir(QStringLiteral("drive")));
    ASSERT_TRUE(drive.ok());
    // Noise hardly compresses, so the archive stays near three times the bytes the drive keeps.
    write(QStringLiteral("Samples/long.wav"),
          noise(static_cast<int>(3 * test::FailingDrive::kKeptBytes)));
    const QString archive = drive.root() + QStringLiteral("/v.zip");

    EXPECT_THROW(ZipExporter::exportFolder(folder, archive), std::exception);
    EXPECT_FALSE(QFileInfo::exists(archive));
}

// Deflates and inflates over 4 GiB (about a minute under the sanitizers), so it runs only
// when QUILLO_SLOW_TESTS is set.
TEST(ZipExporterLargeTest, UsesZip64ForAFileOver4GiB)
{
    // True for unset and for empty, so any other value, even 0, runs the test.
    if (qEnvironmentVariableIsEmpty("QUILLO_SLOW_TESTS"))
        GTEST_SKIP() << "slow: set QUILLO_SLOW_TESTS=1 to run it";
    TestTree tree;
    const QString big = tree.writeFile(QStringLiteral("v/big.wav"), QByteArray());
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // 4294968296 bytes, more than a 32-bit size field can hold. Widening to qint64 before the
    // shift matters, as an int can't be shifted by 32. Growing the file by resize avoids writing
    // that content out here.
    const qint64 size = (qint64(1) << 32) + 1000;
    ASSERT_TRUE(file.resize(size));
    file.close();
    const QString destination = tree.path(QStringLiteral("v.zip"));
    ZipExporter::exportFolder(tree.path(QStringLiteral("v")), destination);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(destination).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    zip_stat_t status;
    ASSERT_EQ(zip_stat(archive, "v/big.wav", 0, &status), 0);
    // A size cut to 32 bits would read as 1000.
    EXPECT_EQ(status.size, zip_uint64_t(size));
    zip_discard(archive);
    const ProcessRunner::Result test = runUnzip({QStringLiteral("-tqq"), destination});
    EXPECT_EQ(test.status, 0) << test.output.toStdString();
}

} // namespace
} // namespace quillo
