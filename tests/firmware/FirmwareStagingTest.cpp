/*
 * Downloads releases from a loopback TLS server and checks what is staged in a root folder, or
 * what is left there after a failure. A test builds an archive, describes it as a release and puts
 * the bytes in the member the server answers from. The description takes size and blob id from the
 * bytes it is given: serving other bytes makes a mismatch, while serving the same ones lets a bad
 * archive through to the checks of its contents. The last two tests need no server and cover the
 * deadline, the folder name and the blob id.
 */
#include "firmware/FirmwareCardWriter.h"
#include "firmware/FirmwareCatalog.h"
#include "firmware/NetworkFirmwareTransport.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <zip.h>

namespace quillo::firmware_staging {
namespace {

using test::LoopbackHttpServer;
using test::TestTree;

// The first seven characters, 0a1b2c3, end up in the name of the staged folder, as in
// 6.7.0-0a1b2c3.
const QString kCommit = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f901234567");
const QByteArray kZipPath = "/Dirtywave/M8Firmware/" + kCommit.toLatin1() + "/M8Firmware.zip";

// The name is the whole path within the archive, folders included.
struct ZipFile {
    QByteArray name;
    QByteArray content;
};

// The same seed gives the same bytes on every run, so hashes and searches can be repeated.
QByteArray binBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator random(seed);
    for (char &byte : bytes)
        byte = static_cast<char>(random.generate());
    return bytes;
}

// The blob id as the repository computes it, worked out here on its own.
QString blobId(const QByteArray &content)
{
    // The zero byte is added as a character of its own, because a string literal would end at it.
    // For six bytes of content the hash covers "blob 6", the zero byte and then the content.
    return QString::fromLatin1(
        QCryptographicHash::hash("blob " + QByteArray::number(content.size()) + '\0' + content,
                                 QCryptographicHash::Sha1)
            .toHex());
}

// The models differ in size and seed, so neither file can pass for the other.
const ZipFile kModel01{"Firmware/Model01/M8_V6_7_0_MODEL01.bin", binBytes(40000, 1)};
const ZipFile kModel02{"Firmware/Model02/M8_V6_7_0_MODEL02.bin", binBytes(50000, 2)};
const ZipFile kEula{"EULA.txt", "Licence \xE2\x80\x94 terms"};
// Neither firmware nor licence: it stays inside the kept archive and must not appear as a file
// beside it.
const ZipFile kExtra{"Docs/readme.txt", "extras"};

// Releases served by a loopback TLS server, staged into a root folder of the test.
class FirmwareStagingTest : public ::testing::Test
{
protected:
    TestTree tree;
    QTemporaryDir certificates;
    LoopbackHttpServer server{certificates.path()};
    FirmwareCatalog catalog{std::make_shared<NetworkFirmwareTransport>(
                                QStringLiteral("1"), NetworkFirmwareTransport::kTransferTimeout,
                                server.certificatePem()),
                            FirmwareEndpoints{server.url(), server.url()}};
    // Only a path. The folder is not created here, so its absence after a failure shows that
    // nothing was written.
    QString root = tree.path(QStringLiteral("data/Quillo/Firmware"));
    QByteArray served;

    FirmwareStagingTest()
    {
        server.answer = [this](const LoopbackHttpServer::Request &request) {
            return request.path() == kZipPath ? LoopbackHttpServer::response(200, served)
                                              : LoopbackHttpServer::response(404);
        };
    }

    // A ZIP of these files, stored (not compressed) so that a test can find their bytes.
    QByteArray zipOf(const QList<ZipFile> &files)
    {
        // The counter gives each archive a new name, since ZIP_EXCL makes opening fail when the
        // file exists.
        const QString path = tree.path(QStringLiteral("zips/%1.zip").arg(++m_zips));
        QDir().mkpath(QFileInfo(path).path());
        int error = 0;
        zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &error);
        EXPECT_NE(zip, nullptr) << error;
        for (const ZipFile &file : files) {
            // The final 0 leaves the buffer with the caller. The library reads it when the archive
            // is closed, so the files must live until then.
            zip_source_t *source = zip_source_buffer(zip, file.content.constData(),
                                                     zip_uint64_t(file.content.size()), 0);
            const zip_int64_t index = zip_file_add(zip, file.name.constData(), source, 0);
            EXPECT_GE(index, 0) << zip_strerror(zip);
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        // Closing is what writes the archive, so the file can be read back only after this.
        EXPECT_EQ(zip_close(zip), 0);
        return tree.read(QDir(tree.root()).relativeFilePath(path));
    }

    // The licence text given here is "l", unlike the one in the archives; the first test expects
    // the archive's text in the result.
    FirmwareRelease releaseOf(const QByteArray &zip, FirmwareVersion version = {6, 7, 0, {}})
    {
        return {kCommit, version, blobId(zip), zip.size(), QStringLiteral("l"), QString(64, u'0')};
    }

    // The catalogue's failure for this release, "" when it staged it.
    FirmwareCatalogError::Kind failureKind = FirmwareCatalogError::Kind::checkFailed;
    QString failure(const FirmwareRelease &release)
    {
        try {
            catalog.download(release, root, {}, {});
        } catch (const FirmwareCatalogError &error) {
            failureKind = error.kind();
            return error.message();
        }
        return {};
    }

    // Hidden entries count too, so leftovers that start with a dot are seen. A root that does not
    // exist gives an empty list.
    QStringList rootEntries() const
    {
        return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    int m_zips = 0;
};

TEST_F(FirmwareStagingTest, StagesBothFilesTheLicenceAndTheArchiveAlone)
{
    served = zipOf({kModel01, kModel02, kEula, kExtra});
    // What an earlier download left, including a folder of the same name.
    for (const char *old : {"6.6.0-0a1b2c3", "6.7.0-0a1b2c3", "6.7.0-0a1b2c3.partial-X"})
        tree.writeFile(QStringLiteral("data/Quillo/Firmware/%1/stale").arg(QLatin1String(old)));
    // A loose hidden file in the root has to go as well as the old folders.
    tree.writeFile(QStringLiteral("data/Quillo/Firmware/.stray"));

    QList<double> fractions;
    const StagedFirmware staged =
        catalog.download(releaseOf(served), root, [&](double f) { fractions.append(f); }, {});
    EXPECT_EQ(staged.folderName, QStringLiteral("6.7.0-0a1b2c3"));
    EXPECT_EQ(staged.blobSHA, blobId(served));
    EXPECT_EQ(staged.eulaText, QStringLiteral("Licence \u2014 terms"));
    EXPECT_EQ(staged.eulaSHA256, sha256Hex(kEula.content));
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(staged.bin(FirmwareModel::model02));
    EXPECT_EQ(*staged.bin(FirmwareModel::model02),
              (StagedFirmware::Bin{QStringLiteral("M8_V6_7_0_MODEL02.bin"),
                                   sha256Hex(kModel02.content), kModel02.content.size()}));
    EXPECT_EQ(staged.bin(FirmwareModel::model01)->sha256, sha256Hex(kModel01.content));
    // Reading the last element needs a list that is not empty.
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);

    // Success clears the root of everything else, the older 6.6.0 release included.
    EXPECT_EQ(rootEntries(), QStringList{staged.folderName});
    const QString folder = root + u'/' + staged.folderName;
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    EXPECT_EQ(files, QStringList({"EULA.txt", "M8Firmware.zip", "M8_V6_7_0_MODEL01.bin",
                                  "M8_V6_7_0_MODEL02.bin"}));
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        struct stat info {
        };
        ASSERT_EQ(::stat(QFile::encodeName(folder + u'/' + name).constData(), &info), 0);
        // The mask drops the file type and keeps the permission bits: the owner may write,
        // everyone may read.
        EXPECT_EQ(info.st_mode & 07777, 0644U);
    }
    EXPECT_EQ(tree.read(QStringLiteral("data/Quillo/Firmware/6.7.0-0a1b2c3/M8Firmware.zip")),
              served);
}

TEST_F(FirmwareStagingTest, RefusesADownloadThatIsNotTheListedArchive)
{
    const QString didNotMatch = QStringLiteral("DOWNLOAD DID NOT MATCH \u2014 TRY LATER");
    const QByteArray zip = zipOf({kModel01, kModel02, kEula});
    QByteArray changed = zip;
    // One flipped bit leaves the size as listed, so only the blob id can reveal the change.
    changed[100] = static_cast<char>(changed[100] ^ 1);
    struct Case {
        const char *name;
        QByteArray served;
        QString message;
    };
    const Case cases[] = {
        {"one byte short", zip.chopped(1), didNotMatch},
        {"one byte changed", changed, didNotMatch},
        {"longer than listed", zip + "tail", didNotMatch},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        served = c.served;
        // The release describes the good archive in every row, while the server sends the altered
        // one.
        EXPECT_EQ(failure(releaseOf(zip)), c.message);
        EXPECT_EQ(failureKind, FirmwareCatalogError::Kind::retryLater);
        // The root was not even created, so the mismatch is found before anything is put there.
        EXPECT_FALSE(QFileInfo::exists(root));
    }
    // A refused request has a text of its own, apart from the one for bytes that do not match.
    server.answer = [](const auto &) { return LoopbackHttpServer::response(404); };
    EXPECT_EQ(failure(releaseOf(zip)), QStringLiteral("DOWNLOAD FAILED \u2014 TRY LATER"));
}

TEST_F(FirmwareStagingTest, RefusesArchivesWithoutOneFileOfTheVersionPerModelAndALicence)
{
    const QByteArray notUtf8 = "Licence \xFF";
    struct Case {
        const char *name;
        QList<ZipFile> files;
        QString message;
    };
    // V06_7_0 counts as the same version as V6_7_0, which makes two files for one model. V6_7_0A
    // reads as 6.7.0 A; that file is also empty, yet the version is reported, so it is checked
    // before the size. The size limit is 16777216 bytes, and an empty file shares the text for one
    // that is too large. With both models absent, the first is named.
    const Case cases[] = {
        {"lower-case model folder",
         {{"Firmware/model01/M8_V6_7_0_MODEL01.bin", kModel01.content}, kModel02, kEula},
         QStringLiteral("NO SINGLE MODEL:01 FILE IN THE ZIP")},
        {"one level deeper",
         {{"Firmware/Model01/x/M8_V6_7_0_MODEL01.bin", kModel01.content}, kModel02, kEula},
         QStringLiteral("NO SINGLE MODEL:01 FILE IN THE ZIP")},
        {"two MODEL02 files",
         {kModel01, kModel02, {"Firmware/Model02/M8_V06_7_0_MODEL02.bin", kModel02.content}, kEula},
         QStringLiteral("NO SINGLE MODEL:02 FILE IN THE ZIP")},
        {"no firmware at all", {kEula}, QStringLiteral("NO SINGLE MODEL:01 FILE IN THE ZIP")},
        {"another version",
         {kModel01, {"Firmware/Model02/M8_V6_7_0A_MODEL02.bin", {}}, kEula},
         QStringLiteral("FIRMWARE 6.7.0 A IN THE ZIP, 6.7.0 IN THE CHANGELOG")},
        {"16 MiB and one byte",
         {kModel01, {kModel02.name, QByteArray(16 * 1024 * 1024 + 1, 'x')}, kEula},
         QStringLiteral("FIRMWARE FILE TOO LARGE")},
        {"empty firmware",
         {kModel01, {kModel02.name, {}}, kEula},
         QStringLiteral("FIRMWARE FILE TOO LARGE")},
        {"licence in a folder",
         {kModel01, kModel02, {"Docs/EULA.txt", "l"}},
         QStringLiteral("FIRMWARE ZIP HAS NO EULA")},
        {"licence over 1 MiB",
         {kModel01, kModel02, {"EULA.txt", QByteArray(1024 * 1024 + 1, 'l')}},
         QStringLiteral("FIRMWARE ZIP HAS NO EULA")},
        {"licence not UTF-8",
         {kModel01, kModel02, {"EULA.txt", notUtf8}},
         QStringLiteral("FIRMWARE ZIP HAS NO EULA")},
    };
    // Unlike a success, a failed download must leave this earlier release in place.
    tree.writeFile(QStringLiteral("data/Quillo/Firmware/6.6.0-0a1b2c3/M8_V6_6_0_MODEL01.bin"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        served = zipOf(c.files);
        // Size and blob id are taken from the very bytes served, so the archive is refused for its
        // contents alone.
        EXPECT_EQ(failure(releaseOf(served)), c.message);
        EXPECT_EQ(failureKind, FirmwareCatalogError::Kind::notReady);
        // Nothing staged, nothing left over; the earlier release stays.
        EXPECT_EQ(rootEntries(), QStringList{"6.6.0-0a1b2c3"});
    }
}

TEST_F(FirmwareStagingTest, ADamagedEntryLeavesNoPartialFolder)
{
    QByteArray zip = zipOf({kModel01, kModel02, kEula});
    // A byte of the stored MODEL02 data changed: its checksum no longer holds.
    const qsizetype at = zip.indexOf(kModel02.content.mid(1000, 64));
    // A search without a match gives -1, which must not be used as an index below.
    ASSERT_GT(at, 0);
    zip[at] = static_cast<char>(zip[at] ^ 0x40);
    served = zip;
    // The release is described after the change, so the blob id fits and the damage shows only
    // when the entry is read.
    EXPECT_EQ(failure(releaseOf(zip)), QStringLiteral("THIS ZIP IS DAMAGED"));
    EXPECT_EQ(failureKind, FirmwareCatalogError::Kind::notReady);
    EXPECT_TRUE(rootEntries().isEmpty());
}

TEST_F(FirmwareStagingTest, ATrickledArchiveFailsAtItsDeadline)
{
    const QByteArray zip = zipOf({kModel01, kModel02, kEula});
    server.answer = {};
    server.respond = [&](const auto &, QTcpSocket *socket) {
        // The header announces the full length, so the body counts as unfinished while bytes are
        // still missing.
        socket->write(
            LoopbackHttpServer::head(200, {"Content-Length: " + QByteArray::number(zip.size())}));
        // One byte every 1.5 seconds: the two firmware files alone, 90000 bytes, would take 135000
        // seconds, far beyond the 300 ms allowed.
        LoopbackHttpServer::trickle(socket, zip, 1, std::chrono::milliseconds(1500));
    };
    // A floor of 300 ms and a rate that adds nothing to it.
    const FirmwareCatalog hurried{
        std::make_shared<NetworkFirmwareTransport>(QStringLiteral("1"),
                                                   NetworkFirmwareTransport::kTransferTimeout,
                                                   server.certificatePem()),
        FirmwareEndpoints{server.url(), server.url()},
        {std::chrono::milliseconds(300), qint64(1) << 40}};
    // Without a deadline the trickle would take days: the test gives up long before.
    std::stop_source stop;
    QTimer giveUp;
    giveUp.callOnTimeout([&] { stop.request_stop(); });
    giveUp.start(test::kEventWaitMs);
    try {
        hurried.download(releaseOf(zip), root, {}, stop.get_token());
        ADD_FAILURE() << "the trickle was staged";
    } catch (const FirmwareCatalogError &error) {
        EXPECT_EQ(error.kind(), FirmwareCatalogError::Kind::retryLater);
        EXPECT_EQ(error.message(), QStringLiteral("GITHUB NOT REACHABLE"));
    }
    // Shows that the deadline ended the download and not the timer of the test.
    EXPECT_FALSE(stop.stop_requested());
    // The failure comes before the root is created.
    EXPECT_FALSE(QFileInfo::exists(root));
}

TEST(FirmwareDeadlineTest, IsAFloorPlusTheSizeAtASlowRate)
{
    using std::chrono::seconds;
    struct Case {
        qint64 bytes;
        std::chrono::milliseconds deadline;
    };
    // The rate is 16384 bytes a second: 1048576 bytes add 64 seconds to the floor of 120, and
    // 67108864 bytes add 4096. Nothing to load still gets the floor.
    const Case cases[] = {
        {0, seconds(120)},
        {1024 * 1024, seconds(120 + 64)},
        {64LL * 1024 * 1024, seconds(120 + 4096)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FirmwareDeadline().forBytes(c.bytes), c.deadline);
    }
}

TEST(FirmwareStagedFolderTest, NamesTheVersionAndTheCommit)
{
    // The letter follows the number without a space, unlike the "6.7.0 A" of the messages.
    EXPECT_EQ(stagedFolderName({1, 2, 3, QChar(u'B')}, kCommit), QStringLiteral("1.2.3B-0a1b2c3"));
    // A fixed id for known content, so this check does not depend on the hashing helper above.
    EXPECT_EQ(gitBlobSHA1("hello\n"), QStringLiteral("ce013625030ba8dba906f756967f9e9ca394464a"));
}

} // namespace
} // namespace quillo::firmware_staging
