/*
 * Drives a FirmwareStore against a folder in a test tree and checks both what it holds in memory
 * and the JSON file it leaves on disk. Data goes either from a changing call through the file to a
 * second store or a raw JSON read, or from a hand-written file into a newly built store. A
 * hand-written file must be in place before the store is constructed, because its load error is
 * asked for right after that. The failure tests pin down how ordinary changes and journal entries
 * differ when the file cannot be written.
 */
#include "firmware/FirmwareStore.h"

#include "core/FileOps.h"
#include "support/TestTree.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

namespace quillo {
namespace {

using test::TestTree;

// Text that does not parse gives an invalid QDateTime without failing here, so the literals passed
// in must be well-formed ISO dates.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// Passing std::nullopt as the serial makes a device that has none, which the store matches
// differently from a named one.
M8Identity identity(std::optional<QString> serial, std::uint8_t hardware, const char *firmware)
{
    return {std::move(serial), hardware, QString::fromLatin1(firmware)};
}

class FirmwareStoreTest : public ::testing::Test
{
protected:
    TestTree tree;
    // Initialised from tree, so it must stay declared after it. This only names a path: neither
    // data nor data/Quillo exists until a test or a store makes it.
    QString folder = tree.path(QStringLiteral("data/Quillo"));

    // Reads the file itself and not store.contents(), so a change that was never saved is noticed.
    // Text that does not parse gives an empty object, whose values read as 0 or as empty, and the
    // expectations on it fail instead of crashing.
    QJsonObject fileObject() const
    {
        return QJsonDocument::fromJson(tree.read(QStringLiteral("data/Quillo/firmware.json")))
            .object();
    }
};

TEST_F(FirmwareStoreTest, WritesEveryRecordAndReadsItBack)
{
    // Declared outside the inner scope so that it outlives the first store, which is gone before
    // the second one reads the file.
    FirmwareContents written;
    {
        FirmwareStore store(folder);
        EXPECT_FALSE(store.loadError());
        store.recordDevice(identity(QStringLiteral("SN1"), 3, "6.6.0"),
                           utc("2025-03-01T12:00:00Z"));
        store.recordDevice(identity(std::nullopt, 2, "5.0.1"), utc("2025-03-02T08:30:00Z"));
        // The link goes to SN1, the device recorded first; the device without a serial number
        // follows at index 1, where the file is examined below.
        store.linkVolume(QStringLiteral("6BFF-9663"), store.contents().devices[0]);
        FirmwareRelease release{QString(40, u'a'),         {6, 7, 0, QChar(u'B')},
                                QString(40, u'b'),         1234,
                                QStringLiteral("licence"), QString(64, u'c')};
        store.recordCheck(release, QStringLiteral("\"etag\""), utc("2025-03-03T00:00:00Z"));
        StagedFirmware staged{release.commit,
                              release.zipBlobSHA,
                              release.version,
                              QStringLiteral("6.7.0B-aaaaaaa"),
                              {{QStringLiteral("MODEL02"),
                                {QStringLiteral("M8_V6_7_0B_MODEL02.bin"), QString(64, u'd'), 99}}},
                              release.eulaText,
                              release.eulaSHA256};
        store.setStaged(staged);
        store.acceptEULA(release.eulaSHA256);
        store.dismissBlob(QStringLiteral("blob"));
        // True because this pair of card and zip blob is new. The pair is stored as one string
        // joined by "|", which the last expectation of this test reads back.
        EXPECT_TRUE(store.keepCard(QStringLiteral("CARD"), release.zipBlobSHA));
        store.recordCardFile({QStringLiteral("M8_V6_6_0_MODEL02.bin"),
                              QString(64, u'e'),
                              {6, 6, 0, std::nullopt},
                              QStringLiteral("6.5.2")},
                             QStringLiteral("6BFF-9663"));
        store.appendJournal(QStringLiteral("6BFF-9663"), QStringLiteral(".quillo-fw-X.part"));
        // Asked before the copy is taken: with no save error, the file should hold the same
        // records as memory.
        EXPECT_FALSE(store.saveError());
        written = store.contents();
    }
    FirmwareStore reread(folder);
    EXPECT_FALSE(reread.loadError());
    EXPECT_EQ(reread.contents(), written);

    // The file's own form: dates in UTC seconds with "Z", absent optionals left out.
    const QJsonObject file = fileObject();
    EXPECT_EQ(file.value("version").toInt(), 1);
    EXPECT_EQ(file.value("lastCheck").toString(), QStringLiteral("2025-03-03T00:00:00Z"));
    EXPECT_EQ(file.value("release").toObject().value("version").toString(),
              QStringLiteral("6.7.0 B"));
    // The absent serial number must leave no key at all; contains() would also be true for a key
    // holding null.
    const QJsonObject second = file.value("devices").toArray()[1].toObject();
    EXPECT_FALSE(second.contains("serialNumber"));
    EXPECT_EQ(second.value("lastSeen").toString(), QStringLiteral("2025-03-02T08:30:00Z"));
    EXPECT_EQ(file.value("keptCards").toArray()[0].toString(), "CARD|" + QString(40, u'b'));
}

TEST_F(FirmwareStoreTest, AnnouncesEveryChange)
{
    FirmwareStore store(folder);
    QSignalSpy changed(&store, &FirmwareStore::changed);
    store.recordDevice(identity(QStringLiteral("SN1"), 3, "6.6.0"),
                       QDateTime::currentDateTimeUtc());
    store.dismissBlob(QStringLiteral("b"));
    store.recordCheck(std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc());
    // Three calls, three signals. The check without a release counts as a change too, since it
    // still records its time and its failure.
    EXPECT_EQ(changed.size(), 3);
    // Nothing to take back: no change, no announcement.
    store.undismissBlob(QStringLiteral("unknown"));
    EXPECT_EQ(changed.size(), 3);
    EXPECT_TRUE(store.keepCard(QStringLiteral("C"), QStringLiteral("s")));
    // The same card and blob a second time returns false and emits nothing, so the count ends at 4
    // and not 5.
    EXPECT_FALSE(store.keepCard(QStringLiteral("C"), QStringLiteral("s")));
    EXPECT_EQ(changed.size(), 4);
}

// A file is accepted whole or not at all: one bad value anywhere makes the load fail, and from
// then on the store refuses to write. Unknown keys and a null for an optional value are tolerated.
TEST_F(FirmwareStoreTest, ReadsOnlyFilesItUnderstands)
{
    struct Case {
        const char *name;
        QByteArray file;
        // std::nullopt means that the file must load; otherwise this is the exact error expected.
        std::optional<QString> loadError;
    };
    const QString unreadable = FirmwareStore::kCouldNotRead;
    // Version 2 has an error of its own, so a file from a newer program is told apart from a
    // damaged one. Several rows sit just past a limit: hardware id 256 does not fit the
    // std::uint8_t it is kept in, and 1.5 and 1e300 are JSON numbers that no integer can hold.
    const Case cases[] = {
        {"version only", R"({"version":1})", std::nullopt},
        {"unknown keys and nulls", R"({"version":1,"future":3,"etag":null})", std::nullopt},
        {"device without serial number",
         R"({"version":1,"devices":[{"hardwareID":2,"firmware":"6.6.0",
             "lastSeen":"2025-03-01T12:00:00Z","volumeUUIDs":[]}]})",
         std::nullopt},
        {"newer program", R"({"version":2})", FirmwareStore::kFromNewer},
        {"empty object", "{}", unreadable},
        {"version as text", R"({"version":"1"})", unreadable},
        {"not JSON", "version 1", unreadable},
        {"device without volumes",
         R"({"version":1,"devices":[{"hardwareID":2,"firmware":"6.6.0",
             "lastSeen":"2025-03-01T12:00:00Z"}]})",
         unreadable},
        {"date with fractions", R"({"version":1,"lastCheck":"2025-03-01T12:00:00.5Z"})",
         unreadable},
        {"wrong type", R"({"version":1,"keptCards":"x"})", unreadable},
        {"hardware id past a byte",
         R"({"version":1,"devices":[{"hardwareID":256,"firmware":"6.6.0",
             "lastSeen":"2025-03-01T12:00:00Z","volumeUUIDs":[]}]})",
         unreadable},
        {"fractional number", R"({"version":1.5})", unreadable},
        {"number past any integer", R"({"version":1e300})", unreadable},
        {"date without a zone", R"({"version":1,"lastCheck":"2025-03-01T12:00:00"})", unreadable},
        {"date without seconds", R"({"version":1,"lastCheck":"2025-03-01T12:00Z"})", unreadable},
        {"bad version text",
         R"({"version":1,"cardFiles":{"V":[{"name":"n","sha256":"s","version":"1.2.3b"}]}})",
         unreadable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the store is constructed, at the same path in each round, so it replaces
        // the file of the round before.
        tree.writeFile(QStringLiteral("data/Quillo/firmware.json"), c.file);
        FirmwareStore store(folder);
        EXPECT_EQ(store.loadError(), c.loadError);
        if (!c.loadError)
            continue;
        // Read-only: changes stay in memory and the file is never touched.
        store.dismissBlob(QStringLiteral("blob"));
        EXPECT_TRUE(store.contents().dismissedBlobs.contains(QStringLiteral("blob")));
        EXPECT_EQ(tree.read(QStringLiteral("data/Quillo/firmware.json")), c.file);
        // Written out as try and catch because the error code matters as well as the throw. Unlike
        // the dismissed blob above, which stays in memory, a journal entry that cannot reach the
        // file must throw and leave no trace, as the expectation after the block confirms.
        try {
            store.appendJournal(QStringLiteral("V"), QStringLiteral("t"));
            ADD_FAILURE() << "a read-only store took a journal entry";
        } catch (const std::system_error &error) {
            EXPECT_EQ(error.code(), std::errc::permission_denied);
        }
        EXPECT_TRUE(store.journalTempNames(QStringLiteral("V")).isEmpty());
    }
}

TEST_F(FirmwareStoreTest, ReadsOnlyARegularFileAtItsPath)
{
    tree.writeFile(QStringLiteral("elsewhere.json"), R"({"version":1})");
    tree.mkdir(QStringLiteral("data/Quillo"));
    const QString path = tree.path(QStringLiteral("data/Quillo/firmware.json"));
    struct Case {
        const char *name;
        // A function and not file content, since each row puts a different kind of object at the
        // path. The lambdas capture the tree and the path by reference and run only inside this
        // test.
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a link to good records",
         [&] {
             // The target is a file that would load if it lay at the path itself, so the error can
             // come only from the link.
             tree.symlink(tree.path(QStringLiteral("elsewhere.json")),
                          QStringLiteral("data/Quillo/firmware.json"));
         }},
        // Opening it must not wait for a writer.
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        {"a folder", [&] { tree.mkdir(QStringLiteral("data/Quillo/firmware.json")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous round left. In the first round nothing is there, which is why
        // errors are ignored.
        FileOps::removeItemIgnoringErrors(path);
        // A failed ASSERT inside make() leaves only the lambda; the rest of the round still runs.
        c.make();
        FirmwareStore store(folder);
        EXPECT_EQ(store.loadError(), FirmwareStore::kCouldNotRead);
    }
}

TEST_F(FirmwareStoreTest, ReadsDatesWithAnOffsetAndWritesThemInUtc)
{
    tree.writeFile(QStringLiteral("data/Quillo/firmware.json"),
                   R"({"version":1,"lastCheck":"2025-03-01T12:00:00+01:30"})");
    FirmwareStore store(folder);
    ASSERT_FALSE(store.loadError());
    // Any change rewrites the whole file, the date included: 12:00 at +01:30 comes back as 10:30
    // with "Z".
    store.dismissBlob(QStringLiteral("b"));
    EXPECT_EQ(fileObject().value("lastCheck").toString(), QStringLiteral("2025-03-01T10:30:00Z"));
}

TEST_F(FirmwareStoreTest, MissingFileStartsEmptyAndTheFirstChangeCreatesIt)
{
    FirmwareStore store(folder);
    EXPECT_FALSE(store.loadError());
    EXPECT_EQ(store.contents(), FirmwareContents{});
    // Building a store must not touch the disk: even the parent folder is still absent. The first
    // change creates the folders and the file together.
    EXPECT_FALSE(tree.exists(QStringLiteral("data")));
    store.dismissBlob(QStringLiteral("b"));
    EXPECT_EQ(fileObject().value("version").toInt(), 1);
}

TEST_F(FirmwareStoreTest, MatchesDevicesBySerialNumberOrBySingleVolume)
{
    FirmwareStore store(folder);
    const QDateTime when = QDateTime::currentDateTimeUtc();
    // The second record without a serial number replaces the first instead of adding one, so the
    // hardware id at index 0 goes from 2 to 3. SN1 is then appended, which makes two devices.
    store.recordDevice(identity(std::nullopt, 2, "6.5.0"), when);
    store.recordDevice(identity(std::nullopt, 3, "6.6.0"), when); // the same unnamed device
    store.recordDevice(identity(QStringLiteral("SN1"), 3, "6.6.0"), when);
    ASSERT_EQ(store.contents().devices.size(), 2);
    EXPECT_EQ(store.contents().devices[0].hardwareID, 3);

    // Afterwards V1 belongs to the unnamed device alone, while V2 belongs to both devices.
    store.linkVolume(QStringLiteral("V1"), store.contents().devices[0]);
    store.linkVolume(QStringLiteral("V2"), store.contents().devices[0]);
    store.linkVolume(QStringLiteral("V2"), store.contents().devices[1]);

    struct Case {
        const char *name;
        M8MountedCard card;
        std::optional<QString> serialFound; // "" for the unnamed device
    };
    // A serial number on the card decides alone: SN1 is found although no device lists V9, and SN2
    // finds nothing although V1 is listed. The volume counts only for a card without a serial
    // number, and then only if exactly one device lists it.
    const Case cases[] = {
        {"serial number", {"C", "V9", QStringLiteral("SN1")}, QStringLiteral("SN1")},
        {"unknown serial number, no fall-back", {"C", "V1", QStringLiteral("SN2")}, std::nullopt},
        {"one device lists the volume", {"C", "V1", std::nullopt}, QString()},
        {"two devices list the volume", {"C", "V2", std::nullopt}, std::nullopt},
        {"no device lists the volume", {"C", "V3", std::nullopt}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<FirmwareDeviceRecord> found = store.deviceRecord(c.card);
        ASSERT_EQ(found.has_value(), c.serialFound.has_value());
        if (found) {
            EXPECT_EQ(found->serialNumber.value_or(QString()), *c.serialFound);
        }
    }
}

TEST_F(FirmwareStoreTest, AFailedCheckKeepsTheReleaseFound)
{
    FirmwareStore store(folder);
    const FirmwareRelease release{QString(40, u'a'),   {6, 7, 0, std::nullopt},
                                  QString(40, u'b'),   10,
                                  QStringLiteral("l"), QString(64, u'c')};
    store.recordCheck(release, QStringLiteral("tag"), utc("2025-03-01T00:00:00Z"));
    // Two empty optionals stand for a check that failed. It moves the time and sets the flag but
    // must not wipe the release or its etag.
    store.recordCheck(std::nullopt, std::nullopt, utc("2025-03-02T00:00:00Z"));
    EXPECT_EQ(store.contents().release, release);
    EXPECT_EQ(store.contents().etag, QStringLiteral("tag"));
    EXPECT_TRUE(store.contents().lastCheckFailed);
    EXPECT_EQ(store.contents().lastCheck, utc("2025-03-02T00:00:00Z"));
}

TEST_F(FirmwareStoreTest, ReportsAFailedSaveUntilOneWorks)
{
    // A file where the folder's parent should be: the folder cannot be made.
    tree.writeFile(QStringLiteral("data"), "in the way");
    FirmwareStore store(folder);
    // An ordinary change is kept in memory even when its save fails; the error is reported through
    // saveError().
    store.dismissBlob(QStringLiteral("b"));
    EXPECT_EQ(store.saveError(), FirmwareStore::kCouldNotSave);
    EXPECT_TRUE(store.contents().dismissedBlobs.contains(QStringLiteral("b")));
    // A journal entry that cannot be saved is refused and not kept.
    EXPECT_ANY_THROW(store.appendJournal(QStringLiteral("V"), QStringLiteral("t")));
    EXPECT_TRUE(store.journalTempNames(QStringLiteral("V")).isEmpty());

    QFile::remove(tree.path(QStringLiteral("data")));
    // With the obstacle gone, the next change saves everything held in memory: "b" from the failed
    // save and "c" from this one, hence two entries. The successful save also clears the error.
    store.dismissBlob(QStringLiteral("c"));
    EXPECT_FALSE(store.saveError());
    EXPECT_EQ(fileObject().value("dismissedBlobs").toArray().size(), 2);
}

} // namespace
} // namespace quillo
