#pragma once

#include "core/UserFacingError.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

// The PowerPacker "PP20" crunched-file format, as found on Amiga tune files. A file of n bytes:
//   0      4      "PP20"
//   4      4      efficiency table: the offset width in bits (9...15) of match kinds 0 to 3
//   8      n-12   the crunched bit stream, read backwards from byte n-5 down to byte 8, each byte
//                 from bit 0 up; a k-bit value is assembled most significant bit first
//   n-4    3      unpacked length, 24-bit big-endian
//   n-1    1      bits to discard before the first symbol
// The output is produced from its end. Each step is a literal run (bit 0, then 2-bit counts
// added to 1 while they read 3, then that many 8-bit bytes), unless the output is then full,
// followed by a match (2-bit kind k, length k + 2; kinds 0-2 take an offset of their table width;
// kind 3 takes a selector bit, an offset of 7 bits or of its table width, then 3-bit length
// additions while they read 7). A match copies from `offset` bytes past the byte produced last;
// a source beyond the output gives zeros, and runs are cut to the space left.
namespace quillo::PowerPacker {

// The one failure of the decruncher: "THIS POWERPACKER FILE IS DAMAGED".
class Failure : public UserFacingError
{
public:
    Failure();
    const QString &message() const { return text(); }
    friend bool operator==(const Failure &a, const Failure &b) { return a.text() == b.text(); }
};

// The largest unpacked length the chip-tune service accepts: more than any 24-bit length.
inline constexpr std::int64_t kMaximumUnpacked = 0x1000000;

// True when `data` holds at least 8 bytes, starts with "PP20" and its four efficiency bytes lie
// in 9...15. Pure, any thread.
bool isPacked(QByteArrayView data);

// The unpacked bytes of a whole crunched file: exactly its trailer's length. Throws Failure for
// a buffer that fails isPacked, is shorter than 12 bytes, gives an unpacked length of 0 or above
// `maximum` (checked before the output is allocated), or whose stream runs out. Trailing unused
// bits are ignored; there is no checksum. Pure, any thread.
QByteArray decrunch(QByteArrayView data, std::int64_t maximum);

} // namespace quillo::PowerPacker
