#include "chip/AmigaDisk.h"

#include "chip/ModuleRipper.h"

#include <algorithm>
#include <cstdint>

namespace quillo::AmigaDisk {

Failure Failure::notAnAmigaDiskImage()
{
    return Failure(QStringLiteral("NOT AN AMIGA DISK IMAGE"));
}

Failure Failure::longFilenameDisk()
{
    return Failure(QStringLiteral("LONG FILENAME DISKS ARE NOT SUPPORTED"));
}

Failure Failure::noFiles()
{
    return Failure(QStringLiteral(
        "NO FILES ON THIS DISK \u2014 A DEMO OR GAME KEEPS ITS MUSIC PACKED INSIDE"));
}

Failure Failure::damaged()
{
    return Failure(QStringLiteral("THIS DISK IS DAMAGED"));
}

namespace {

// The image is a row of 512-byte blocks; longword i of a block is the big-endian 32-bit value at
// byte 4 × i. Block 0 starts with "DOS" and a flag byte (bit 0: fast file system; 6 and 7: long
// names). The root block sits in the middle of the disk (image length / 1,024).
//
// Header blocks (root, folder, file) have type 2 in longword 0 and a secondary type in longword
// 127: 1 root, 2 folder, -3 file. A directory's hash table is longwords 6..77, each slot the
// first header of a chain linked through longword 124. A header's name is byte 432 (length)
// and the Latin-1 bytes from 433. A file header holds its size in longword 81, the number of
// data-block pointers it carries in longword 2, the pointers from longword 77 downwards and
// the next extension block (type 16, same pointer layout) in longword 126. Old-file-system data
// blocks have type 8, their byte count (up to 488) in longword 3 and the data from byte 24;
// fast-file-system data blocks are all data.
constexpr qsizetype kBlockSize = 512;
constexpr qsizetype kDoubleDensity = 901'120;
constexpr qsizetype kHighDensity = 1'802'240;

constexpr int kHashFirst = 6;
constexpr int kHashLast = 77;
constexpr int kPointerCount = 2;
constexpr int kFileSize = 81;
constexpr int kHashChain = 124;
constexpr int kExtension = 126;
constexpr int kSecondaryType = 127;
constexpr qsizetype kNameLength = 432;
constexpr qsizetype kName = 433;
constexpr int kMaxName = 30;

constexpr std::uint32_t kTypeHeader = 2;
constexpr std::uint32_t kTypeExtension = 16;
constexpr std::uint32_t kTypeData = 8;
constexpr std::uint32_t kSecondaryRoot = 1;
constexpr std::uint32_t kSecondaryFolder = 2;
constexpr std::uint32_t kSecondaryFile = std::uint32_t(-3);

constexpr std::uint32_t kMaxPointers = 72;
constexpr std::uint32_t kOldDataBytes = 488;
constexpr qsizetype kOldDataOffset = 24;

// The bounds that keep a hostile image's walk short.
constexpr std::size_t kMaxEntries = 10'000;
constexpr int kMaxDepth = 31;

class Reader
{
public:
    explicit Reader(QByteArrayView image)
        : m_image(image), m_blocks(image.size() / kBlockSize), m_visited(m_blocks, false)
    {}

    std::uint32_t longword(qsizetype block, int index) const
    {
        const auto *p =
            reinterpret_cast<const std::uint8_t *>(m_image.data() + block * kBlockSize + 4 * index);
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
               (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    }

    qsizetype rootBlock() const { return m_image.size() / 1024; }

    bool hasFileSystem() const
    {
        return m_image.startsWith("DOS") && flags() < 8 &&
               longword(rootBlock(), 0) == kTypeHeader &&
               longword(rootBlock(), kSecondaryType) == kSecondaryRoot;
    }

    std::uint8_t flags() const { return static_cast<std::uint8_t>(m_image[3]); }

    std::vector<Entry> walkRoot()
    {
        m_fastFileSystem = (flags() & 1) != 0;
        m_visited[rootBlock()] = true;
        walkDirectory(rootBlock(), {}, 0);
        return std::move(m_entries);
    }

private:
    bool isValidBlock(std::uint32_t block) const { return block >= 2 && block < m_blocks; }

    // Marks a header or extension block visited; each may be visited once.
    void visit(std::uint32_t block)
    {
        if (!isValidBlock(block) || m_visited[block])
            throw Failure::damaged();
        m_visited[block] = true;
    }

    void addEntry(Entry entry)
    {
        if (m_entries.size() >= kMaxEntries)
            throw Failure::damaged();
        m_entries.push_back(std::move(entry));
    }

    QString nameOf(std::uint32_t block) const
    {
        const qsizetype at = block * kBlockSize;
        const int length =
            std::min<int>(static_cast<std::uint8_t>(m_image[at + kNameLength]), kMaxName);
        return QString::fromLatin1(m_image.sliced(at + kName, length));
    }

    void walkDirectory(std::uint32_t directory, const QStringList &parents, int depth)
    {
        if (depth > kMaxDepth)
            throw Failure::damaged();
        for (int slot = kHashFirst; slot <= kHashLast; ++slot) {
            for (std::uint32_t block = longword(directory, slot); block != 0;
                 block = longword(block, kHashChain)) {
                visit(block);
                if (longword(block, 0) != kTypeHeader)
                    throw Failure::damaged();
                const QStringList path = parents + QStringList{nameOf(block)};
                const std::uint32_t type = longword(block, kSecondaryType);
                if (type == kSecondaryFile) {
                    QByteArray contents = readFile(block);
                    addEntry({path, false, std::move(contents)});
                } else if (type == kSecondaryFolder) {
                    addEntry({path, true, {}});
                    walkDirectory(block, path, depth + 1);
                }
            }
        }
    }

    QByteArray readFile(std::uint32_t header)
    {
        const std::uint32_t size = longword(header, kFileSize);
        m_totalSize += size;
        if (m_totalSize > std::uint64_t(m_image.size()))
            throw Failure::damaged();
        const std::uint32_t perBlock = m_fastFileSystem ? std::uint32_t(kBlockSize) : kOldDataBytes;
        std::uint32_t needed = std::uint32_t((std::uint64_t{size} + perBlock - 1) / perBlock);

        QByteArray contents;
        contents.reserve(size);
        // Appends up to `size` bytes; what a block holds beyond that is cut off.
        const auto append = [&](const char *data, qsizetype length) {
            contents.append(data, std::min<qsizetype>(length, size - contents.size()));
        };
        std::uint32_t block = header;
        while (needed > 0) {
            const std::uint32_t count = longword(block, kPointerCount);
            if (count < 1 || count > kMaxPointers)
                throw Failure::damaged();
            const std::uint32_t n = std::min(count, needed);
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint32_t data = longword(block, kHashLast - int(i));
                if (!isValidBlock(data))
                    throw Failure::damaged();
                const char *bytes = m_image.data() + qsizetype(data) * kBlockSize;
                if (m_fastFileSystem) {
                    append(bytes, kBlockSize);
                } else {
                    const std::uint32_t held = longword(data, 3);
                    if (longword(data, 0) != kTypeData || held > kOldDataBytes)
                        throw Failure::damaged();
                    append(bytes + kOldDataOffset, held);
                }
            }
            needed -= n;
            if (needed == 0)
                break;
            block = longword(block, kExtension);
            visit(block);
            if (longword(block, 0) != kTypeExtension)
                throw Failure::damaged();
        }
        if (contents.size() < qsizetype(size))
            throw Failure::damaged();
        return contents;
    }

    QByteArrayView m_image;
    std::uint32_t m_blocks;
    std::vector<bool> m_visited;
    bool m_fastFileSystem = false;
    std::vector<Entry> m_entries;
    std::uint64_t m_totalSize = 0;
};

void appendRipped(std::vector<Entry> &entries, QByteArrayView image)
{
    for (ModuleRipper::Ripped &module : ModuleRipper::rip(image))
        entries.push_back({QStringList{module.name}, false, std::move(module.contents)});
}

} // namespace

std::vector<Entry> read(QByteArrayView image)
{
    if (image.size() != kDoubleDensity && image.size() != kHighDensity)
        throw Failure::notAnAmigaDiskImage();
    Reader reader(image);
    if (!reader.hasFileSystem()) {
        std::vector<Entry> entries;
        appendRipped(entries, image);
        if (entries.empty())
            throw Failure::noFiles();
        return entries;
    }
    if (reader.flags() > 5)
        throw Failure::longFilenameDisk();
    std::vector<Entry> entries = reader.walkRoot();
    const bool hasFile = std::any_of(entries.cbegin(), entries.cend(),
                                     [](const Entry &e) { return !e.isDirectory; });
    if (!hasFile)
        appendRipped(entries, image);
    return entries;
}

} // namespace quillo::AmigaDisk
