/*
 * Checks how the M8's serial bytes become display commands, in two layers: M8Command::parse()
 * reads one unescaped frame, and M8SLIPDecoder cuts a stream into frames at END bytes, undoes the
 * escapes and appends the commands it recognises. The helpers build frames and streams, and
 * decodeAll() feeds a whole stream to a decoder. A decoder carries an unfinished frame and its
 * count of dropped frames from one feed() to the next, so tests that need a clean start create a
 * new one.
 */
#include "remote/M8DisplayProtocol.h"

#include <gtest/gtest.h>

#include <string>

namespace quillo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rect = M8Command::Rect;
using Character = M8Command::Character;
using Scope = M8Command::Scope;
using SystemInfo = M8Command::SystemInfo;
using Joypad = M8Command::Joypad;

// The SLIP framing bytes. Inside a frame END is sent as DB DC and ESC as DB DD, so a bare C0 can
// only mean the end of a frame.
constexpr std::uint8_t kEnd = 0xC0;
constexpr std::uint8_t kEsc = 0xDB;

// `frame` escaped and closed by END, as the M8 sends it.
Bytes slip(const Bytes &frame)
{
    // For example {FE, C0} becomes FE DB DC C0.
    Bytes out;
    for (std::uint8_t b : frame) {
        if (b == kEnd) {
            out.insert(out.end(), {kEsc, 0xDC});
        } else if (b == kEsc) {
            out.insert(out.end(), {kEsc, 0xDD});
        } else {
            out.push_back(b);
        }
    }
    out.push_back(kEnd);
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Command byte, three colour bytes, then the samples: 480 samples make 484 bytes, the longest
// frame the decoder accepts.
Bytes scopeFrame(std::size_t samples, std::uint8_t value = 7)
{
    Bytes frame{0xFC, 1, 2, 3};
    frame.insert(frame.end(), samples, value);
    return frame;
}

std::vector<M8Command> decodeAll(M8SLIPDecoder &decoder, const Bytes &stream)
{
    std::vector<M8Command> commands;
    decoder.feed(stream.data(), stream.size(), commands);
    return commands;
}

TEST(M8DisplayProtocolTest, ParsesEveryAcceptedLayout)
{
    struct Case {
        const char *name;
        Bytes frame;
        M8Command expected;
    };
    // Numbers are little-endian and colours are red, green, blue: 0x34 0x12 reads as 0x1234. A
    // rectangle's length tells which fields it has: 5 bytes give a position, 8 add a colour, 9 a
    // size, 12 both. A missing size means 1 x 1, and a missing colour stays nullopt.
    const Case cases[] = {
        {"rect 5", {0xFE, 0x34, 0x12, 0x02, 0x01}, {Rect{0x1234, 0x0102, 1, 1, std::nullopt}}},
        {"rect 8", {0xFE, 1, 0, 2, 0, 0xAA, 0xBB, 0xCC}, {Rect{1, 2, 1, 1, 0xAABBCCu}}},
        {"rect 9",
         {0xFE, 1, 0, 2, 0, 0x40, 0x01, 0xF0, 0x00},
         {Rect{1, 2, 320, 240, std::nullopt}}},
        {"rect 12",
         {0xFE, 0xFF, 0xFF, 0, 0, 3, 0, 4, 0, 0x01, 0x02, 0x03},
         {Rect{65535, 0, 3, 4, 0x010203u}}},
        // The character's x sits one byte later than a rectangle's.
        {"character",
         {0xFD, 'A', 0x10, 0x01, 0x20, 0x00, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x11},
         {Character{'A', 0x0110, 0x20, 0xFF8000u, 0x000011u}}},
        {"scope empty", {0xFC, 0xFF, 0, 0}, {Scope{0xFF0000u, {}}}},
        {"scope 3", {0xFC, 0, 0xFF, 0, 9, 200, 0}, {Scope{0x00FF00u, {9, 200, 0}}}},
        {"system info", {0xFF, 3, 4, 1, 2, 1}, {SystemInfo{3, 4, 1, 2, 1}}},
        {"joypad", {0xFB, 0xAA, 0xBB}, {Joypad{}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(M8Command::parse(c.frame.data(), c.frame.size()), c.expected);
    }
    const Bytes full = scopeFrame(480, 33);
    std::optional<M8Command> scope = M8Command::parse(full.data(), full.size());
    ASSERT_TRUE(scope);
    EXPECT_EQ(std::get<Scope>(scope->value).samples, Bytes(480, 33));
}

TEST(M8DisplayProtocolTest, RejectsOtherLengthsAndCommandBytes)
{
    std::vector<Bytes> frames = {{},
                                 {0x00},
                                 {0xFA, 1, 2},
                                 {0xFC, 1, 2},
                                 scopeFrame(481),
                                 {0xFB, 1},
                                 {0xFB, 1, 2, 3},
                                 {0xFF, 1, 2, 3, 4},
                                 {0xFF, 1, 2, 3, 4, 5, 6}};
    // The lengths left out, 5, 8, 9 and 12, are the valid ones for a rectangle. The command byte
    // is right here, so the length alone causes the rejection.
    for (std::size_t length : {1, 2, 3, 4, 6, 7, 10, 11, 13})
        frames.push_back(Bytes(length, 0xFE));
    for (std::size_t length : {1, 11, 13})
        frames.push_back(concat({{0xFD}, Bytes(length - 1, 0x41)}));
    for (const Bytes &frame : frames) {
        SCOPED_TRACE(testing::PrintToString(frame));
        EXPECT_FALSE(M8Command::parse(frame.data(), frame.size()));
    }
    EXPECT_FALSE(M8Command::parse(nullptr, 3));
}

TEST(M8DisplayProtocolTest, DecodesFramesSplitAtEveryPosition)
{
    // Escapes of both kinds, a dangling escape before END and an ignored frame in between.
    const Bytes stream = concat({slip({0xFE, 0xC0, 0x00, 0xDB, 0x00, 0xC0, 0xDB, 0xC0}),
                                 slip({0xFE, 0, 0}),
                                 {0xFB, 1, 2, kEsc, kEnd},
                                 slip({0xFD, '#', 5, 0, 6, 0, 1, 2, 3, 4, 5, 6})});
    // The three-byte rectangle yields nothing. The joypad frame ends in a lone escape, yet still
    // parses as its three bytes and is not counted as dropped.
    const std::vector<M8Command> expected = {
        {Rect{0xC0, 0xDB, 1, 1, 0xC0DBC0u}},
        {Joypad{}},
        {Character{'#', 5, 6, 0x010203u, 0x040506u}},
    };

    M8SLIPDecoder whole;
    EXPECT_EQ(decodeAll(whole, stream), expected);
    // Splits at 0 and at the full size are included, so one of the two calls may be empty. A split
    // between an escape and its second byte shows that the pending escape survives between calls.
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        SCOPED_TRACE(split);
        M8SLIPDecoder decoder;
        std::vector<M8Command> commands;
        decoder.feed(stream.data(), split, commands);
        decoder.feed(stream.data() + split, stream.size() - split, commands);
        EXPECT_EQ(commands, expected);
        EXPECT_EQ(decoder.droppedFrames(), 0);
    }
    M8SLIPDecoder byteByByte;
    std::vector<M8Command> commands;
    for (std::uint8_t b : stream)
        byteByByte.feed(&b, 1, commands);
    EXPECT_EQ(commands, expected);
}

TEST(M8DisplayProtocolTest, LimitAppliesAfterUnescaping)
{
    // 480 samples of END, each escaped into two bytes: 964 bytes on the wire, 484 in the frame.
    M8SLIPDecoder decoder;
    std::vector<M8Command> commands = decodeAll(decoder, slip(scopeFrame(480, kEnd)));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(std::get<Scope>(commands[0].value).samples, Bytes(480, kEnd));
    EXPECT_EQ(decoder.droppedFrames(), 0);

    // One byte more drops the whole frame, END and all; the next frame decodes.
    commands = decodeAll(decoder, concat({slip(scopeFrame(481)), slip({0xFB, 0, 0})}));
    EXPECT_EQ(commands, std::vector<M8Command>{{Joypad{}}});
    EXPECT_EQ(decoder.droppedFrames(), 1);
}

TEST(M8DisplayProtocolTest, CountsOnlyBadEscapesAndOverlongFrames)
{
    struct Case {
        const char *name;
        Bytes stream;
        std::size_t commands;
        int dropped;
    };
    // A drop is counted once per frame, even if the frame has a bad escape and is too long. In the
    // first case the bytes after DB 01, including a second FB, are discarded up to END; the next
    // frame then decodes. Frames that are empty, unknown or of the wrong length are ignored
    // without being counted.
    const Case cases[] = {
        {"bad escape skips to END", {0xFB, kEsc, 0x01, 0xFB, kEnd, 0xFB, 1, 2, kEnd}, 1, 1},
        {"bad escape then overlong in one frame", concat({{kEsc, 0x00}, Bytes(600, 1), {kEnd}}), 0,
         1},
        {"empty frames", {kEnd, kEnd, kEnd}, 0, 0},
        {"unknown command", slip({0x42, 1, 2, 3}), 0, 0},
        {"wrong length", slip({0xFE, 1, 2, 3, 4, 5}), 0, 0},
        {"two overlong", concat({Bytes(485, 1), {kEnd}, Bytes(500, 2), {kEnd}}), 0, 2},
        // The tail of a frame begun before the port was opened.
        {"tail before the first END", {0x00, 0x00, kEnd, 0xFB, 0, 0, kEnd}, 1, 0},
        {"tail that parses", {0xFB, 9, 9, kEnd}, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        M8SLIPDecoder decoder;
        EXPECT_EQ(decodeAll(decoder, c.stream).size(), c.commands);
        EXPECT_EQ(decoder.droppedFrames(), c.dropped);
    }
}

TEST(M8DisplayProtocolTest, AppendsToTheCallersCommands)
{
    M8SLIPDecoder decoder;
    std::vector<M8Command> commands = {{Joypad{}}};
    // A null pointer adds nothing, whatever the length, and neither this call nor the empty one
    // below disturbs the frame that follows.
    decoder.feed(nullptr, 5, commands);
    const Bytes frame = slip({0xFF, 2, 1, 0, 0, 0});
    decoder.feed(frame.data(), 0, commands);
    decoder.feed(frame.data(), frame.size(), commands);
    EXPECT_EQ(commands, (std::vector<M8Command>{{Joypad{}}, {SystemInfo{2, 1, 0, 0, 0}}}));
}

} // namespace
} // namespace quillo
