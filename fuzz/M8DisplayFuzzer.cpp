// Hostile display streams: the bytes, cut into chunks of pseudo-random sizes, go through the
// decoder and the framebuffer (with the real fonts), and the screen comes out as an image. Aborts
// when a frame longer than the limit comes through or an image is not a whole screen of opaque
// pixels.

#include "remote/M8DisplayProtocol.h"
#include "remote/M8Framebuffer.h"

#include <QImage>

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace quillo;
using quillo::fuzz::check;

namespace {

// Left out of the sanitizers and the coverage: it reads every pixel of every image.
__attribute__((no_sanitize("address", "undefined", "coverage"))) bool allOpaque(const QImage &image)
{
    std::uint32_t all = 0xFFFFFFFFu;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const std::uint32_t *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            all &= line[x];
    }
    return (all >> 24) == 0xFF;
}

void checkImage(const std::optional<QImage> &image)
{
    if (!image)
        return;
    check(image->format() == QImage::Format_RGB32, "image format");
    check((image->width() == 320 && image->height() == 240) ||
              (image->width() == 480 && image->height() == 320),
          "screen size");
    check(allOpaque(*image), "opaque pixels");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Chunk sizes follow from the input itself, so a crash replays exactly.
    std::uint32_t rng = 2166136261u;
    for (std::size_t i = 0; i < size && i < 8; ++i)
        rng = (rng ^ data[i]) * 16777619u;
    rng |= 1;

    M8SLIPDecoder decoder;
    static M8Framebuffer fb;
    fb.reset();
    std::vector<M8Command> commands;
    std::size_t at = 0;
    while (at < size) {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        const std::size_t chunk = std::min<std::size_t>(size - at, 1 + rng % 2048);
        commands.clear();
        decoder.feed(data + at, chunk, commands);
        at += chunk;
        for (const M8Command &command : commands) {
            if (const auto *scope = std::get_if<M8Command::Scope>(&command.value))
                check(scope->samples.size() + 4 <= kM8MaxFrameBytes, "frame length");
        }
        fb.applyAll(commands);
    }
    checkImage(fb.makeImage());
    return 0;
}
