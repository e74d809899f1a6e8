#pragma once

#include <QImage>

#include <cstdint>
#include <optional>

namespace quillo {

// What the screen layer's scaler draws from: the M8's screen as the framebuffer holds it. Shared
// by the link that paints it and the scaler that reads it; every call is safe from any thread.
class M8FrameSource
{
public:
    virtual ~M8FrameSource() = default;

    // A copy of the screen (Format_RGB32, 320 x 240 or 480 x 320) when it changed since the
    // previous call, else nothing.
    virtual std::optional<QImage> makeImage() = 0;
    // The M8's background colour, 0x00RRGGBB.
    virtual std::uint32_t background() const = 0;
};

} // namespace quillo
