/*
 * Tests the reader of Amiga disk images, which returns folders and files as one flat list or
 * throws a failure text for the whole image. The tests build a valid disk in memory, overwrite
 * single longwords or bytes where they want damage, and compare the entries or the text. The
 * indexes are longwords of a 512-byte block: 0 type, 2 pointer count, 6 to 77 hash slots or data
 * pointers, 81 file size, 124 next header in the chain, 126 next extension block, 127 secondary
 * type.
 */
#include "chip/AmigaDisk.h"

#include "AmigaDiskBuilder.h"
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace quillo::AmigaDisk {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Entry.
// It prints the size and not the bytes: entries that differ only in contents of equal length print
// alike.
void PrintTo(const Entry &entry, std::ostream *os)
{
    *os << (entry.isDirectory ? "folder " : "file ") << entry.path.join(u'/').toStdString() << " ("
        << entry.contents.size() << " bytes)";
}

} // namespace quillo::AmigaDisk

namespace quillo {
namespace {

using AmigaDisk::Entry;
using test::AmigaDiskBuilder;
using test::makeTestModule;

const QString kNotAnImage = QStringLiteral("NOT AN AMIGA DISK IMAGE");
const QString kLongNames = QStringLiteral("LONG FILENAME DISKS ARE NOT SUPPORTED");
const QString kNoFiles =
    QStringLiteral("NO FILES ON THIS DISK \u2014 A DEMO OR GAME KEEPS ITS MUSIC PACKED INSIDE");
const QString kDamaged = QStringLiteral("THIS DISK IS DAMAGED");

// i * 31 alone repeats every 256 bytes and would make all 512-byte blocks equal. The XOR with i >>
// 8 tells them apart, so blocks read in the wrong order show: with seed 1, byte 0 is 1 and byte
// 512 is 1 ^ 2 = 3.
QByteArray amigaPattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) ^ (i >> 8));
    return bytes;
}

// The failure text of reading `image`, or "" when it reads.
QString amigaFailureOf(const QByteArray &image)
{
    // Only Failure is caught; another exception leaves the helper and fails the test.
    try {
        AmigaDisk::read(image);
    } catch (const AmigaDisk::Failure &failure) {
        return failure.message();
    }
    return {};
}

Entry fileEntry(QStringList path, QByteArray contents)
{
    return {std::move(path), false, std::move(contents)};
}

Entry folderEntry(QStringList path)
{
    return {std::move(path), true, {}};
}

TEST(AmigaDiskTest, ReadsFoldersAndFilesOnEveryKindOfDisk)
{
    const struct {
        const char *name;
        bool fastFileSystem, highDensity;
    } cases[] = {{"old, double density", false, false},
                 {"fast, double density", true, false},
                 {"old, high density", false, true},
                 {"fast, high density", true, true}};
    // Ten data blocks with three pointers a block: a header and three extension blocks.
    const QByteArray spanning = amigaPattern(4700, 1);
    // 1,000 bytes take two blocks of 512 but three of 488 (488 + 488 + 24); 513 leaves a single
    // byte for a second block of 512.
    const QByteArray song = amigaPattern(1000, 2);
    const QByteArray tail = amigaPattern(513, 3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AmigaDiskBuilder disk(c.fastFileSystem, c.highDensity);
        const int songs = disk.addFolder(disk.root(), "Songs");
        disk.addFile(songs, "song.mod", song);
        const int deep = disk.addFolder(songs, "deep", 5);
        disk.addFile(deep, "tail", tail);
        disk.addFile(disk.root(), "empty", {});
        disk.addFile(disk.root(), "long", spanning, 3, 3);
        disk.addFile(disk.root(), "Caf\xe9", "x", 71);

        // Depth first: a folder comes right before its contents, slots go in ascending order, and
        // a chain runs from its first header on. So "empty", chained after "Songs" in slot 0,
        // follows everything inside "Songs", and slot 71, the last one, ends the list. The name
        // byte E9 is read as Latin-1.
        const std::vector<Entry> expected{
            folderEntry({"Songs"}),
            fileEntry({"Songs", "song.mod"}, song),
            folderEntry({"Songs", "deep"}),
            fileEntry({"Songs", "deep", "tail"}, tail),
            fileEntry({"empty"}, {}),
            fileEntry({"long"}, spanning),
            fileEntry({QStringLiteral("Caf\u00e9")}, "x"),
        };
        EXPECT_EQ(AmigaDisk::read(disk.image()), expected);
    }
}

TEST(AmigaDiskTest, FileSizeDecidesTheBlocksReadAndTheBytesKept)
{
    const QByteArray bytes = amigaPattern(1000, 4);
    // The old blocks hold 488 + 488 + 24 bytes. A size of 900 keeps 488 + 412; a third block
    // claiming 0 bytes leaves 976 of 1,000, which is damage. A size of 513 keeps one byte of the
    // second fast block.
    const struct {
        const char *name;
        bool fastFileSystem;
        quint32 size;
        qsizetype lastBlockHolds; // an old-file-system data block's byte count, -1 as built
        QString failure;
    } cases[] = {
        {"old blocks holding more than the size are cut", false, 900, -1, {}},
        {"old blocks holding less than the size", false, 1000, 0, kDamaged},
        {"a fast block beyond the size is cut", true, 513, -1, {}},
        {"a size beyond the image", false, 0xFFFFFFFF, -1, kDamaged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AmigaDiskBuilder disk(c.fastFileSystem);
        const int file = disk.addFile(disk.root(), "f", bytes);
        disk.setLong(file, 81, c.size);
        // Fast blocks have no count field, as they are contents throughout, so this write would
        // change the file there.
        if (c.lastBlockHolds >= 0)
            disk.setLong(disk.dataBlocksOf(file).back(), 3, quint32(c.lastBlockHolds));
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(amigaFailureOf(disk.image()), c.failure);
            continue;
        }
        const std::vector<Entry> expected{fileEntry({"f"}, bytes.left(c.size))};
        EXPECT_EQ(AmigaDisk::read(disk.image()), expected);
    }
}

TEST(AmigaDiskTest, NamesAreCutAtThirtyBytesAndOtherKindsAreSkipped)
{
    AmigaDiskBuilder disk(true);
    const int link = disk.addFile(disk.root(), "link", {});
    // Neither a file (-3) nor a folder (2), so it is left out, yet its chain pointer still leads
    // to the next header in slot 0.
    disk.setLong(link, 127, quint32(-4));
    const int named = disk.addFile(disk.root(), QByteArray(40, 'n'), "1");
    // The length byte at offset 432 is the top byte of longword 108. It says 40 and the builder
    // stored 31 letters, so the cut at 30 is the reader's.
    ASSERT_EQ(disk.longAt(named, 108) >> 24, 40u);

    const std::vector<Entry> expected{fileEntry({QString(30, u'n')}, "1")};
    EXPECT_EQ(AmigaDisk::read(disk.image()), expected) << "the chain goes on after the link";
}

TEST(AmigaDiskTest, RefusesImagesThatAreNoDisksOrHoldNothing)
{
    using Change = std::function<QByteArray(AmigaDiskBuilder &)>;
    const auto withByte = [](qsizetype at, int value) -> Change {
        return [=](AmigaDiskBuilder &d) {
            d.setByte(at, std::uint8_t(value));
            return d.image();
        };
    };
    // Flag 7 alone gives the long-name failure. With a wrong root block the answer is kNoFiles
    // instead, so the root counts before the flag.
    const auto withRootLong = [](int index, quint32 value, int flags) -> Change {
        return [=](AmigaDiskBuilder &d) {
            d.setLong(d.root(), index, value);
            d.setByte(3, std::uint8_t(flags));
            return d.image();
        };
    };
    const struct {
        const char *name;
        Change image;
        QString failure;
    } cases[] = {
        {"one byte too many", [](AmigaDiskBuilder &d) { return d.image() + 'x'; }, kNotAnImage},
        {"one byte too few", [](AmigaDiskBuilder &d) { return d.image().chopped(1); }, kNotAnImage},
        {"nothing", [](AmigaDiskBuilder &) { return QByteArray(); }, kNotAnImage},
        {"long-name flag 7", withByte(3, 7), kLongNames},
        {"long-name flag 6", withByte(3, 6), kLongNames},
        {"flag 8 is no file system", withByte(3, 8), kNoFiles},
        {"not DOS", withByte(0, 'K'), kNoFiles},
        {"root of another type", withRootLong(0, 3, 7), kNoFiles},
        {"root of another secondary type", withRootLong(127, 2, 7), kNoFiles},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AmigaDiskBuilder disk(false);
        disk.addFile(disk.root(), "file", "bytes");
        EXPECT_EQ(amigaFailureOf(c.image(disk)), c.failure);
    }
}

TEST(AmigaDiskTest, DamagedStructuresFailTheWholeRead)
{
    // The disk: a folder "a" holding a fast-file-system file "f" of five data blocks with two
    // pointers a block, and a file "g" in the root after "a" in the same chain.
    struct Disk {
        // Members are initialised in this order, and each line needs ones above it. The file's
        // five pointers lie 2 in the header, 2 in `extension` and 1 in a second extension block.
        AmigaDiskBuilder builder{true};
        int folder = builder.addFolder(builder.root(), "a");
        int file = builder.addFile(folder, "f", amigaPattern(5 * 512, 5), 0, 2);
        int extension = builder.extensionOf(file);
        int other = builder.addFile(builder.root(), "g", "g");
    };
    // Blocks run from 0 to blockCount() - 1, so blockCount() is the first number outside. Longword
    // 77 is the first data pointer and 76 the second. The folder points to itself from longword 7,
    // its second slot, so "f" stays in the first. Without its extension, "f" has 2 of the 5 blocks
    // its size asks for.
    const struct {
        const char *name;
        std::function<void(Disk &)> damage;
    } cases[] = {
        {"chain back to itself", [](Disk &d) { d.builder.setLong(d.other, 124, d.other); }},
        {"chain back to an earlier header",
         [](Disk &d) { d.builder.setLong(d.other, 124, d.folder); }},
        {"folder holding the root",
         [](Disk &d) { d.builder.setLong(d.folder, 6, d.builder.root()); }},
        {"folder holding itself", [](Disk &d) { d.builder.setLong(d.folder, 7, d.folder); }},
        {"chain to block 1", [](Disk &d) { d.builder.setLong(d.other, 124, 1); }},
        {"chain past the last block",
         [](Disk &d) { d.builder.setLong(d.other, 124, d.builder.blockCount()); }},
        {"header of another type", [](Disk &d) { d.builder.setLong(d.other, 0, 8); }},
        {"no pointers", [](Disk &d) { d.builder.setLong(d.file, 2, 0); }},
        {"73 pointers", [](Disk &d) { d.builder.setLong(d.file, 2, 73); }},
        {"data block past the last block",
         [](Disk &d) { d.builder.setLong(d.file, 77, d.builder.blockCount()); }},
        {"data block 0", [](Disk &d) { d.builder.setLong(d.extension, 76, 0); }},
        {"extension chain back to itself",
         [](Disk &d) { d.builder.setLong(d.extension, 126, d.extension); }},
        {"extension chain back to the header",
         [](Disk &d) { d.builder.setLong(d.extension, 126, d.file); }},
        {"extension chain to a folder",
         [](Disk &d) { d.builder.setLong(d.extension, 126, d.folder); }},
        {"missing extension", [](Disk &d) { d.builder.setLong(d.file, 126, 0); }},
        {"extension of another type", [](Disk &d) { d.builder.setLong(d.extension, 0, 2); }},
        {"extension with no pointers", [](Disk &d) { d.builder.setLong(d.extension, 2, 0); }},
    };
    {
        // The undamaged disk gives "a", "a/f" and "g", so the failures below come from the damage
        // alone.
        Disk intact;
        ASSERT_EQ(AmigaDisk::read(intact.builder.image()).size(), 3u);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk;
        c.damage(disk);
        EXPECT_EQ(amigaFailureOf(disk.builder.image()), kDamaged);
    }
}

TEST(AmigaDiskTest, OldFileSystemDataBlocksAreChecked)
{
    // Longword 0 is the type, 8 for data, and longword 3 the byte count, at most 512 - 24 = 488.
    // The last case rewrites the value already there, as 600 bytes fill the first block, and has
    // to read.
    const struct {
        const char *name;
        int longword;
        quint32 value;
        QString failure;
    } cases[] = {
        {"another type", 0, 2, kDamaged},
        {"489 bytes", 3, 489, kDamaged},
        {"488 bytes", 3, 488, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AmigaDiskBuilder disk(false);
        const int file = disk.addFile(disk.root(), "f", amigaPattern(600, 6));
        disk.setLong(disk.dataBlocksOf(file).front(), c.longword, c.value);
        EXPECT_EQ(amigaFailureOf(disk.image()), c.failure);
    }
}

TEST(AmigaDiskTest, FoldersNestThirtyOneLevelsBelowTheRoot)
{
    // One level too many fails the whole read, even on a disk without files; 33 shows that 32 is
    // not a single refused depth.
    const struct {
        int levels;
        QString failure;
    } cases[] = {{31, {}}, {32, kDamaged}, {33, kDamaged}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.levels);
        AmigaDiskBuilder disk(false);
        int folder = disk.root();
        for (int level = 0; level < c.levels; ++level)
            folder = disk.addFolder(folder, "d");
        EXPECT_EQ(amigaFailureOf(disk.image()), c.failure);
    }
}

TEST(AmigaDiskTest, FileSizesTogetherStayWithinTheImage)
{
    // Headers sharing one file's 72 data blocks: 24 of them fit the 901,120-byte image, 25 not.
    const struct {
        int files;
        QString failure;
    } cases[] = {{24, {}}, {25, kDamaged}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.files);
        AmigaDiskBuilder disk(true);
        // 72 × 512 = 36,864 bytes: 24 files make 884,736, within the image, and 25 make 921,600.
        // All 72 pointers fit the header, so no extension block is involved.
        const int first = disk.addFile(disk.root(), "0", amigaPattern(72 * 512, 7));
        for (int i = 1; i < c.files; ++i) {
            // Made empty, so it takes a header block and no data; count, size and pointers then
            // come from the first file. Sharing blocks is not damage in itself, the sum of the
            // sizes decides.
            const int copy = disk.addFile(disk.root(), QByteArray::number(i), {}, i % 72);
            for (int longword : {2, 81})
                disk.setLong(copy, longword, disk.longAt(first, longword));
            for (int longword = 6; longword <= 77; ++longword)
                disk.setLong(copy, longword, disk.longAt(first, longword));
        }
        EXPECT_EQ(amigaFailureOf(disk.image()), c.failure);
    }
}

TEST(AmigaDiskTest, DisksWithoutFilesGiveTheModulesInThem)
{
    // The title names the file without its outer spaces. Without a title the name is RIPPED and
    // the module's number, here 2 because the titled one before it counts.
    const QByteArray module = makeTestModule("  Tune  ");
    const QByteArray untitled = makeTestModule("");
    // A single file is enough to leave the modules out, while folders are listed beside them. An
    // empty file system reads as an empty list, but a disk without a file system fails when no
    // module turns up.
    const struct {
        const char *name;
        bool fileSystem, withFolder, withFile, withModules;
        std::vector<Entry> expected;
        QString failure;
    } cases[] = {
        {"empty file system", true, false, false, false, {}, {}},
        {"folders only", true, true, false, false, {folderEntry({"a"})}, {}},
        {"folders and modules",
         true,
         true,
         false,
         true,
         {folderEntry({"a"}), fileEntry({"Tune.mod"}, module),
          fileEntry({"RIPPED 2.mod"}, untitled)},
         {}},
        {"files and modules",
         true,
         true,
         true,
         true,
         {folderEntry({"a"}), fileEntry({"a", "f"}, "f")},
         {}},
        {"game disk",
         false,
         false,
         false,
         true,
         {fileEntry({"Tune.mod"}, module), fileEntry({"RIPPED 2.mod"}, untitled)},
         {}},
        {"game disk without modules", false, false, false, false, {}, kNoFiles},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AmigaDiskBuilder disk(false);
        if (!c.fileSystem)
            disk.setBytes(0, "GAME");
        if (c.withFolder) {
            const int folder = disk.addFolder(disk.root(), "a");
            if (c.withFile)
                disk.addFile(folder, "f", "f");
        }
        if (c.withModules) {
            // Both offsets are odd, so a search at block or word boundaries would miss the
            // modules. Each is 1,084 + 1,024 + 32 = 2,140 bytes long; the first starts beyond
            // blocks 2 to 4 (up to byte 2,559), which "a" and "f" take.
            disk.setBytes(3001, module);
            disk.setBytes(700'003, untitled);
        }
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(amigaFailureOf(disk.image()), c.failure);
            continue;
        }
        EXPECT_EQ(AmigaDisk::read(disk.image()), c.expected);
    }
}

} // namespace
} // namespace quillo
