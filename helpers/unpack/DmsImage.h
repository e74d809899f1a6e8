#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillo::unpack {

// The raw disk image of a DMS archive: the unpacked tracks at their place in a blank image of
// the disk's size (at most kMaxDiskBytes). Throws Failure: no "DMS!" signature, a disk or a
// file past the caps, or tracks that do not unpack or fail their checks.
std::vector<std::uint8_t> unpackDms(std::span<const std::uint8_t> archive);

// The largest DMS file unpackDms takes.
std::size_t maxDmsFileBytes();

} // namespace quillo::unpack
