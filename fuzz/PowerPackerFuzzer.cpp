// Hostile crunched files: the decruncher returns exactly the trailer's length, never more than
// the maximum, or throws its one failure; it never reads outside the input (the sanitizers watch).

#include "chip/PowerPacker.h"

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quillo;
using quillo::fuzz::check;

namespace {

// Small enough that a run stays fast; the cap itself is part of what is tried.
constexpr std::int64_t kFuzzMaximum = 1 << 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    const bool packed = PowerPacker::isPacked(input);
    try {
        const QByteArray out = PowerPacker::decrunch(input, kFuzzMaximum);
        check(packed && size >= 12, "decrunched a buffer that is not a crunched file");
        const std::int64_t length =
            (std::int64_t(data[size - 4]) << 16) | (data[size - 3] << 8) | data[size - 2];
        check(length > 0 && length <= kFuzzMaximum, "length outside the cap");
        check(out.size() == length, "output not of the trailer's length");
    } catch (const PowerPacker::Failure &failure) {
        check(failure.message() == QStringLiteral("THIS POWERPACKER FILE IS DAMAGED"),
              "failure text");
    } catch (...) {
        check(false, "threw something other than its failure");
    }
    return 0;
}
