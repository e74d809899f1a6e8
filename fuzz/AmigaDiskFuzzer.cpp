// Hostile Amiga disk images: the input is a list of block records (a big-endian block number,
// taken modulo the disk's 1,760 blocks, then 512 bytes) written over a blank double-density
// image, which is then read. Aborts when the reader throws anything but its failure with one of
// its texts, or returns entries beyond its bounds.

#include "chip/AmigaDisk.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace quillo;
using quillo::fuzz::check;

namespace {

constexpr qsizetype kImageSize = 901'120;
constexpr qsizetype kBlockSize = 512;
constexpr std::size_t kRecordSize = 2 + kBlockSize;

void checkEntries(const std::vector<AmigaDisk::Entry> &entries)
{
    check(entries.size() <= 10'000, "entry count");
    QSet<QStringList> folders;
    qint64 fileBytes = 0;
    qint64 files = 0;
    for (const AmigaDisk::Entry &entry : entries) {
        check(!entry.path.isEmpty() && entry.path.size() <= 32, "path depth");
        for (const QString &name : entry.path)
            check(name.size() <= 30 || name.endsWith(QStringLiteral(".mod")), "name length");
        check(entry.path.size() == 1 || folders.contains(entry.path.first(entry.path.size() - 1)),
              "parents first");
        if (entry.isDirectory) {
            check(entry.contents.isEmpty(), "folder contents");
            folders.insert(entry.path);
        } else {
            fileBytes += entry.contents.size();
            ++files;
        }
    }
    // Files of the disk share the image's size; ripped modules may overlap by a header each.
    check(fileBytes <= kImageSize + files * 1'080, "file sizes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Kept between runs: a fresh image each run costs more in page faults than the read.
    static QByteArray image(kImageSize, '\0');
    image.fill('\0');
    for (std::size_t at = 0; at + kRecordSize <= size; at += kRecordSize) {
        const qsizetype block = ((data[at] << 8) | data[at + 1]) % (kImageSize / kBlockSize);
        std::memcpy(image.data() + block * kBlockSize, data + at + 2, kBlockSize);
    }
    try {
        checkEntries(AmigaDisk::read(image));
    } catch (const AmigaDisk::Failure &failure) {
        static const QStringList texts{
            QStringLiteral("LONG FILENAME DISKS ARE NOT SUPPORTED"),
            QStringLiteral(
                "NO FILES ON THIS DISK \u2014 A DEMO OR GAME KEEPS ITS MUSIC PACKED INSIDE"),
            QStringLiteral("THIS DISK IS DAMAGED")};
        check(texts.contains(failure.message()), "failure text");
    }
    return 0;
}
