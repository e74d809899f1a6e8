// quillo-unpack as the app runs it: real LHA archives made by another LHA writer, archives with
// headers built byte by byte, DMS archives built track by track and checked against xdms.

#include "support/SystemProgram.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillo {
namespace unpack_program_test {

// Both paths are string macros that the build has to define for this target; without them the file
// does not compile.
const QString kProgram = QStringLiteral(QUILLO_UNPACK_PROGRAM);
const QString kFixtures = QStringLiteral(QUILLO_LHA_FIXTURES);
// 80 tracks of 2 sides with 22 sectors of 512 bytes: 80 * 2 * 22 * 512 = 1,802,240, the size of a
// high-density disk image. A double-density image, with 11 sectors a side, is half of that.
constexpr qint64 kMaxDiskBytes = 1'802'240;
constexpr qint64 kMaxTotalBytes = qint64{1} << 30;

struct Outcome {
    // Stays -1 unless the program ended by itself, so a crash cannot be taken for an exit code of
    // 0.
    int status = -1;
    QByteArray out;
    QByteArray err;
    // What the app shows for a failed run.
    QString lastErrorLine() const
    {
        // Empty parts are skipped because output that ends in a newline would otherwise give an
        // empty last line: "a\nb\n" yields "b".
        const QStringList lines =
            QString::fromUtf8(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.last();
    }
};

// Runs the program to its end and collects both output streams whole. The function returns a
// value, so it can use EXPECT but not ASSERT, which needs a void function; callers check the
// status before they read the output as a listing or a disk.
Outcome runUnpack(const QStringList &arguments)
{
    QProcess process;
    process.start(kProgram, arguments);
    EXPECT_TRUE(process.waitForFinished(120'000)) << "quillo-unpack did not end";
    Outcome run;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// Bit-by-bit CRC-16 with the reflected polynomial 0xA001 and a start value of 0, used for both the
// LHA and the DMS checksums. The single byte 0x01 gives 0xC0C1, and no bytes at all give 0.
quint16 crc16(const QByteArray &bytes)
{
    quint16 crc = 0;
    for (const char c : bytes) {
        // The cast keeps a char of 0x80 or more from being sign-extended, which would also flip
        // the high byte of the CRC.
        crc ^= static_cast<quint8>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// Appends the low `bytes` bytes of the value, lowest first, as LHA headers store numbers:
// 0x5A210000 in 4 bytes becomes 00 00 21 5A. Higher bytes are dropped without a word.
void putLE(QByteArray &to, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        to.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The same with the highest byte first, as DMS headers store numbers: 0x6F in 2 bytes becomes 00
// 6F.
void putBE(QByteArray &to, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        to.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One member with a header of level 0 (`name` is the whole path) or level 2 (`name` goes into
// the file-name field, a Unix mode into its own field); `data` is stored as it is.
struct Member {
    // The five characters of the method as they stand in the header: "-lh0-" is stored data,
    // "-lhd-" a folder or link. The defaults here let a case name just the fields it cares about,
    // in the order of declaration.
    QByteArray method{};
    QByteArray name{};
    QByteArray data{};
    std::optional<quint32> declared{}; // the original size; data's size when absent
    std::optional<quint16> crc{};      // data's CRC when absent
    int level = 0;
    // Written for level 2 only; a level 0 member ignores it.
    std::optional<quint16> unixMode{};
};

// Builds header and data of one member. `fields` starts at the method, which sits at offset 2 in
// both levels, because the two bytes before it depend on the length of what follows and are put in
// front last. Any level other than 0 gets the level 2 layout.
QByteArray lhaMember(const Member &m)
{
    const quint32 declared = m.declared.value_or(static_cast<quint32>(m.data.size()));
    const quint16 crc = m.crc.value_or(crc16(m.data));
    QByteArray fields = m.method;
    // The packed size is the real size of the data even when `declared` lies, so a reader still
    // finds the next member where this one ends.
    putLE(fields, static_cast<quint64>(m.data.size()), 4);
    putLE(fields, declared, 4);
    QByteArray header;
    if (m.level == 0) {
        putLE(fields, 0x5A210000, 4); // a DOS date in 2025
        fields.append('\x20').append('\0');
        // The name's length has one byte, and so has the length of the whole header, which is 22
        // bytes plus the name here. Names must stay short enough for that.
        fields.append(static_cast<char>(m.name.size())).append(m.name);
        putLE(fields, crc, 2);
        // The level 0 checksum is the sum of the bytes from the method on, modulo 256. It has to
        // be taken after the last field is in place.
        quint8 sum = 0;
        for (const char c : fields)
            sum = static_cast<quint8>(sum + static_cast<quint8>(c));
        // The length byte counts neither itself nor the checksum: for "next.txt" it is 22 + 8 =
        // 30, in a header of 32 bytes.
        header.append(static_cast<char>(fields.size())).append(static_cast<char>(sum));
        header.append(fields);
    } else {
        // Level 2 keeps the time as seconds since 1970 instead of a DOS date, and the level byte
        // that follows lands at offset 20, where lhaMemberEnd looks for it.
        putLE(fields, 1'700'000'000, 4);
        fields.append('\x20').append('\x02');
        putLE(fields, crc, 2);
        fields.append('U');
        // An extended header's size counts its own two bytes and the type byte as well as the
        // content, hence the 3. The mode field below is 2 + 1 + 2 = 5 by the same rule.
        putLE(fields, m.name.size() + 3, 2);
        fields.append('\x01').append(m.name);
        if (m.unixMode) {
            putLE(fields, 5, 2);
            fields.append('\x50');
            putLE(fields, *m.unixMode, 2);
        }
        // A next size of zero ends the chain of extended headers; without it a reader would take
        // the member's data for another one.
        putLE(fields, 0, 2);
        // The level 2 length includes its own two bytes. With the name "b.bin" and no mode, the
        // fields take 32 bytes and the length is 34.
        putLE(header, static_cast<quint64>(fields.size()) + 2, 2);
        header.append(fields);
    }
    return header + m.data;
}

// Joins the members and closes with one zero byte, which stands where the next header's length
// would be and so marks the end.
QByteArray lhaArchive(const std::vector<Member> &members)
{
    QByteArray archive;
    for (const Member &m : members)
        archive += lhaMember(m);
    return archive + QByteArray(1, '\0');
}

Member storedMember(const QByteArray &name, const QByteArray &data)
{
    return {.method = "-lh0-", .name = name, .data = data};
}

// A destination folder with a sentinel file and a link to it beside it, which no run may touch.
class UnpackHelperProgramTest : public ::testing::Test
{
protected:
    // The archives go into a folder of their own beside the destination, so writing one does not
    // change the list of names that checkContained expects at the root.
    void SetUp() override
    {
        m_destination = m_tree.mkdir(QStringLiteral("dest"));
        m_tree.mkdir(QStringLiteral("archives"));
        m_sentinel = m_tree.writeFile(QStringLiteral("sentinel"), "keep");
        m_tree.symlink(m_sentinel, QStringLiteral("link-to-sentinel"));
    }

    QString writeArchive(const QByteArray &bytes, const QString &name = QStringLiteral("in.lzh"))
    {
        return m_tree.writeFile(QStringLiteral("archives/") + name, bytes);
    }

    // Only numbered regular files in the destination, their bytes within the cap, nothing new
    // or changed beside it. Returns the files' names.
    QStringList checkContained()
    {
        // Hidden and System are asked for so that dot files, broken links and special files show
        // up too; a plain listing would pass over them.
        const QFileInfoList found = QDir(m_destination)
                                        .entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
        QStringList names;
        qint64 total = 0;
        for (const QFileInfo &info : found) {
            // isFile follows links, so a link to a regular file would pass without the second
            // test.
            EXPECT_TRUE(info.isFile() && !info.isSymLink()) << info.fileName().toStdString();
            bool numeric = false;
            // toUInt gives 0 for a name that is not a number, and numbering starts at 1, so a file
            // named "0" fails here as well.
            EXPECT_GT(info.fileName().toUInt(&numeric), 0u);
            EXPECT_TRUE(numeric) << info.fileName().toStdString();
            total += info.size();
            names << info.fileName();
        }
        EXPECT_LE(total, kMaxTotalBytes);
        // entryList sorts by name, so the expected names have to stay in alphabetical order.
        EXPECT_EQ(
            QDir(m_tree.root())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList({"archives", "dest", "link-to-sentinel", "sentinel"}));
        EXPECT_EQ(m_tree.read(QStringLiteral("sentinel")), "keep");
        EXPECT_EQ(QFileInfo(m_tree.path(QStringLiteral("link-to-sentinel"))).symLinkTarget(),
                  m_sentinel);
        // The order is by name, which puts "10" before "2"; callers use the count and read the
        // files by number through extracted.
        return names;
    }

    QByteArray extracted(int number) const
    {
        return m_tree.read(QStringLiteral("dest/%1").arg(number));
    }

    test::TestTree m_tree;
    QString m_destination;
    QString m_sentinel;
};

struct Listed {
    QString kind;
    QByteArray path; // compared for files and folders
};

// The listing's entries; a file entry's number must name the next file in order.
std::vector<Listed> listingOf(const QByteArray &json)
{
    // After a parse error the document is empty and the result has no entries. The failure is
    // recorded here, and the caller's comparison of sizes then stops the check.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.left(200).toStdString();
    std::vector<Listed> entries;
    // Folders, links and unsupported members take no number. In the fixtures README.TXT is 1,
    // MODS/ has none, MODS/tune.mod is 2 and empty.bin is 3. A missing number reads as 0 and so
    // matches nothing.
    int nextFile = 1;
    for (const QJsonValue value : document.object().value(QStringLiteral("entries")).toArray()) {
        const QJsonObject item = value.toObject();
        Listed entry{item.value(QStringLiteral("kind")).toString(),
                     QByteArray::fromHex(item.value(QStringLiteral("path")).toString().toLatin1())};
        if (entry.kind == QStringLiteral("file"))
            EXPECT_EQ(item.value(QStringLiteral("file")).toInt(), nextFile++);
        else
            EXPECT_FALSE(item.contains(QStringLiteral("file")));
        entries.push_back(entry);
    }
    return entries;
}

void expectListing(const std::vector<Listed> &actual, const std::vector<Listed> &expected)
{
    // Must be an ASSERT: the loop indexes both lists by the expected size. It leaves only this
    // helper, so the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].kind, expected[i].kind);
        // Links and unsupported members are compared by kind alone, which is why the cases give
        // them an empty path.
        if (expected[i].kind == QStringLiteral("file") ||
            expected[i].kind == QStringLiteral("dir")) {
            EXPECT_EQ(actual[i].path, expected[i].path);
        }
    }
}

// Has to give exactly the bytes packed as README.TXT in the fixtures; a change to the text means
// new fixtures.
QByteArray readmeText()
{
    QByteArray text;
    for (int i = 0; i < 60; ++i)
        text += "line " + QByteArray::number(i) + " of a small text that lh5 squeezes well\n";
    return text;
}

// The content of MODS/tune.mod in the fixtures. i / 13 shifts the pattern slowly, so it does not
// simply repeat every 256 bytes: byte 100 is (700 + 7) & 0xFF = 195.
QByteArray tuneBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes.append(static_cast<char>((i * 7 + i / 13) & 0xFF));
    return bytes;
}

TEST_F(UnpackHelperProgramTest, UnpacksArchivesOfEachHeaderLevel)
{
    for (const char *fixture : {"level0.lzh", "level1.lzh", "level2.lzh"}) {
        SCOPED_TRACE(fixture);
        // Each run numbers its files from 1 again, so leftovers of the fixture before would
        // collide with the new files and spoil the count.
        QDir(m_destination).removeRecursively();
        m_tree.mkdir(QStringLiteral("dest"));
        const Outcome run = runUnpack({"lha", kFixtures + "/" + fixture, m_destination});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        expectListing(listingOf(run.out), {{"file", "README.TXT"},
                                           {"dir", "MODS/"},
                                           {"file", "MODS/tune.mod"},
                                           {"file", "empty.bin"}});
        // Four entries but three files: the folder is listed and not created. The count also
        // proves that the empty file exists, which its empty content alone would not.
        EXPECT_EQ(checkContained().size(), 3);
        EXPECT_EQ(extracted(1), readmeText());
        EXPECT_EQ(extracted(2), tuneBytes());
        EXPECT_EQ(extracted(3), QByteArray());
    }
}

TEST_F(UnpackHelperProgramTest, HostileHeadersEndInOneFailureOrStayInside)
{
    const QByteArray tooLarge = "THIS ARCHIVE IS TOO LARGE TO OPEN";
    const QByteArray damaged = "THIS ARCHIVE IS DAMAGED";
    std::vector<Member> folders;
    std::vector<Listed> folderListing;
    // One entry more than the cap. The same list without its last member serves as the case that
    // must still open, so both sides of the limit are tested.
    for (int i = 0; i < 10'001; ++i) {
        const QByteArray name = "d" + QByteArray::number(i) + "/";
        folders.push_back({.method = "-lhd-", .name = name});
        folderListing.push_back({"dir", name});
    }
    const std::vector<Member> tenThousand(folders.begin(), folders.end() - 1);
    folderListing.pop_back();
    QFile stalling(kFixtures + "/stalls-at-end.lzh");
    ASSERT_TRUE(stalling.open(QIODevice::ReadOnly));
    const QByteArray stallingArchive = stalling.readAll();
    // The limits are hit by what headers claim, not by large data. 0x80000000 is 2 GiB in one
    // member; two members of 600 MiB each pass alone but add up to 1,200 MiB, over the 1,024
    // allowed. The member that declares 4 of its 10 bytes carries the CRC of "0123", so it is
    // sound as far as it declares. The link has its target after the bar and the link type in its
    // mode.
    const struct {
        const char *name;
        QByteArray archive;
        QByteArray failure; // empty: unpacks
        std::vector<Listed> listing;
        std::vector<QByteArray> files;
    } cases[] = {
        {"a link is listed, not made",
         lhaArchive(
             {{.method = "-lhd-", .name = "evil|../sentinel", .level = 2, .unixMode = 0120777},
              storedMember("after.txt", "hello")}),
         {},
         {{"link", {}}, {"file", "after.txt"}},
         {"hello"}},
        {"an unknown method is listed, not extracted",
         lhaArchive({{.method = "-lh9-", .name = "odd.bin", .data = "packed?"},
                     storedMember("next.txt", "ok")}),
         {},
         {{"unsupported", {}}, {"file", "next.txt"}},
         {"ok"}},
        {"a path that climbs out lands in a numbered file, its climbing parts dropped",
         lhaArchive({storedMember("../../escape.txt", "out")}),
         {},
         {{"file", "escape.txt"}},
         {"out"}},
        {"a member that holds more than it declares gives only what it declares",
         lhaArchive({{.method = "-lh0-",
                      .name = "four.txt",
                      .data = "0123456789",
                      .declared = 4,
                      .crc = crc16("0123")},
                     storedMember("next.txt", "ok")}),
         {},
         {{"file", "four.txt"}, {"file", "next.txt"}},
         {"0123", "ok"}},
        {"10,000 entries open", lhaArchive(tenThousand), {}, folderListing, {}},
        {"10,001 entries do not", lhaArchive(folders), tooLarge, {}, {}},
        {"2 GiB declared",
         lhaArchive(
             {{.method = "-lh0-", .name = "big.bin", .data = "abc", .declared = 0x80000000u}}),
         tooLarge,
         {},
         {}},
        {"more than 1 GiB declared in total",
         lhaArchive({{.method = "-lh0-", .name = "a.bin", .data = "abc", .declared = 600u << 20},
                     {.method = "-lh0-",
                      .name = "b.bin",
                      .data = "abc",
                      .declared = 600u << 20,
                      .level = 2}}),
         tooLarge,
         {},
         {}},
        {"a bad CRC",
         lhaArchive({{.method = "-lh0-",
                      .name = "a.txt",
                      .data = "hello",
                      .crc = quint16(crc16("hello") ^ 1)}}),
         damaged,
         {},
         {}},
        {"a member that holds less than it declares",
         lhaArchive({{.method = "-lh0-",
                      .name = "short.txt",
                      .data = "0123",
                      .declared = 10,
                      .crc = crc16("0123")}}),
         damaged,
         {},
         {}},
        {"no archive at all", "plain text, not an archive\n", damaged, {}, {}},
        {"a member that ends with the file", stallingArchive, damaged, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_destination).removeRecursively();
        m_tree.mkdir(QStringLiteral("dest"));
        const Outcome run = runUnpack({"lha", writeArchive(c.archive), m_destination});
        // Runs before the branch on success, because a failed run has to stay inside the
        // destination too.
        const QStringList files = checkContained();
        if (!c.failure.isEmpty()) {
            EXPECT_NE(run.status, 0);
            EXPECT_EQ(run.lastErrorLine(), QString::fromLatin1(c.failure));
            // Sizes and counts are known from the headers, so these failures must come before the
            // first file. Damage such as a bad CRC may show up during extraction, so files may
            // remain there.
            if (c.failure == tooLarge) {
                EXPECT_TRUE(files.isEmpty()) << "written before the caps were checked";
            }
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        expectListing(listingOf(run.out), c.listing);
        ASSERT_EQ(files.size(), static_cast<qsizetype>(c.files.size()));
        for (std::size_t i = 0; i < c.files.size(); ++i)
            EXPECT_EQ(extracted(static_cast<int>(i) + 1), c.files[i]);
    }
}

// Where the member whose header starts at `at` ends: its header (levels 0 and 1: the length
// byte and two more; level 2: a 16-bit length), then the packed size (for level 1 counting its
// extended headers).
qint64 lhaMemberEnd(const QByteArray &archive, qint64 at)
{
    // Unsigned bytes are needed here: a packed size with a byte of 0x80 or more would otherwise
    // turn negative.
    const auto byte = [&](qint64 i) { return static_cast<quint8>(archive.at(i)); };
    // Byte 20 holds the level. A level 0 header with the length byte 30 and 2 packed bytes ends at
    // 30 + 2 + 2 = 34 after its start.
    const qint64 header = byte(at + 20) == 2 ? byte(at) | byte(at + 1) << 8 : byte(at) + 2;
    const qint64 packed =
        byte(at + 7) | byte(at + 8) << 8 | byte(at + 9) << 16 | qint64(byte(at + 10)) << 24;
    return at + header + packed;
}

// liblhasa reports a header it cannot read as the archive's end: an archive cut inside a header
// must not pass for the members before the cut.
TEST_F(UnpackHelperProgramTest, AnArchiveCutInsideAHeaderIsDamaged)
{
    for (const char *fixture : {"level0.lzh", "level1.lzh", "level2.lzh"}) {
        QFile file(kFixtures + "/" + fixture);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        // The second member is the folder MODS/, which has no packed data, so the end of that
        // member is also the end of its header. README.TXT before it stays intact in each of the
        // damaged variants.
        const qint64 second = lhaMemberEnd(whole, 0);
        const qint64 third = lhaMemberEnd(whole, second);
        ASSERT_EQ(whole.at(whole.size() - 1), '\0') << "the end mark";
        QByteArray spoilt = whole;
        spoilt[second] = 5; // a header length below any level's least
        // Two shapes must still open: an archive that stops cleanly after its last member without
        // the zero byte, and one with padding after that byte.
        const struct {
            std::string name;
            QByteArray archive;
            int files; // -1: damaged
        } cases[] = {
            {"cut after the second header's first byte", whole.left(second + 1), -1},
            {"cut inside the second header's method", whole.left(second + 5), -1},
            {"cut one byte before the second header's end", whole.left(third - 1), -1},
            {"the second header's length spoilt", spoilt, -1},
            {"without its end mark", whole.left(whole.size() - 1), 3},
            {"padded after its end mark", whole + QByteArray(128, '\x1a'), 3},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(fixture) + ": " + c.name);
            QDir(m_destination).removeRecursively();
            m_tree.mkdir(QStringLiteral("dest"));
            const Outcome run = runUnpack({"lha", writeArchive(c.archive), m_destination});
            const QStringList files = checkContained();
            if (c.files < 0) {
                EXPECT_NE(run.status, 0);
                EXPECT_EQ(run.lastErrorLine(), QStringLiteral("THIS ARCHIVE IS DAMAGED"));
                // Even the sound first member must not be written: the whole chain of headers has
                // to be checked before extraction starts.
                EXPECT_TRUE(files.isEmpty()) << "written before the end was checked";
                continue;
            }
            EXPECT_EQ(run.status, 0) << run.err.toStdString();
            EXPECT_EQ(files.size(), c.files);
        }
    }
}

TEST_F(UnpackHelperProgramTest, NeverWritesThroughALink)
{
    const QString archive = kFixtures + "/level0.lzh";
    // A link where the first file goes, and a destination that is itself a link.
    m_tree.symlink(m_sentinel, QStringLiteral("dest/1"));
    Outcome run = runUnpack({"lha", archive, m_destination});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.lastErrorLine(), QStringLiteral("COULD NOT WRITE THE UNPACKED FILES"));
    // Removes the link itself, not the sentinel it points to; left in place it would make
    // checkContained fail at the end.
    QFile::remove(m_tree.path(QStringLiteral("dest/1")));

    // The link is made inside archives/, since a new name at the root would break the list that
    // checkContained compares.
    const QString linkedFolder = m_tree.symlink(m_destination, QStringLiteral("archives/dest"));
    run = runUnpack({"lha", archive, linkedFolder});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.lastErrorLine(), QStringLiteral("COULD NOT WRITE THE UNPACKED FILES"));
    QFile::remove(linkedFolder);
    EXPECT_TRUE(checkContained().isEmpty());
}

// A DMS archive of the given tracks, each stored without compression; high density with
// tracks of 22 sectors a side.
QByteArray dmsArchive(int lowest, int highest, const std::function<QByteArray(int)> &track,
                      const std::function<void(QByteArray &)> &spoil = {}, bool highDensity = false)
{
    // Tracks are built before the file header, which needs their packed and unpacked totals. The
    // range includes both `lowest` and `highest`.
    QByteArray tracks;
    qint64 unpacked = 0;
    for (int t = lowest; t <= highest; ++t) {
        const QByteArray data = track(t);
        quint16 sum = 0;
        for (const char c : data)
            sum = static_cast<quint16>(sum + static_cast<quint8>(c));
        // The track header has 20 bytes: the mark, the number, two zero bytes, three sizes, flags
        // and mode, the sum, the data's CRC and the header's own CRC. The three sizes are equal
        // because nothing is compressed.
        QByteArray header = "TR";
        putBE(header, t, 2);
        putBE(header, 0, 2);
        for (int k = 0; k < 3; ++k)
            putBE(header, data.size(), 2);
        header.append('\0').append('\0'); // flags, mode: stored
        putBE(header, sum, 2);
        putBE(header, crc16(data), 2);
        // Covers the 18 bytes before it, so it has to be the last field added.
        putBE(header, crc16(header), 2);
        tracks += header + data;
        unpacked += data.size();
    }
    // These fields take 50 bytes. With "DMS!" in front and the CRC behind, the first track starts
    // at offset 56, a number the damage cases below rely on.
    QByteArray info;
    putBE(info, 0, 4);
    putBE(info, highDensity ? 0x10 : 0, 4); // the disk's flags
    putBE(info, 0, 4);
    putBE(info, lowest, 2);
    putBE(info, highest, 2);
    putBE(info, tracks.size(), 4);
    putBE(info, unpacked, 4);
    info.append(QByteArray(14, '\0'));
    putBE(info, 0, 4);
    putBE(info, 0x6F, 2);
    putBE(info, 0x6F, 2);
    putBE(info, 0, 4); // disk type, compression mode
    QByteArray archive = "DMS!" + info;
    putBE(archive, crc16(info), 2);
    archive += tracks;
    // Called after the checksums are in place, so the damage it does is not covered by a matching
    // CRC.
    if (spoil)
        spoil(archive);
    return archive;
}

// Tracks differ from their first byte on: track 10 starts with 310 & 0xFF = 54 and track 11 with
// 85. A track written to the wrong place therefore cannot go unnoticed.
QByteArray patternTrack(int t, int sectors)
{
    QByteArray data(sectors * 2 * 512, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((t * 31 + i * 7) & 0xFF);
    return data;
}

QByteArray ddTrack(int t)
{
    return patternTrack(t, 11);
}

TEST_F(UnpackHelperProgramTest, DmsTracksLandAtTheirPlaceInTheDisk)
{
    const QString xdms = test::findProgram(QStringLiteral("xdms"));
    ASSERT_FALSE(xdms.isEmpty()) << "xdms is missing";
    const struct {
        const char *name;
        int lowest;
        int highest;
        bool highDensity;
        // Tracks 80 and 81 of the last case lie past the disk's 80 tracks. xdms writes them, the
        // helper must not, so just 78 and 79 are compared.
        int xdmsTracks; // of the tracks xdms unpacks, those of the disk
    } cases[] = {
        {"a whole disk", 0, 79, false, 80},
        {"three tracks", 10, 12, false, 3},
        {"a whole high-density disk", 0, 79, true, 80},
        {"tracks past a high-density disk's end", 78, 81, true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int sectors = c.highDensity ? 22 : 11;
        const qint64 trackBytes = sectors * 2 * 512;
        const QString archive =
            writeArchive(dmsArchive(
                             c.lowest, c.highest, [&](int t) { return patternTrack(t, sectors); },
                             {}, c.highDensity),
                         QStringLiteral("disk.dms"));
        const Outcome run = runUnpack({"dms", archive});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        // The output is a whole disk however few tracks the archive has; the rest is zeros. Tracks
        // 10 to 12 at 11,264 bytes each start at offset 112,640 and fill 33,792 bytes of 901,120.
        ASSERT_EQ(run.out.size(), 80 * trackBytes);
        EXPECT_LE(run.out.size(), kMaxDiskBytes);

        // xdms writes the tracks it holds one after the other.
        const QString adf = m_tree.path(QStringLiteral("archives/disk.adf"));
        const auto reference = test::runProgram(xdms, {"-q", "u", archive, "+" + adf});
        ASSERT_EQ(reference.status, 0) << reference.output.toStdString();
        const QByteArray tracks = m_tree.read(QStringLiteral("archives/disk.adf"));
        // Removed so that the next case cannot read this one's output.
        QFile::remove(adf);
        const qint64 offset = c.lowest * trackBytes;
        const qint64 length = c.xdmsTracks * trackBytes;
        EXPECT_EQ(run.out.mid(offset, length), tracks.left(length));
        EXPECT_EQ(run.out.left(offset), QByteArray(offset, '\0'));
        EXPECT_EQ(run.out.mid(offset + length), QByteArray(run.out.size() - offset - length, '\0'));
    }
}

TEST_F(UnpackHelperProgramTest, BadDmsArchivesFailWithTheirText)
{
    // One byte over 16 MiB, with the right signature, so that the size is the one reason to refuse
    // it.
    QByteArray oversized(16 * 1024 * 1024 + 1, '\0');
    oversized.replace(0, 4, "DMS!");
    // Offsets count from the 56 bytes of file header and 20 of track header: the flipped bit is in
    // byte 100 of track 0's data, and the cut leaves 5,000 of its 11,264 bytes.
    const struct {
        const char *name;
        QByteArray archive;
        const char *failure;
    } cases[] = {
        {"no signature", "XMS!" + dmsArchive(0, 0, ddTrack).mid(4), "NOT A DMS ARCHIVE"},
        {"a track's data spoilt",
         dmsArchive(0, 1, ddTrack, [](QByteArray &a) { a[56 + 20 + 100] ^= 1; }),
         "THIS ARCHIVE IS DAMAGED"},
        {"cut short", dmsArchive(0, 1, ddTrack).left(56 + 20 + 5000), "THIS ARCHIVE IS DAMAGED"},
        {"a file past the largest DMS archive", oversized, "THIS ARCHIVE IS TOO LARGE TO OPEN"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = runUnpack({"dms", writeArchive(c.archive, QStringLiteral("bad.dms"))});
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.lastErrorLine(), QString::fromLatin1(c.failure));
        EXPECT_LE(run.out.size(), kMaxDiskBytes);
    }
}

} // namespace unpack_program_test
} // namespace quillo
