/*
 * Checks the ZIP and gzip reader against archives written by libzip and against archives put
 * together byte by byte, so that a single field can be made to lie. The small builders make Record
 * values, buildZip turns them into an archive, and endWith adjusts its end record. A test then
 * reads the directory from memory or from a file, and hands the resulting entries with the same
 * source to extract. Refusals are compared by their exact text through failureOf, while errors
 * from the file system arrive as std::system_error. Where unzip is installed, it confirms that the
 * fixtures themselves are sound.
 */
#include "chip/ZipArchive.h"

#include "support/SystemProgram.h"
#include "support/TestTree.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace quillo::zip_archive_test {

using ZipArchive::DataSource;
using ZipArchive::Directory;
using ZipArchive::Entry;
using ZipArchive::FileSource;

const QString kNotAZip = QStringLiteral("NOT A ZIP ARCHIVE");
const QString kZip64 = QStringLiteral("ZIP64 IS NOT SUPPORTED");
const QString kSplit = QStringLiteral("SPLIT ZIPS ARE NOT SUPPORTED");
const QString kTooLarge = QStringLiteral("THIS ZIP IS TOO LARGE TO OPEN");
const QString kDamaged = QStringLiteral("THIS ZIP IS DAMAGED");
const QString kLarger = QStringLiteral("ZIP ENTRY IS LARGER THAN IT SAYS");
// Returned by failureOf on success, so tables can hold the expected result of good and bad cases
// in the same field.
const QString kNoFailure = QStringLiteral("(no failure)");

// Runs the operation and gives the text of its ZipArchive::Failure. Other exceptions pass through
// and fail the test, so an unexpected kind of error is not mistaken for a refusal.
template <typename Operation> QString failureOf(Operation &&operation)
{
    try {
        operation();
    } catch (const ZipArchive::Failure &failure) {
        return failure.message();
    }
    return kNoFailure;
}

// Low byte first, as ZIP and gzip store their numbers.
QByteArray le16(quint16 v)
{
    const char bytes[2] = {char(v & 0xFF), char(v >> 8)};
    return QByteArray(bytes, 2);
}

// Built from two halves, the low one first: 0x04034B50 becomes 50 4B 03 04, the "PK" mark of a
// local header.
QByteArray le32(quint32 v)
{
    return le16(quint16(v)) + le16(quint16(v >> 16));
}

quint32 crcOf(const QByteArray &data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

// Compresses to a bare DEFLATE stream. The negative window size leaves out zlib's own header and
// checksum, which neither ZIP entries nor gzip members contain.
QByteArray rawDeflate(const QByteArray &data)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the worst case, so a single call with Z_FINISH can reach the end
    // of the stream; the buffer is cut to the real length afterwards.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Bytes that compress to about half: compressed and uncompressed both span several reads.
QByteArray halfCompressible(qsizetype size)
{
    // A fixed seed makes the bytes the same in each run. The values are 16 letters, about 4 bits
    // of information in each 8-bit byte, which is where the factor of a half comes from.
    QByteArray data(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes the bits from 16 up, since the lowest bits of such a generator repeat after very
        // few steps.
        data[i] = char('a' + (state >> 16) % 16);
    }
    return data;
}

// One member of a hand-built archive: its local header and data, and its central record.
struct Record {
    QByteArray name;
    QByteArray data; // the bytes after the local header, as stored
    quint16 method = 0;
    quint32 crc = 0;
    // These fields go into both the local header and the central record as they are; buildZip does
    // not correct them against the data, so a test can make them lie.
    quint32 compressedSize = 0;
    quint32 size = 0;
    // 3 stands for Unix, which makes the upper 16 bits of the attributes a Unix mode. The default
    // is a regular file with mode 0644.
    quint8 host = 3;
    quint32 attributes = 0100644u << 16;
    // Bit 0 marks an encrypted entry.
    quint8 flags = 0;
    quint16 diskStart = 0;
    std::optional<quint32> localOffset; // written into the record instead of the real one
    // Must be the index of an earlier record, because buildZip looks up an offset it has already
    // noted.
    int sharesDataOf = -1;              // no local header of its own: points at that record's
};

// The base of the other builders: no compression, so both sizes are the content's length.
Record stored(const QByteArray &name, const QByteArray &content)
{
    Record r;
    r.name = name;
    r.data = content;
    r.crc = crcOf(content);
    r.compressedSize = r.size = quint32(content.size());
    return r;
}

// The CRC and the uncompressed size stay those of the content; only data, method and compressed
// size change.
Record deflated(const QByteArray &name, const QByteArray &content)
{
    Record r = stored(name, content);
    r.data = rawDeflate(content);
    r.method = 8;
    r.compressedSize = quint32(r.data.size());
    return r;
}

// Sets the folder type in the mode but adds no slash, so the name passed in should end in one.
Record folder(const QByteArray &name)
{
    Record r = stored(name, {});
    r.attributes = 040755u << 16;
    return r;
}

struct End {
    quint16 disk = 0;
    quint16 directoryDisk = 0;
    // The optional fields replace the computed value when set; left empty, buildZip writes the
    // true one.
    std::optional<quint16> count;
    std::optional<quint32> directorySize;
    std::optional<quint32> directoryOffset;
    QByteArray comment;
    bool zip64Locator = false;
};

// Lets a case change one field of the end record inside an initializer list, where a statement
// could not stand.
template <typename Change> End endWith(Change change)
{
    End end;
    change(end);
    return end;
}

// Writes local headers with their data, then the central directory, then the end record. That
// order is needed because the directory holds the local offsets, and the end record the
// directory's size and offset.
QByteArray buildZip(const std::vector<Record> &records, const End &end = {})
{
    QByteArray out;
    std::vector<quint32> offsets;
    for (const Record &r : records) {
        if (r.sharesDataOf >= 0) {
            // No bytes are written for such a record: its central record just points at the
            // earlier local header. at() throws if that record does not come first.
            offsets.push_back(offsets.at(size_t(r.sharesDataOf)));
            continue;
        }
        // Noted before the header is appended, so it is the position of the header's first byte.
        offsets.push_back(quint32(out.size()));
        out += le32(0x04034B50) + le16(20) + le16(r.flags) + le16(r.method) + le32(0) +
               le32(r.crc) + le32(r.compressedSize) + le32(r.size) + le16(quint16(r.name.size())) +
               le16(0) + r.name + r.data;
    }
    const auto directoryOffset = quint32(out.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const Record &r = records[i];
        // The fixed part has 46 bytes, followed by the name. The creator field holds the host in
        // its high byte, so host 3 with version 20 is stored as 14 03.
        out += le32(0x02014B50) + le16(quint16(r.host << 8 | 20)) + le16(20) + le16(r.flags) +
               le16(r.method) + le32(0) + le32(r.crc) + le32(r.compressedSize) + le32(r.size) +
               le16(quint16(r.name.size())) + le16(0) + le16(0) + le16(r.diskStart) + le16(0) +
               le32(r.attributes) + le32(r.localOffset.value_or(offsets[i])) + r.name;
    }
    const auto directorySize = quint32(out.size()) - directoryOffset;
    // The locator's 20 bytes sit directly before the end record, the place where a ZIP64 reader
    // looks for them.
    if (end.zip64Locator)
        out += le32(0x07064B50) + QByteArray(16, '\0');
    const auto count = quint16(records.size());
    // Of the two counts just the second, the total, can be overridden; the first keeps the real
    // number. With no comment the end record has 22 bytes.
    out += le32(0x06054B50) + le16(end.disk) + le16(end.directoryDisk) + le16(count) +
           le16(end.count.value_or(count)) + le32(end.directorySize.value_or(directorySize)) +
           le32(end.directoryOffset.value_or(directoryOffset)) + le16(quint16(end.comment.size())) +
           end.comment;
    return out;
}

// The files have no content, so such an archive meets the cap on records and not the one on sizes.
std::vector<Record> manyEmptyFiles(int count)
{
    std::vector<Record> records;
    records.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        records.push_back(stored("f" + QByteArray::number(i), {}));
    return records;
}

// A folder gets a slash at its end, so that tests can tell "a" from "a/" in a list of plain
// strings.
QString joined(const Entry &entry)
{
    return entry.path.join(u'/') + (entry.isDirectory ? QStringLiteral("/") : QString());
}

QStringList pathsOf(const Directory &directory)
{
    QStringList paths;
    for (const Entry &entry : directory.entries)
        paths.append(joined(entry));
    return paths;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Archives written by libzip, as other programs write them: every entry comes back as libzip
// stored it and as unzip lists it, and every file extracts byte for byte.
TEST(ZipArchiveTest, ReadsAndExtractsArchivesWrittenByLibzip)
{
    test::TestTree tree;
    const QString archive = tree.path(QStringLiteral("songs.zip"));
    // libzip does not copy these buffers and reads them when the archive is closed, so they have
    // to live until zip_close.
    const struct {
        QByteArray name;
        QByteArray content;
        bool store;
    } files[] = {
        {"readme.txt", "hello, tracker\n", true},
        {"empty.txt", {}, true},
        {"Songs/long.bin", QByteArray(3 * 1024 * 1024 + 17, 'x'), false},
        {"Songs/noise.bin", halfCompressible(3 * 1024 * 1024 + 5), false},
        {"Grüße/ü.mod", "utf-8 name", false},
        {"\x81"
         "ber.mod",
         "code page 437 name", true},
    };
    int error = 0;
    // ZIP_EXCL makes libzip fail if the archive is already there, rather than add to it.
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    ASSERT_NE(zip, nullptr) << error;
    ASSERT_GE(zip_dir_add(zip, "Songs", 0), 0);
    for (const auto &f : files) {
        zip_source_t *source =
            zip_source_buffer(zip, f.content.constData(), zip_uint64_t(f.content.size()), 0);
        const zip_int64_t index = zip_file_add(zip, f.name.constData(), source, 0);
        ASSERT_GE(index, 0) << zip_strerror(zip);
        zip_set_file_compression(zip, zip_uint64_t(index), f.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 0);
    }
    // Here libzip does the writing; until this call there is no finished archive to read.
    ASSERT_EQ(zip_close(zip), 0);

    const FileSource source(archive);
    EXPECT_EQ(source.size(), QFileInfo(archive).size());
    const Directory directory = ZipArchive::readDirectory(source);
    EXPECT_TRUE(directory.skipped.isEmpty());
    EXPECT_EQ(pathsOf(directory),
              QStringList({"Songs/", "readme.txt", "empty.txt", "Songs/long.bin", "Songs/noise.bin",
                           "Grüße/ü.mod", "über.mod"}));
    ASSERT_EQ(directory.entries.size(), std::size(files) + 1);
    EXPECT_TRUE(directory.entries[0].isDirectory);

    const QString out = tree.mkdir(QStringLiteral("out"));
    for (size_t i = 0; i < std::size(files); ++i) {
        // The folder was added first and is entry 0, so file i is entry i + 1.
        const Entry &entry = directory.entries[i + 1];
        SCOPED_TRACE(joined(entry).toStdString());
        EXPECT_FALSE(entry.isDirectory);
        EXPECT_EQ(entry.method, files[i].store ? 0 : 8);
        EXPECT_EQ(entry.size, files[i].content.size());
        EXPECT_EQ(entry.crc, crcOf(files[i].content));
        // The destination is a number chosen by the test: extract writes where it is told, and the
        // name in the archive plays no part in it.
        const QString destination = out + QStringLiteral("/%1").arg(i);
        ZipArchive::extract(entry, source, destination);
        EXPECT_EQ(readFile(destination), files[i].content);
    }
    // The deflated files span several reads of input and many steps of output.
    EXPECT_GT(directory.entries[4].compressedSize, 1024 * 1024);

    const QString unzip = test::findProgram(QStringLiteral("unzip"));
    // Stands last among the checks that need no other program, so a machine without unzip still
    // runs those.
    if (unzip.isEmpty())
        GTEST_SKIP() << "unzip is not installed: the listing was not cross-checked";
    const ProcessRunner::Result listing =
        test::runProgram(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    ASSERT_EQ(listing.status, 0) << listing.output.toStdString();
    // All but the code page 437 name, which unzip shows in the locale's own way.
    const QStringList names = listing.output.split(u'\n', Qt::SkipEmptyParts);
    // One folder and six files. The name in code page 437 comes last, so comparing the first six
    // leaves it out.
    ASSERT_EQ(names.size(), 7);
    EXPECT_EQ(names.first(6), pathsOf(directory).first(6));
}

// Names are split at both slashes, decoded as UTF-8 or else code page 437, and kept raw: the
// caller cleans "." and ".." components. Mac metadata and names without components are left
// out without a count.
TEST(ZipArchiveTest, SplitsAndDecodesNamesAndLeavesMacMetadataOut)
{
    // Runs of slashes give no empty pieces: "mixed/\\//d.mod" has just "mixed" and "d.mod". The
    // byte 0x81 cannot start a UTF-8 character and is ü in code page 437. One bad byte moves the
    // whole name to that code page, so 0xC3 before a bracket becomes ├. "not._hidden.mod" stays
    // because "._" counts at the start of a piece and not inside it.
    const struct {
        QByteArray name;
        const char *path; // joined with "/", a folder ending in "/"; empty when left out
    } cases[] = {
        {"Songs/a/b.mod", "Songs/a/b.mod"},
        {"Songs\\DOS\\c.mod", "Songs/DOS/c.mod"},
        {"mixed/\\//d.mod", "mixed/d.mod"},
        {"../../escape.mod", "../../escape.mod"},
        {"./here.mod", "./here.mod"},
        {"/absolute/e.mod", "absolute/e.mod"},
        {"C:\\dos\\f.mod", "C:/dos/f.mod"},
        {"Folder/", "Folder/"},
        {"Backslash folder\\", "Backslash folder/"},
        {"Grüße.mod", "Grüße.mod"},
        {"\x81"
         "ber.mod",
         "über.mod"},
        // Not UTF-8 (a lead byte without its continuation): all of it is code page 437.
        {"\xC3(\xE1\xFE.mod", "├(ß■.mod"},
        {"__MACOSX/a.mod", ""},
        {"songs/.DS_Store", ""},
        {"x/._y/z.mod", ""},
        {"._top.mod", ""},
        {"/", ""},
        {"\\//", ""},
        {"", ""},
        {"not._hidden.mod", "not._hidden.mod"},
    };
    std::vector<Record> records;
    QStringList expected;
    for (const auto &c : cases) {
        // The content is the same throughout, so a name is the one reason for an entry to be left
        // out.
        records.push_back(stored(c.name, "x"));
        if (*c.path)
            expected.append(QString::fromUtf8(c.path));
    }
    const Directory directory = ZipArchive::readDirectory(DataSource(buildZip(records)));
    EXPECT_EQ(pathsOf(directory), expected);
    // Metadata and names without pieces vanish silently, unlike the entries the next test finds in
    // the tally.
    EXPECT_TRUE(directory.skipped.isEmpty());
}

// Links, encrypted entries and other methods are counted, not extracted; folders pass every test
// but the link test.
TEST(ZipArchiveTest, TalliesEntriesItWillNotExtract)
{
    const auto record = [](const QByteArray &name, quint8 host, quint32 mode, quint8 flags,
                           quint16 method) {
        // The data is plain text whatever method is claimed. That is enough here, since reading
        // the directory does not unpack anything.
        Record r = stored(name, "data");
        r.host = host;
        r.attributes = mode << 16;
        r.flags = flags;
        r.method = method;
        return r;
    };
    // Link bits count only when the host is Unix, so the DOS file is kept. An entry that is
    // encrypted and uses method 99 is tallied as encrypted, which shows that this test comes
    // before the one on methods. The locked Mac metadata is dropped before it can be counted at
    // all.
    const std::vector<Record> records = {
        record("link", 3, 0120777, 0, 0),
        record("link folder/", 3, 0120755, 0, 0),
        record("dos file with link bits", 0, 0120777, 0, 0),
        record("locked.mod", 3, 0100644, 1, 8),
        record("locked aes.mod", 3, 0100644, 1, 99),
        record("locked folder/", 3, 040755, 1, 99),
        record("bzip2.mod", 3, 0100644, 0, 12),
        record("aes.mod", 3, 0100644, 0, 99),
        record("plain.mod", 3, 0100644, 0, 0),
        record("__MACOSX/._locked.mod", 3, 0100644, 1, 8),
    };
    const Directory directory = ZipArchive::readDirectory(DataSource(buildZip(records)));
    EXPECT_EQ(pathsOf(directory),
              QStringList({"dos file with link bits", "locked folder/", "plain.mod"}));
    const QMap<QString, qint64> tally = {{"LINK", 2}, {"ENCRYPTED", 2}, {"UNSUPPORTED METHOD", 2}};
    EXPECT_EQ(directory.skipped, tally);
    // Entry 1 is the locked folder: it is accepted with its odd method number unchanged, as a
    // folder has no data to unpack.
    EXPECT_EQ(directory.entries[1].method, 99);
}

// Each broken or hostile directory ends in its one failure, never in a partial list.
TEST(ZipArchiveTest, RefusesBrokenAndHostileDirectories)
{
    const QByteArray good = buildZip({stored("a.mod", "abc"), deflated("b.mod", "bbbbbbbb")});
    // The record is changed before the archive is built, so the offsets and sizes of the directory
    // still fit and the changed field is the one fault.
    const auto withRecord = [](auto change) {
        Record r = stored("a.mod", "abc");
        change(r);
        return buildZip({r});
    };
    QByteArray badSignature = good;
    // The first match is the first central record, as local headers have a different mark; the
    // third byte of its signature is overwritten.
    badSignature[good.indexOf("PK\x01\x02") + 2] = 9;
    QByteArray shortDirectory = good;
    // Takes ten bytes out of the directory's end but leaves the end record's size and offset
    // alone, so the directory it describes now runs into the end record itself.
    shortDirectory.remove(good.indexOf("PK\x05\x06") - 10, 10);
    // Claims a size without having any data. Totals are added up from the directory, so no
    // gigabyte has to be built.
    const auto sized = [](const QByteArray &name, quint32 size) {
        Record r = stored(name, {});
        r.compressedSize = r.size = size;
        return r;
    };

    // An end record has at least 22 bytes, and the shortest case has 21. A comment can be 65,535
    // bytes long, so 65,536 bytes after the record put it one out of reach. Without an end record,
    // a start that looks like a local header means damaged and other bytes mean no ZIP at all.
    // 0x20000000 is 512 MiB, so two of them and one byte pass 1 GiB. A directory of 46 + 4 bytes
    // ends inside the five-letter name.
    const struct {
        const char *name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"empty", {}, kNotAZip},
        {"shorter than an end record", QByteArray("PK\x05\x06", 4) + QByteArray(17, '\0'),
         kNotAZip},
        {"garbage", halfCompressible(100000), kNotAZip},
        {"end record just out of reach", good + QByteArray(65536, ' '), kDamaged},
        {"first half", good.left(good.size() / 2), kDamaged},
        {"first half after other bytes", "MZ" + good.left(good.size() / 2), kNotAZip},
        {"ZIP64 locator",
         buildZip({stored("a", "a")}, endWith([](End &e) { e.zip64Locator = true; })), kZip64},
        {"ZIP64 count", buildZip({}, endWith([](End &e) { e.count = 0xFFFF; })), kZip64},
        {"ZIP64 directory size",
         buildZip({}, endWith([](End &e) { e.directorySize = 0xFFFFFFFF; })), kZip64},
        {"ZIP64 directory offset",
         buildZip({}, endWith([](End &e) { e.directoryOffset = 0xFFFFFFFF; })), kZip64},
        {"ZIP64 compressed size", withRecord([](Record &r) { r.compressedSize = 0xFFFFFFFF; }),
         kZip64},
        {"ZIP64 size", withRecord([](Record &r) { r.size = 0xFFFFFFFF; }), kZip64},
        {"ZIP64 local offset", withRecord([](Record &r) { r.localOffset = 0xFFFFFFFF; }), kZip64},
        {"ZIP64 disk start", withRecord([](Record &r) { r.diskStart = 0xFFFF; }), kZip64},
        {"second disk", buildZip({stored("a", "a")}, endWith([](End &e) { e.disk = 1; })), kSplit},
        {"directory on another disk",
         buildZip({stored("a", "a")}, endWith([](End &e) { e.directoryDisk = 1; })), kSplit},
        {"10,001 records", buildZip(manyEmptyFiles(10001)), kTooLarge},
        {"directory above 64 MiB",
         buildZip({}, endWith([](End &e) { e.directorySize = 64 * 1024 * 1024 + 1; })), kTooLarge},
        {"1 GiB and one byte",
         buildZip({sized("a", 0x20000000), sized("b", 0x20000000), sized("c", 1)}), kTooLarge},
        {"directory past the end record", shortDirectory, kDamaged},
        {"directory outside the archive",
         buildZip({}, endWith([](End &e) { e.directorySize = 1; })), kDamaged},
        {"more records than the directory holds",
         buildZip({stored("a", "a")}, endWith([](End &e) { e.count = 2; })), kDamaged},
        {"record signature", badSignature, kDamaged},
        {"name past the directory",
         buildZip({stored("a.mod", "abc")}, endWith([](End &e) { e.directorySize = 46 + 4; })),
         kDamaged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { ZipArchive::readDirectory(DataSource(c.bytes)); }), c.message);
    }
}

// The limits are inclusive, and the end record is found anywhere in reach, the last one first.
TEST(ZipArchiveTest, AcceptsArchivesAtTheirLimits)
{
    const auto sized = [](const QByteArray &name, quint32 size) {
        Record r = stored(name, {});
        r.compressedSize = r.size = size;
        return r;
    };
    // Added to files that already make up exactly 1 GiB, so counting its 1,000 bytes would tip the
    // archive over the limit.
    Record bigFolder = folder("folders do not count/");
    bigFolder.size = 1000;
    // Put into another archive's comment, it is the last end record in the file. It describes zero
    // entries, and that answer is expected instead of the one real entry.
    const QByteArray hidden = buildZip({}); // an end record of an empty archive
    const struct {
        const char *name;
        QByteArray bytes;
        qsizetype entries;
    } cases[] = {
        {"no records", buildZip({}), 0},
        {"comment of 65,535 bytes",
         buildZip({stored("a", "a")}, endWith([](End &e) { e.comment = QByteArray(65535, 'c'); })),
         1},
        {"end record in the comment wins",
         buildZip({stored("a", "a")}, endWith([&](End &e) { e.comment = "see " + hidden; })), 0},
        {"10,000 records", buildZip(manyEmptyFiles(10000)), 10000},
        {"exactly 1 GiB", buildZip({sized("a", 0x20000000), sized("b", 0x20000000), bigFolder}), 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Directory directory;
        // The result is assigned inside the call, so it stays empty if reading fails and the count
        // below reports that too.
        EXPECT_EQ(failureOf([&] { directory = ZipArchive::readDirectory(DataSource(c.bytes)); }),
                  kNoFailure);
        EXPECT_EQ(qsizetype(directory.entries.size()), c.entries);
        EXPECT_TRUE(directory.skipped.isEmpty());
    }

    // A directory of exactly 64 MiB (one record, the rest unused), from a sparse file.
    test::TestTree tree;
    const QString path = tree.path(QStringLiteral("big.zip"));
    const QByteArray record = buildZip({stored("a", {})});
    // Cuts off the local header: reading a directory does not visit the local headers, so the
    // central record alone will do.
    const QByteArray central = record.mid(record.indexOf("PK\x01\x02"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const qint64 directorySize = 64 * 1024 * 1024;
    file.write(central.left(central.indexOf("PK\x05\x06")));
    // Growing the file leaves a gap that reads as zeros and, on most file systems, takes up no
    // disk space. The count of 1 in the end record keeps the reader from taking those zeros for a
    // second record.
    file.resize(directorySize);
    file.seek(directorySize);
    file.write(le32(0x06054B50) + le16(0) + le16(0) + le16(1) + le16(1) +
               le32(quint32(directorySize)) + le32(0) + le16(0));
    file.close();
    const Directory directory = ZipArchive::readDirectory(FileSource(path));
    EXPECT_EQ(pathsOf(directory), QStringList({"a"}));
}

// Well-formed shapes at the edges: empty files, bytes after the end of a stream, two entries that
// share one data stream (each is bounded by its own declared size).
TEST(ZipArchiveTest, ExtractsEdgeShapes)
{
    test::TestTree tree;
    const QByteArray content = halfCompressible(300000);
    Record trailing = deflated("trailing.mod", content);
    // The compressed size has to grow with the added bytes, so that they belong to the entry and
    // the reader really meets them after the stream's end.
    trailing.data += "garbage after the end";
    trailing.compressedSize = quint32(trailing.data.size());
    Record twin = deflated("twin.mod", content);
    // Points at record 0, which comes before it as buildZip requires.
    twin.sharesDataOf = 0;
    const std::vector<Record> records = {deflated("first.mod", content), twin,
                                         stored("empty stored", {}), deflated("empty deflated", {}),
                                         trailing};
    const QByteArray expected[] = {content, content, {}, {}, content};
    const QByteArray bytes = buildZip(records);
    const DataSource source(bytes);
    const Directory directory = ZipArchive::readDirectory(source);
    ASSERT_EQ(directory.entries.size(), records.size());
    // Makes sure the fixture really has two entries on one stream before they are extracted.
    EXPECT_EQ(directory.entries[0].localHeaderOffset, directory.entries[1].localHeaderOffset);
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i].name.toStdString());
        const QString destination = tree.path(QString::number(i));
        EXPECT_EQ(
            failureOf([&] { ZipArchive::extract(directory.entries[i], source, destination); }),
            kNoFailure);
        EXPECT_EQ(readFile(destination), expected[i]);
    }

    // unzip refuses overlapping entries as a possible bomb; the rest it must find sound.
    if (test::findProgram(QStringLiteral("unzip")).isEmpty())
        GTEST_SKIP() << "unzip is not installed: the fixture was not cross-checked";
    std::vector<Record> apart = records;
    // Index 1 is the twin. No later record refers to another by index, so removing it does not
    // upset the rest.
    apart.erase(apart.begin() + 1);
    const QString archive = tree.writeFile(QStringLiteral("shapes.zip"), buildZip(apart));
    const ProcessRunner::Result check =
        test::runProgram(QStringLiteral("unzip"), {QStringLiteral("-tqq"), archive});
    EXPECT_EQ(check.status, 0) << check.output.toStdString();
}

// A damaged entry fails with its text; the file is never created before the checks that need no
// data, and never grows past the declared size.
TEST(ZipArchiveTest, RefusesDamagedEntries)
{
    const QByteArray content = halfCompressible(200000);
    // Starts from a sound record, deflated unless told otherwise, and applies one change to it.
    const auto make = [&](auto change, bool packed = true) {
        Record r = packed ? deflated("a.mod", content) : stored("a.mod", content);
        change(r);
        return r;
    };
    const auto same = [](Record &) {};
    // What may be left at the destination: no file, a file no longer than the declared size, or
    // the content up to that size.
    enum class Output { none, partial, whole };
    const struct {
        const char *name;
        Record record;
        // An offset of 1 points into the middle of the local header, where the signature cannot
        // match.
        std::optional<quint32> localOffset; // given to extract instead of the directory's
        QString message;
        Output output;
    } cases[] = {
        {"local header signature", make(same), 1, kDamaged, Output::none},
        {"data past the end",
         make([](Record &r) { r.compressedSize += 100; }),
         {},
         kDamaged,
         Output::none},
        {"stored sizes differ",
         make([](Record &r) { r.size -= 1; }, false),
         {},
         kDamaged,
         Output::none},
        {"inflates past its size",
         make([](Record &r) { r.size = 100000; }),
         {},
         kLarger,
         Output::partial},
        {"inflates to less than its size",
         make([](Record &r) { r.size += 1; }),
         {},
         kDamaged,
         Output::whole},
        {"stream cut short",
         make([](Record &r) {
             // Data and compressed size shrink together, so the entry's bounds still hold and the
             // fault is found where the stream breaks off.
             r.data.chop(50);
             r.compressedSize -= 50;
         }),
         {},
         kDamaged,
         Output::partial},
        {"not a DEFLATE stream",
         make([](Record &r) { r.data.fill('\xFF'); }),
         {},
         kDamaged,
         Output::partial},
        {"no compressed bytes",
         make([](Record &r) {
             // An empty content would still deflate to a few bytes; zero bytes are not a stream,
             // so this must not pass for an empty file.
             r.data.clear();
             r.compressedSize = 0;
         }),
         {},
         kDamaged,
         Output::partial},
        {"stored CRC", make([](Record &r) { r.crc ^= 1; }, false), {}, kDamaged, Output::whole},
        {"deflated CRC", make([](Record &r) { r.crc ^= 1; }), {}, kDamaged, Output::whole},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestTree tree;
        const DataSource source(buildZip({c.record}));
        const Directory directory = ZipArchive::readDirectory(source);
        ASSERT_EQ(directory.entries.size(), 1u);
        // A copy, so that the offset can be changed after the directory was read without trouble.
        Entry entry = directory.entries[0];
        if (c.localOffset)
            entry.localHeaderOffset = *c.localOffset;
        const QString destination = tree.path(QStringLiteral("a.mod"));
        EXPECT_EQ(failureOf([&] { ZipArchive::extract(entry, source, destination); }), c.message);
        const QFileInfo written(destination);
        // These failures follow from the headers and sizes alone. For example, 100 extra
        // compressed bytes reach past the archive, as just 46 + 5 + 22 = 73 bytes follow the data.
        if (c.output == Output::none) {
            EXPECT_FALSE(written.exists());
        } else {
            // Holds for failed entries as well: with 200,000 bytes of content and a declared size
            // of 100,000, no more than 100,000 may reach the disk.
            EXPECT_LE(written.size(), entry.size);
            if (c.output == Output::whole) {
                // The left() matters when the declared size is one more than the content: it then
                // gives the 200,000 bytes there are.
                EXPECT_EQ(readFile(destination), content.left(entry.size));
            }
        }
    }
}

// The destination is created exclusively: whatever is already there, a file or a link, stays
// as it was and nothing is written through it.
TEST(ZipArchiveTest, NeverReplacesOrFollowsWhatIsAtTheDestination)
{
    test::TestTree tree;
    const DataSource source(buildZip({stored("a.mod", "new")}));
    const Entry entry = ZipArchive::readDirectory(source).entries.at(0);
    const QString outside = tree.writeFile(QStringLiteral("outside"), "old");
    tree.writeFile(QStringLiteral("out/existing"), "old");
    tree.symlink(outside, QStringLiteral("out/link"));
    // The link's target does not exist. Opening the link in the ordinary way would create that
    // target, which the last check on "missing" would show.
    tree.symlink(tree.path(QStringLiteral("missing")), QStringLiteral("out/dangling"));
    for (const char *name : {"existing", "link", "dangling"}) {
        SCOPED_TRACE(name);
        try {
            ZipArchive::extract(entry, source, tree.path(QStringLiteral("out/") + name));
            ADD_FAILURE() << "extracted";
        } catch (const std::system_error &error) {
            // Exclusive creation reports EEXIST for a link as well, even a dangling one, because
            // it does not follow the last part of the path.
            EXPECT_EQ(error.code().value(), EEXIST);
        }
    }
    EXPECT_EQ(tree.read(QStringLiteral("out/existing")), "old");
    EXPECT_EQ(tree.read(QStringLiteral("outside")), "old");
    EXPECT_FALSE(tree.exists(QStringLiteral("missing")));

    try {
        // Opening happens in the constructor, so a missing archive is reported there and not at
        // the first read.
        FileSource missing(tree.path(QStringLiteral("no such.zip")));
        ADD_FAILURE() << "opened";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

// Builds a member from a 10-byte header, the optional fields, the stream and an 8-byte trailer
// with CRC and length. The caller must supply fields that match the flags. A payload replaces the
// compressed content while the trailer still describes the content.
QByteArray gzipMember(const QByteArray &content, quint8 flags, const QByteArray &fields = {},
                      const QByteArray &payload = {})
{
    // isNull tells a payload that was left out from one that was given.
    return QByteArray("\x1F\x8B\x08", 3) + char(flags) + QByteArray(6, '\0') + fields +
           (payload.isNull() ? rawDeflate(content) : payload) + le32(crcOf(content)) +
           le32(quint32(content.size()));
}

TEST(ZipArchiveTest, DecodesGzipMembers)
{
    const QByteArray disk = halfCompressible(1802240);
    const QByteArray small = "module data";
    const QByteArray extra = le16(300) + QByteArray(300, 'e');
    QByteArray wrongLength = gzipMember(small, 0);
    // The last byte is the top byte of the stored length. The case still expects the content: the
    // length in the trailer is not held against it, whereas the CRC is.
    wrongLength[wrongLength.size() - 1] = 0x55;
    QByteArray wrongCrc = gzipMember(small, 0);
    // The trailer is the last 8 bytes and starts with the CRC, so this flips a bit in its lowest
    // byte.
    wrongCrc[wrongCrc.size() - 8] ^= 1;
    const QByteArray stream = rawDeflate(disk);
    // The flags are 0x04 for the extra field, 0x08 for the name and 0x10 for the comment; 0x1E
    // adds 0x02, a two-byte header checksum. "hc" is filler there, so that checksum is skipped
    // over and not compared. The smallest member has 10 + 8 = 18 bytes, which makes 17 too short.
    // The limit is inclusive: 1,802,240 bytes pass at that limit and fail at one less.
    const struct {
        const char *name;
        QByteArray member;
        qint64 limit;
        QByteArray expected; // or the failure's text
        QString message;
    } cases[] = {
        {"disk image", gzipMember(disk, 0), 1802240, disk, kNoFailure},
        {"empty", gzipMember({}, 0), 10, {}, kNoFailure},
        {"extra field of 300 bytes", gzipMember(small, 0x04, extra), 100, small, kNoFailure},
        {"name", gzipMember(small, 0x08, QByteArray("DISK.ADF\0", 9)), 100, small, kNoFailure},
        {"comment", gzipMember(small, 0x10, QByteArray("made here\0", 10)), 100, small, kNoFailure},
        {"every field", gzipMember(small, 0x1E, extra + QByteArray("n\0c\0hc", 6)), 100, small,
         kNoFailure},
        {"wrong length in the trailer", wrongLength, 100, small, kNoFailure},
        {"wrong CRC", wrongCrc, 100, {}, kDamaged},
        {"one byte over the limit", gzipMember(disk, 0), 1802239, {}, kLarger},
        {"shorter than a member", gzipMember(small, 0).left(17), 100, {}, kDamaged},
        {"not gzip", "PK" + gzipMember(small, 0).mid(2), 100, {}, kDamaged},
        {"method 7", gzipMember(small, 0).replace(2, 1, "\x07"), 100, {}, kDamaged},
        {"name without its end", gzipMember(small, 0x08, "NAME"), 100, {}, kDamaged},
        {"extra field past the end", gzipMember(small, 0x04, le16(60000)), 100, {}, kDamaged},
        {"stream cut short",
         gzipMember(disk, 0, {}, stream.left(stream.size() / 2)),
         1802240,
         {},
         kDamaged},
        {"not a DEFLATE stream",
         gzipMember(small, 0, {}, QByteArray(20, '\xFF')),
         100,
         {},
         kDamaged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray result;
        EXPECT_EQ(failureOf([&] { result = ZipArchive::gunzip(c.member, c.limit); }), c.message);
        // After a failure the result is still empty, so this also shows that no part of the data
        // is handed out.
        EXPECT_EQ(result, c.expected);
    }
}

} // namespace quillo::zip_archive_test
