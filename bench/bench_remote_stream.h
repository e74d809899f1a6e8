// The M8's display stream as the benchmarks generate it: per frame a scope across the screen,
// about 40 characters and a moving cursor; every 60th frame the whole screen redrawn. Fed in
// chunks of at most 16384 bytes through the decoder into a framebuffer, as the serial port reads.
#pragma once

#include "remote/M8DisplayProtocol.h"
#include "remote/M8Framebuffer.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quillo::bench {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kFrames = 600;
inline constexpr std::size_t kChunk = 16384;

inline void put(Bytes &out, const Bytes &frame)
{
    for (std::uint8_t b : frame) {
        if (b == 0xC0) {
            out.insert(out.end(), {0xDB, 0xDC});
        } else if (b == 0xDB) {
            out.insert(out.end(), {0xDB, 0xDD});
        } else {
            out.push_back(b);
        }
    }
    out.push_back(0xC0);
}

inline void rect(Bytes &out, int x, int y, int w, int h, std::uint32_t rgb)
{
    put(out, {0xFE, std::uint8_t(x), std::uint8_t(x >> 8), std::uint8_t(y), std::uint8_t(y >> 8),
              std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(h), std::uint8_t(h >> 8),
              std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)});
}

inline void text(Bytes &out, int x, int y, int advance, const std::string &s, std::uint32_t fg,
                 std::uint32_t bg)
{
    for (char c : s) {
        put(out,
            {0xFD, std::uint8_t(c), std::uint8_t(x), std::uint8_t(x >> 8), std::uint8_t(y),
             std::uint8_t(y >> 8), std::uint8_t(fg >> 16), std::uint8_t(fg >> 8), std::uint8_t(fg),
             std::uint8_t(bg >> 16), std::uint8_t(bg >> 8), std::uint8_t(bg)});
        x += advance;
    }
}

inline std::string row(int frame, int line)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02X C-%d %02X V%02X %04X ---", (frame + line) & 0xFF,
                  (frame / 7 + line) % 9, line, (frame * 3) & 0x7F, (frame * 31 + line) & 0xFFFF);
    return buffer;
}

// One stream per frame, as the M8 would send it after "E": the 480 x 320 model when `large`,
// else a 320 x 240 one.
inline std::vector<Bytes> makeStream(bool large)
{
    constexpr std::uint32_t kBackground = 0x000018;
    const int width = large ? 480 : 320;
    const int height = large ? 320 : 240;
    const int advance = large ? 10 : 8;
    const int lines = (height - 50) / 11;
    std::vector<Bytes> frames(kFrames);
    put(frames[0], {0xFF, std::uint8_t(large ? 3 : 2), 4, 0, 0, 0});
    for (int f = 0; f < kFrames; ++f) {
        Bytes &out = frames[std::size_t(f)];
        if (f % 60 == 0) {
            rect(out, 0, 0, width, height, kBackground);
            for (int line = 0; line < lines; ++line)
                text(out, 10, 40 + 11 * line, advance, row(f, line), 0xC0C0C0, kBackground);
        }
        Bytes scope{0xFC, 0x40, 0xFF, 0x40};
        for (int i = 0; i < width; ++i)
            scope.push_back(std::uint8_t(19 + 18 * std::sin(0.05 * i + 0.3 * f)));
        put(out, scope);
        // Two changing lines: about 40 characters.
        text(out, 10, 40 + 11 * (f % lines), advance, row(f, f % lines).substr(0, 20), 0xFFFFFF,
             kBackground);
        text(out, 10, 40 + 11 * ((f + lines / 2) % lines), advance, row(f, 3).substr(0, 20),
             0xC0C0C0, kBackground);
        // The cursor leaves its old cell and lights the next.
        rect(out, 10 + advance * ((f - 1 + 20) % 20), 48 + 11 * (f % lines), advance, 2,
             kBackground);
        rect(out, 10 + advance * (f % 20), 48 + 11 * (f % lines), advance, 2, 0xFFFF00);
    }
    return frames;
}

inline const std::vector<Bytes> &stream(bool large)
{
    static std::map<bool, std::vector<Bytes>> made;
    auto it = made.find(large);
    if (it == made.end())
        it = made.emplace(large, makeStream(large)).first;
    return it->second;
}

// Feeds one frame's bytes in chunks through the decoder into the framebuffer.
inline void feedFrame(const Bytes &frame, M8SLIPDecoder &decoder, M8Framebuffer &framebuffer,
                      std::vector<M8Command> &commands)
{
    for (std::size_t at = 0; at < frame.size(); at += kChunk) {
        commands.clear();
        decoder.feed(frame.data() + at, std::min(kChunk, frame.size() - at), commands);
        framebuffer.applyAll(commands);
    }
}

// A screen the stream painted, halfway through its frames.
inline QImage streamScreen(bool large)
{
    M8SLIPDecoder decoder;
    M8Framebuffer framebuffer;
    std::vector<M8Command> commands;
    for (int f = 0; f < kFrames / 2; ++f)
        feedFrame(stream(large)[std::size_t(f)], decoder, framebuffer, commands);
    return framebuffer.makeImage().value_or(QImage());
}

} // namespace quillo::bench
