#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace quillo {

// One bitmap font of the M8's screen: a strip of 94 glyphs for the codes 33 to 126, side by
// side. Offsets are added to the y the M8 sends.
struct M8Font {
    int glyphWidth = 0;
    int glyphHeight = 0;
    int screenOffsetY = 0;
    int textOffsetY = 0;
    int scopeMaxHeight = 0;
    std::vector<std::uint8_t> lit; // stripWidth * glyphHeight, 1 = lit, rows from the top
    int stripWidth = 0;

    bool isLit(int code, int row, int column) const
    {
        return lit[std::size_t(row * stripWidth + (code - 33) * glyphWidth + column)] != 0;
    }
};

// The five fonts of the M8's screen and their loader. Which one applies follows from the
// M8's hardware and font mode (see M8Framebuffer).
namespace M8Fonts {

struct Spec {
    const char *file; // resource name without ".png"
    int stripWidth;
    int glyphWidth;
    int glyphHeight;
    int screenOffsetY;
    int textOffsetY;
    int scopeMaxHeight;
};

inline constexpr std::array<Spec, 5> specs{{
    {"m8font_v1_small", 470, 5, 7, 0, 3, 24},
    {"m8font_v1_large", 752, 8, 9, -40, 4, 22},
    {"m8font_v2_small", 846, 9, 9, -2, 5, 38},
    {"m8font_v2_large", 940, 10, 10, -2, 4, 38},
    {"m8font_v2_huge", 1128, 12, 12, -54, 4, 24},
}};

// Where the application's strips are: the resources compiled into the remote library.
QString defaultDirectory();

// The font of `index` from "<directory>/<file>.png", or null for an index outside the table or
// a missing or malformed strip. Fonts are decoded once per process and directory; failures are
// not remembered, so a later call tries again. Any thread.
std::shared_ptr<const M8Font> load(int index, const QString &directory = defaultDirectory());

// Reads one strip. It must be exactly stripWidth x glyphHeight pixels; a pixel is lit when its
// alpha is at least 128 and its premultiplied colour is not black.
std::shared_ptr<const M8Font> decodeStrip(const QString &path, const Spec &spec);

} // namespace M8Fonts

} // namespace quillo
