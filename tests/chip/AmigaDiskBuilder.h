#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quillo::test {

// Builds Amiga disk images in memory: a boot block saying DOS, the root block in the middle of
// the disk, and folders and files (header, extension and data blocks) laid out on free blocks.
// Checksums, bitmap and dates are left at zero. The raw setters break images on purpose.
class AmigaDiskBuilder
{
public:
    static constexpr int kBlockSize = 512;

    explicit AmigaDiskBuilder(bool fastFileSystem, bool highDensity = false)
        : m_fastFileSystem(fastFileSystem), m_image(highDensity ? 1'802'240 : 901'120, '\0'),
          m_used(m_image.size() / kBlockSize)
    {
        m_image.replace(0, 4, QByteArray("DOS") + char(fastFileSystem ? 1 : 0));
        m_used[0] = m_used[1] = m_used[root()] = true;
        setLong(root(), 0, 2);
        setLong(root(), 3, 72);
        setLong(root(), 127, 1);
    }

    int root() const { return int(m_image.size() / 1024); }
    int blockCount() const { return int(m_used.size()); }
    const QByteArray &image() const { return m_image; }

    // A folder in `parent`, at the end of the chain of hash slot `slot` (0..71).
    int addFolder(int parent, const QByteArray &name, int slot = 0)
    {
        const int block = addHeader(parent, name, slot, 2);
        return block;
    }

    // A file in `parent` holding `contents`, with at most `perBlock` data-block pointers in its
    // header and in each extension block.
    int addFile(int parent, const QByteArray &name, const QByteArray &contents, int slot = 0,
                int perBlock = 72)
    {
        const int header = addHeader(parent, name, slot, std::uint32_t(-3));
        setLong(header, 81, std::uint32_t(contents.size()));
        const int dataSize = m_fastFileSystem ? kBlockSize : 488;
        std::vector<int> data;
        for (qsizetype at = 0; at < contents.size(); at += dataSize) {
            const int block = allocate();
            const QByteArray piece = contents.mid(at, dataSize);
            if (m_fastFileSystem) {
                m_image.replace(qsizetype(block) * kBlockSize, piece.size(), piece);
            } else {
                setLong(block, 0, 8);
                setLong(block, 1, header);
                setLong(block, 2, std::uint32_t(data.size() + 1));
                setLong(block, 3, std::uint32_t(piece.size()));
                m_image.replace(qsizetype(block) * kBlockSize + 24, piece.size(), piece);
                if (!data.empty())
                    setLong(data.back(), 4, block);
            }
            data.push_back(block);
        }
        if (!data.empty())
            setLong(header, 4, data.front());
        int holder = header;
        for (std::size_t first = 0; first < data.size(); first += perBlock) {
            if (first > 0) {
                const int extension = allocate();
                setLong(extension, 0, 16);
                setLong(extension, 1, extension);
                setLong(extension, 125, header);
                setLong(extension, 127, std::uint32_t(-3));
                setLong(holder, 126, extension);
                holder = extension;
            }
            const std::size_t n = std::min<std::size_t>(perBlock, data.size() - first);
            setLong(holder, 2, std::uint32_t(n));
            for (std::size_t i = 0; i < n; ++i)
                setLong(holder, 77 - int(i), data[first + i]);
        }
        return header;
    }

    // The extension block that follows `block` (0 for none).
    int extensionOf(int block) const { return int(longAt(block, 126)); }
    // The data blocks a file header or extension block points to, first one first.
    std::vector<int> dataBlocksOf(int block) const
    {
        std::vector<int> blocks;
        for (std::uint32_t i = 0; i < longAt(block, 2); ++i)
            blocks.push_back(int(longAt(block, 77 - int(i))));
        return blocks;
    }

    int allocate()
    {
        for (std::size_t block = 2; block < m_used.size(); ++block) {
            if (!m_used[block]) {
                m_used[block] = true;
                return int(block);
            }
        }
        return 0;
    }

    void setLong(int block, int index, std::uint32_t value)
    {
        const qsizetype at = qsizetype(block) * kBlockSize + 4 * index;
        for (int i = 0; i < 4; ++i)
            m_image[at + i] = char(value >> (24 - 8 * i));
    }

    std::uint32_t longAt(int block, int index) const
    {
        const qsizetype at = qsizetype(block) * kBlockSize + 4 * index;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | std::uint8_t(m_image[at + i]);
        return value;
    }

    void setByte(qsizetype offset, std::uint8_t value) { m_image[offset] = char(value); }
    void setBytes(qsizetype offset, const QByteArray &bytes)
    {
        m_image.replace(offset, bytes.size(), bytes);
    }

private:
    int addHeader(int parent, const QByteArray &name, int slot, std::uint32_t secondaryType)
    {
        const int block = allocate();
        setLong(block, 0, 2);
        setLong(block, 1, block);
        setLong(block, 125, parent);
        setLong(block, 127, secondaryType);
        setByte(qsizetype(block) * kBlockSize + 432, std::uint8_t(name.size()));
        setBytes(qsizetype(block) * kBlockSize + 433, name.left(kBlockSize - 433 - 48));
        // At the end of the slot's chain.
        int holder = parent;
        int index = 6 + slot;
        while (longAt(holder, index) != 0) {
            holder = int(longAt(holder, index));
            index = 124;
        }
        setLong(holder, index, block);
        return block;
    }

    bool m_fastFileSystem;
    QByteArray m_image;
    std::vector<bool> m_used;
};

// A small valid MOD module: one pattern of `channels` channels (signature `signature`), one
// sample of `sampleWords` words, the given 20-byte title. Its length is 1,084 + 256 × channels
// + 2 × sampleWords.
inline QByteArray makeTestModule(const QByteArray &title, const QByteArray &signature = "M.K.",
                                 int channels = 4, int sampleWords = 16)
{
    QByteArray module(1084 + 64 * 4 * channels + 2 * sampleWords, '\0');
    module.replace(0, std::min<qsizetype>(title.size(), 20), title.left(20));
    // Sample 1: its length, volume 64, no loop (repeat length 1 word).
    module[20 + 22] = char(sampleWords >> 8);
    module[20 + 23] = char(sampleWords);
    module[20 + 25] = 64;
    module[20 + 29] = 1;
    module[950] = 1;
    module.replace(1080, 4, signature);
    for (qsizetype i = 1084; i < module.size(); ++i)
        module[i] = char(i * 7);
    return module;
}

} // namespace quillo::test
