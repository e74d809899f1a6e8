// Hostile DMS archives through quillo-unpack's disk unpacking. Aborts when an image passes the
// disk cap or anything but the helper's failure is thrown.

#include "helpers/unpack/DmsImage.h"
#include "helpers/unpack/UnpackListing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quillo::unpack;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        if (unpackDms({data, size}).size() > kMaxDiskBytes) {
            std::fprintf(stderr, "invariant broken: disk cap\n");
            std::abort();
        }
    } catch (const Failure &) {
    }
    return 0;
}
