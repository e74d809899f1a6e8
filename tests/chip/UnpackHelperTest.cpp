// The quillo-unpack front-end: its JSON listing decoded, and the real program run on the LHA
// archives under fixtures/lha.

#include "chip/UnpackHelper.h"

#include "chip/ArchiveFormats.h"
#include "chip/ChipTuneService.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillo {
namespace unpack_helper_test {

using Kind = UnpackHelper::Entry::Kind;
using Entry = UnpackHelper::Entry;

// Serves as a prefix for the expected paths; the listing tests create no such folder and decode
// from memory.
const QString kScratch = QStringLiteral("/scratch");
const QString kDamaged = QStringLiteral("THIS ARCHIVE IS DAMAGED");

// The entry the decoder should give for a file: its place is the scratch folder plus the number,
// not the name from the archive. Number 12 becomes "/scratch/12".
Entry fileEntry(int number, QStringList path)
{
    return {Kind::file, kScratch + u'/' + QString::number(number), std::move(path)};
}

struct ListingCase {
    const char *name;
    QByteArray json;
    std::vector<Entry> entries; // when it decodes
};

TEST(UnpackHelperListing, DecodesMembersInOrder)
{
    // The paths are hex of the raw name bytes: 2F2F6162 is "//ab" and gives the one piece "ab".
    // The lone byte e9 is not valid UTF-8 and is read as Latin-1, while c3a9 is the same letter in
    // UTF-8. For links and unknown kinds the path is not looked at, so even "zz?" does no harm
    // there.
    const std::vector<ListingCase> cases{
        {"hex of either case",
         R"({"entries":[{"kind":"file","path":"4D4f44532F612E6d6f64","file":0}]})",
         {fileEntry(0, {"MODS", "a.mod"})}},
        {"nested path",
         R"({"entries":[{"kind":"file","path":"412f62","file":3}]})",
         {fileEntry(3, {"A", "b"})}},
        {"empty pieces dropped",
         R"({"entries":[{"kind":"dir","path":"2F2F6162"}]})",
         {{Kind::folder, {}, {"ab"}}}},
        {"empty path", R"({"entries":[{"kind":"dir","path":""}]})", {{Kind::folder, {}, {}}}},
        {"not UTF-8 reads as Latin-1",
         R"({"entries":[{"kind":"file","path":"e9","file":12}]})",
         {fileEntry(12, {QStringLiteral("\u00e9")})}},
        {"UTF-8",
         R"({"entries":[{"kind":"file","path":"c3a9","file":1}]})",
         {fileEntry(1, {QStringLiteral("\u00e9")})}},
        {"link and unknown kinds carry no path",
         R"({"entries":[{"kind":"link","path":"zz?"},{"kind":"fifo","path":"41"},{"kind":"link"}],"x":1})",
         {{Kind::link, {}, {}}, {Kind::unsupported, {}, {}}, {Kind::link, {}, {}}}},
        {"no entries at all", R"({"entries":[]})", {}},
    };
    for (const ListingCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnpackHelper::decodeListing(c.json, kScratch), c.entries);
    }
}

TEST(UnpackHelperListing, MalformedListingsAreDamaged)
{
    // Each listing breaks one thing: the outer shape, a missing kind, number or path, hex with an
    // odd digit count or a wrong digit, or a value of the wrong type. A number of 1.5 or "1" must
    // not be rounded or converted.
    const std::vector<QByteArray> listings{
        "not json",
        "[]",
        R"({"items":[]})",
        R"({"entries":{}})",
        R"({"entries":[1]})",
        R"({"entries":[{"path":"41","file":1}]})",
        R"({"entries":[{"kind":"file","path":"41"}]})",
        R"({"entries":[{"kind":"file","file":1}]})",
        R"({"entries":[{"kind":"dir"}]})",
        R"({"entries":[{"kind":"file","path":"412","file":1}]})",
        R"({"entries":[{"kind":"file","path":"4g","file":1}]})",
        R"({"entries":[{"kind":"file","path":"41","file":1.5}]})",
        R"({"entries":[{"kind":"file","path":"41","file":"1"}]})",
        R"({"entries":[{"kind":"dir","path":65}]})",
        // One bad member fails the whole listing.
        R"({"entries":[{"kind":"dir","path":"41"},{"kind":"file","path":"41"}]})",
    };
    for (const QByteArray &json : listings) {
        SCOPED_TRACE(json.toStdString());
        try {
            UnpackHelper::decodeListing(json, kScratch);
            // Reached when nothing was thrown. Without it a listing that decodes by mistake would
            // pass unnoticed.
            ADD_FAILURE() << "decoded";
        } catch (const ArchiveService::Failure &failure) {
            EXPECT_EQ(failure.message(), kDamaged);
        }
    }
}

TEST(UnpackHelperProgram, ExtractsEachHeaderLevelIntoNumberedFiles)
{
    // The service takes folders to search, so it is given the folder of the program and not the
    // program itself.
    const ChipTuneService service({QFileInfo(QStringLiteral(QUILLO_UNPACK_PROGRAM)).path()});
    for (const char *fixture : {"level0.lzh", "level1.lzh", "level2.lzh"}) {
        SCOPED_TRACE(fixture);
        test::TestTree tree;
        const QString scratch = tree.mkdir(QStringLiteral("scratch"));
        const std::vector<Entry> entries = UnpackHelper::extractLHA(
            service, QStringLiteral(QUILLO_LHA_FIXTURES) + u'/' + QLatin1String(fixture), scratch);
        // Stops here on a wrong count, because the entries are read by index below.
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[1].kind, Kind::folder);
        EXPECT_EQ(entries[1].path, QStringList{"MODS"});
        // Tells a tune that was not in the listing from one that came out empty.
        std::optional<QByteArray> tune;
        for (const Entry &entry : entries) {
            if (entry.kind != Kind::file)
                continue;
            // The files must lie directly in the scratch folder, even for a member whose own path
            // has a folder in it.
            EXPECT_EQ(QFileInfo(entry.file).path(), scratch);
            QFile file(entry.file);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << entry.path.join(u'/').toStdString();
            if (entry.path == QStringList{"MODS", "tune.mod"})
                tune = file.readAll();
        }
        EXPECT_EQ(entries[0].path, QStringList{"README.TXT"});
        EXPECT_EQ(entries[3].path, QStringList{"empty.bin"});
        ASSERT_TRUE(tune);
        ASSERT_EQ(tune->size(), 3000);
        // The formula that made the fixture's tune: byte 13 is (91 + 1) & 255 = 92. ASSERT ends
        // the loop at the first difference instead of reporting up to 3,000 of them.
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ(quint8(tune->at(i)), quint8((i * 7 + i / 13) & 255)) << i;
    }
}

TEST(UnpackHelperProgram, FailuresOfTheRun)
{
    test::TestTree tree;
    const QString scratch = tree.mkdir(QStringLiteral("scratch"));
    // Plain text, so it is neither an LHA nor a DMS archive and can serve both failures below.
    const QString archive = tree.writeFile(QStringLiteral("bad.lha"), "not an archive at all");

    // No helper installed: nothing runs.
    try {
        // The service gets an empty folder to search, so the missing program is the failure met,
        // before the bad archive matters.
        UnpackHelper::extractLHA(ChipTuneService({tree.mkdir(QStringLiteral("empty"))}), archive,
                                 scratch);
        ADD_FAILURE() << "ran";
    } catch (const ArchiveService::Failure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("QUILLO-UNPACK IS MISSING FROM THE APP"));
    }
    // The helper's own last line of error output passes through.
    const ChipTuneService service({QFileInfo(QStringLiteral(QUILLO_UNPACK_PROGRAM)).path()});
    // run is called directly here with the DMS arguments and limits. Its failure is caught as
    // ChipTuneService::Failure, where extractLHA's is caught as ArchiveService::Failure.
    try {
        UnpackHelper::run(service, {QStringLiteral("dms"), archive}, UnpackHelper::kDMSTimeout,
                          UnpackHelper::kDMSOutputCap);
        ADD_FAILURE() << "unpacked";
    } catch (const ChipTuneService::Failure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("NOT A DMS ARCHIVE"));
    }
}

} // namespace unpack_helper_test
} // namespace quillo
