/*
 * Turns a DMS archive held in memory into a flat disk image, checking the signature, the file size
 * and the declared sizes before anything is unpacked.
 */
#include "DmsImage.h"

#include "UnpackListing.h"
#include <ancient/ancient.hpp>

#include <algorithm>
#include <cstring>

namespace quillo::unpack {

std::size_t maxDmsFileBytes()
{
    return ancient::Decompressor::getMaxPackedSize();
}

std::vector<std::uint8_t> unpackDms(std::span<const std::uint8_t> archive)
{
    if (archive.size() < 4 || std::memcmp(archive.data(), "DMS!", 4) != 0)
        throw Failure(kNotDmsText);
    if (archive.size() > maxDmsFileBytes())
        throw Failure(kTooLargeText);
    try {
        ancient::Decompressor decompressor(archive.data(), archive.size(), true, true);
        // An undeclared size becomes one byte more than the cap, so the check below refuses it as
        // too large.
        const std::size_t rawSize = decompressor.getRawSize().value_or(kMaxDiskBytes + 1);
        const std::size_t imageSize = decompressor.getImageSize().value_or(rawSize);
        const std::size_t offset = decompressor.getImageOffset().value_or(0);
        if (rawSize > kMaxDiskBytes || imageSize > kMaxDiskBytes)
            throw Failure(kTooLargeText);
        // Testing the offset first keeps the subtraction from wrapping: with imageSize 1000 and
        // offset 400, at most 600 raw bytes fit.
        if (offset > imageSize || rawSize > imageSize - offset)
            throw Failure(kDamagedText);
        const std::vector<std::uint8_t> raw = decompressor.decompress(true);
        // Checks the real length too, since the copy below relies on it to stay inside the image.
        if (raw.size() > imageSize - offset)
            throw Failure(kDamagedText);
        std::vector<std::uint8_t> image(imageSize, 0);
        std::copy(raw.begin(), raw.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
        return image;
    } catch (const ancient::Error &) {
        throw Failure(kDamagedText);
    }
}

} // namespace quillo::unpack
