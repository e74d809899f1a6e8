// The M8 screen's road from the serial stream to an image: a generated 480 x 320 stream (per
// frame a 480-sample scope, about 40 characters and a moving cursor; every 60th frame the whole
// screen redrawn) goes in chunks of at most 16384 bytes through the decoder, the framebuffer and
// makeImage. The time per iteration is the time per frame; 60 frames/s in under 5 % of one core
// leaves 833 µs for the whole chain, scaling included.
#include "remote/M8DisplayProtocol.h"
#include "remote/M8Framebuffer.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace quillo;

using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kFrames = 600;
constexpr std::size_t kChunk = 16384;

void put(Bytes &out, const Bytes &frame)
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

void rect(Bytes &out, int x, int y, int w, int h, std::uint32_t rgb)
{
    put(out, {0xFE, std::uint8_t(x), std::uint8_t(x >> 8), std::uint8_t(y), std::uint8_t(y >> 8),
              std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(h), std::uint8_t(h >> 8),
              std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)});
}

void text(Bytes &out, int x, int y, const std::string &s, std::uint32_t fg, std::uint32_t bg)
{
    for (char c : s) {
        put(out,
            {0xFD, std::uint8_t(c), std::uint8_t(x), std::uint8_t(x >> 8), std::uint8_t(y),
             std::uint8_t(y >> 8), std::uint8_t(fg >> 16), std::uint8_t(fg >> 8), std::uint8_t(fg),
             std::uint8_t(bg >> 16), std::uint8_t(bg >> 8), std::uint8_t(bg)});
        x += 10;
    }
}

std::string row(int frame, int line)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02X C-%d %02X V%02X %04X ---", (frame + line) & 0xFF,
                  (frame / 7 + line) % 9, line, (frame * 3) & 0x7F, (frame * 31 + line) & 0xFFFF);
    return buffer;
}

// One stream per frame, as the M8 would send it after "E" on a 480 x 320 model.
std::vector<Bytes> makeStream()
{
    constexpr std::uint32_t kBackground = 0x000018;
    std::vector<Bytes> frames(kFrames);
    put(frames[0], {0xFF, 3, 4, 0, 0, 0});
    for (int f = 0; f < kFrames; ++f) {
        Bytes &out = frames[std::size_t(f)];
        if (f % 60 == 0) {
            rect(out, 0, 0, kWidth, kHeight, kBackground);
            for (int line = 0; line < 24; ++line)
                text(out, 10, 40 + 11 * line, row(f, line), 0xC0C0C0, kBackground);
        }
        Bytes scope{0xFC, 0x40, 0xFF, 0x40};
        for (int i = 0; i < kWidth; ++i)
            scope.push_back(std::uint8_t(19 + 18 * std::sin(0.05 * i + 0.3 * f)));
        put(out, scope);
        // Two changing lines: about 40 characters.
        text(out, 10, 40 + 11 * (f % 24), row(f, f % 24).substr(0, 20), 0xFFFFFF, kBackground);
        text(out, 10, 40 + 11 * ((f + 12) % 24), row(f, 3).substr(0, 20), 0xC0C0C0, kBackground);
        // The cursor leaves its old cell and lights the next.
        rect(out, 10 + 10 * ((f - 1 + 20) % 20), 48 + 11 * (f % 24), 10, 2, kBackground);
        rect(out, 10 + 10 * (f % 20), 48 + 11 * (f % 24), 10, 2, 0xFFFF00);
    }
    return frames;
}

// `holdLast`: the receiver keeps each image until the next one arrives, so no image memory is
// reused.
void displayChain(benchmark::State &state, bool holdLast)
{
    const std::vector<Bytes> frames = makeStream();
    M8SLIPDecoder decoder;
    M8Framebuffer framebuffer;
    std::vector<M8Command> commands;
    std::optional<QImage> last;
    std::size_t bytes = 0;
    std::size_t f = 0;
    for (auto _ : state) {
        const Bytes &frame = frames[f];
        for (std::size_t at = 0; at < frame.size(); at += kChunk) {
            commands.clear();
            decoder.feed(frame.data() + at, std::min(kChunk, frame.size() - at), commands);
            framebuffer.applyAll(commands);
        }
        std::optional<QImage> image = framebuffer.makeImage();
        benchmark::DoNotOptimize(image);
        // The scaler's step joins the chain here, on `image`.
        if (holdLast && image)
            last = std::move(image);
        bytes += frame.size();
        f = (f + 1) % frames.size();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
    state.SetBytesProcessed(std::int64_t(bytes));
    state.counters["dropped"] = decoder.droppedFrames();
}
BENCHMARK_CAPTURE(displayChain, imagesLetGo, false)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(6 * kFrames);
BENCHMARK_CAPTURE(displayChain, lastImageHeld, true)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(6 * kFrames);

// The same without taking images: decoding and painting alone.
void decodeAndPaint(benchmark::State &state)
{
    const std::vector<Bytes> frames = makeStream();
    M8SLIPDecoder decoder;
    M8Framebuffer framebuffer;
    std::vector<M8Command> commands;
    std::size_t f = 0;
    for (auto _ : state) {
        const Bytes &frame = frames[f];
        for (std::size_t at = 0; at < frame.size(); at += kChunk) {
            commands.clear();
            decoder.feed(frame.data() + at, std::min(kChunk, frame.size() - at), commands);
            benchmark::DoNotOptimize(framebuffer.applyAll(commands));
        }
        f = (f + 1) % frames.size();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(decodeAndPaint)->Unit(benchmark::kMicrosecond)->Iterations(6 * kFrames);

} // namespace

BENCHMARK_MAIN();
