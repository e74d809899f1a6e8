/*
 * Checks the in-memory M8 screen: batches of commands go in through applyAll(), and the results
 * are read as pixels and state or taken as a QImage. SystemInfo picks the screen size and the
 * font, and the font decides how far later drawing is shifted, so the order of commands matters.
 * makeImage() returns an image only if something was marked as changed since the last one, which
 * the tests use to detect repainting. Synthetic fonts make glyph pixels predictable; the last two
 * tests cover the real font strips and their decoding.
 */
#include "remote/M8Framebuffer.h"

#include "support/TestTree.h"

#include <QImage>

#include <gtest/gtest.h>

#include <set>

namespace quillo {
namespace {

using Rect = M8Command::Rect;
using Character = M8Command::Character;
using Scope = M8Command::Scope;
using SystemInfo = M8Command::SystemInfo;
using State = M8Framebuffer::State;

// Commands carry 24-bit colours while stored pixels have a full alpha byte, so expected pixels are
// `kOpaque | colour`. On its own it is black, the colour of an unpainted screen.
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Fonts of the table's sizes whose glyphs light only their left column, so every pixel of a
// character box is predictable. Indices in `missing` cannot be loaded.
struct SyntheticFonts {
    // May be changed while a framebuffer is in use, as the loader looks at it on each call.
    std::set<int> missing;
    // The requested indices in order, failed ones included, so a test can tell whether a load was
    // attempted.
    std::vector<int> calls;

    M8Framebuffer::FontFunction function()
    {
        // The loader keeps a pointer to this object, which therefore has to outlive the
        // framebuffer and stay where it is.
        return [this](int index) -> std::shared_ptr<const M8Font> {
            calls.push_back(index);
            if (index < 0 || index >= 5 || missing.count(index))
                return nullptr;
            const M8Fonts::Spec &spec = M8Fonts::specs[std::size_t(index)];
            auto font = std::make_shared<M8Font>();
            font->glyphWidth = spec.glyphWidth;
            font->glyphHeight = spec.glyphHeight;
            font->screenOffsetY = spec.screenOffsetY;
            font->textOffsetY = spec.textOffsetY;
            font->scopeMaxHeight = spec.scopeMaxHeight;
            font->stripWidth = spec.stripWidth;
            // One byte per pixel, row after row across the whole strip. The 94 glyphs lie side by
            // side, so glyph g starts at column g * glyphWidth of each row.
            font->lit.assign(std::size_t(spec.stripWidth * spec.glyphHeight), 0);
            for (int r = 0; r < spec.glyphHeight; ++r)
                for (int g = 0; g < 94; ++g)
                    font->lit[std::size_t(r * spec.stripWidth + g * spec.glyphWidth)] = 1;
            return font;
        };
    }
};

class M8FramebufferTest : public testing::Test
{
protected:
    // Coordinates are not checked: an x past the width reads from the next row.
    std::uint32_t at(int x, int y)
    {
        State s = fb.state();
        return s.pixels[std::size_t(y * s.width + x)];
    }
    M8Framebuffer::Applied apply(std::vector<M8Command> commands) { return fb.applyAll(commands); }
    // Switches the 320 x 240 screen to a font: font mode 1 gives font 1, 2 gives font 2.
    void useFontMode(int mode) { apply({{SystemInfo{2, 1, 0, 0, std::uint8_t(mode)}}}); }
    // Whether anything was painted since the last call.
    bool repainted() { return fb.makeImage().has_value(); }

    // Declared before `fb`, whose initialiser calls fonts.function() and may load a font straight
    // away.
    SyntheticFonts fonts;
    M8Framebuffer fb{fonts.function()};
};

TEST_F(M8FramebufferTest, FullScreenRectangleSetsTheBackground)
{
    struct Case {
        const char *name;
        int fontMode;
        Rect rect;
        bool background;
    };
    // To count as the background, a rectangle must start at column 0, be exactly as wide as the
    // screen and at least as high, and have its lifted top at row 0 or above. It need not reach
    // the bottom: with font 1, y 0 becomes -40 and the rectangle ends at row 199, yet it counts.
    const Case cases[] = {
        {"whole screen", 0, {0, 0, 320, 240, 0x123456u}, true},
        {"taller than the screen", 0, {0, 0, 320, 500, 0x123456u}, true},
        {"one column short", 0, {0, 0, 319, 240, 0x123456u}, false},
        {"one column right", 0, {1, 0, 320, 240, 0x123456u}, false},
        {"wider than the screen", 0, {0, 0, 321, 240, 0x123456u}, false},
        {"one row down", 0, {0, 1, 320, 240, 0x123456u}, false},
        {"one row short", 0, {0, 0, 320, 239, 0x123456u}, false},
        // Font 1 lifts everything by 40 rows: the top lands above the screen.
        {"lifted top", 1, {0, 0, 320, 240, 0x123456u}, true},
        {"lifted to row 0", 1, {0, 40, 320, 240, 0x123456u}, true},
        {"lifted to row 1", 1, {0, 41, 320, 240, 0x123456u}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the background and font of the previous case would carry over.
        fb.reset();
        useFontMode(c.fontMode);
        const M8Framebuffer::Applied applied = apply({{c.rect}});
        EXPECT_EQ(applied.drewBackground, c.background);
        EXPECT_EQ(fb.background(), c.background ? 0x123456u : 0u);
        // The middle of the screen is painted in every case, so only the background tells the
        // cases apart.
        EXPECT_EQ(at(160, 120), kOpaque | 0x123456u);
    }
}

TEST_F(M8FramebufferTest, RectanglesAreLiftedByTheFontAndClipped)
{
    useFontMode(1);
    apply({{Rect{10, 0, 20, 100, 0x00FF00u}}});
    // Rows -40 to 59 of the rectangle: only 0 to 59 are on the screen.
    EXPECT_EQ(at(10, 0), kOpaque | 0x00FF00u);
    // Starting at column 10 with a width of 20, the last painted column is 29.
    EXPECT_EQ(at(29, 59), kOpaque | 0x00FF00u);
    EXPECT_EQ(at(29, 60), kOpaque);
    EXPECT_EQ(at(30, 0), kOpaque);
    EXPECT_EQ(at(9, 0), kOpaque);

    // The first rectangle has the largest 16-bit size and must be cut at the bottom right corner
    // without its sums overflowing. The second covers columns -5 to 4 and, lifted from 35 to -5,
    // rows -5 to 4, so (4, 0) is its last visible pixel in row 0.
    apply({{Rect{310, 230, 65535, 65535, 0xFFu}}, {Rect{-5, 35, 10, 10, 0xFFu}}});
    EXPECT_EQ(at(319, 239), kOpaque | 0xFFu);
    EXPECT_EQ(at(4, 0), kOpaque | 0xFFu);
    EXPECT_EQ(at(5, 0), kOpaque);
}

TEST_F(M8FramebufferTest, RectangleWithoutColourUsesTheLastOneAcrossBatches)
{
    // The colour of an off-screen rectangle still counts; an empty box leaves the screen clean.
    apply({{Rect{0, 0, 10, 10, 0xAAAAAAu}}, {Rect{400, 400, 5, 5, 0x0000FFu}}});
    // Takes the image of the first batch, so that the next check speaks for the second batch
    // alone.
    ASSERT_TRUE(repainted());
    apply({{Rect{400, 400, 5, 5, std::nullopt}}, {Rect{5, 5, 0, 9, std::nullopt}}});
    EXPECT_FALSE(repainted());
    // Takes 0x0000FF from the off-screen rectangle two batches earlier, not the 0xAAAAAA that was
    // actually painted.
    apply({{Rect{20, 20, 1, 1, std::nullopt}}});
    EXPECT_TRUE(repainted());
    EXPECT_EQ(at(20, 20), kOpaque | 0x0000FFu);
    EXPECT_EQ(fb.state().rectColor, 0x0000FFu);
}

TEST_F(M8FramebufferTest, CharactersPaintTheirBoxAndLitPixels)
{
    // Font 0: 5 x 7 glyphs, 3 rows down. The synthetic glyph lights its left column.
    apply({{Rect{0, 0, 320, 240, 0x202020u}}});
    struct Case {
        const char *name;
        Character character;
        std::uint32_t leftColumn;
        std::uint32_t rest;
    };
    // A character at y 50 fills rows 53 to 59 and columns 100 to 104. With equal colours the box
    // is not filled, so the pixels beside the glyph keep the 0x202020 underneath. Space and 127
    // lie outside the glyph range of 33 to 126 and fill the box with the character's second
    // colour.
    const Case cases[] = {
        {"letter", {'A', 100, 50, 0xFF0000u, 0x0000FFu}, 0xFF0000u, 0x0000FFu},
        {"same colours draw over", {'A', 100, 50, 0x00FF00u, 0x00FF00u}, 0x00FF00u, 0x202020u},
        {"space paints the box", {' ', 100, 50, 0xFF0000u, 0x0000FFu}, 0x0000FFu, 0x0000FFu},
        {"code 127 paints the box", {127, 100, 50, 0xFF0000u, 0x0000FFu}, 0x0000FFu, 0x0000FFu},
        {"last code", {126, 100, 50, 0xFF0000u, 0x0000FFu}, 0xFF0000u, 0x0000FFu},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the box for the next case. Rectangles do not get the text offset, hence 53 here
        // against 50 for the character. The image is then taken so that the following check sees
        // the character alone.
        apply({{Rect{100, 53, 5, 7, 0x202020u}}});
        (void)repainted();
        apply({{c.character}});
        EXPECT_TRUE(repainted());
        for (int r = 0; r < 7; ++r) {
            EXPECT_EQ(at(100, 53 + r), kOpaque | c.leftColumn) << r;
            for (int col = 1; col < 5; ++col)
                EXPECT_EQ(at(100 + col, 53 + r), kOpaque | c.rest) << r << "," << col;
        }
        // The rows just above and below the box and the column to its right must be untouched.
        EXPECT_EQ(at(100, 52), kOpaque | 0x202020u);
        EXPECT_EQ(at(100, 60), kOpaque | 0x202020u);
        EXPECT_EQ(at(105, 53), kOpaque | 0x202020u);
    }
}

TEST_F(M8FramebufferTest, CharactersAtTheEdgesStayOnTheScreen)
{
    useFontMode(2); // font 2: 9 x 9, lifted by 2 and lowered by 5
    // Text moves down by 3 in total. The first box starts at row 237 and is cut at column 319 and
    // row 239. The second covers columns -3 to 5 and rows -1 to 7, so its lit column is off the
    // screen and (5, 0) shows the box colour. The third lies wholly outside.
    apply({{Character{'x', 316, 234, 0xFFFFFFu, 0x000080u}},
           {Character{'x', -3, -4, 0xFFFFFFu, 0x000080u}},
           {Character{'x', 65535, 65535, 0xFFFFFFu, 0x000080u}}});
    EXPECT_EQ(at(316, 237), kOpaque | 0xFFFFFFu);
    EXPECT_EQ(at(319, 239), kOpaque | 0x000080u);
    EXPECT_EQ(at(5, 0), kOpaque | 0x000080u);
    EXPECT_EQ(at(6, 0), kOpaque);
    EXPECT_EQ(at(0, 8), kOpaque);
}

TEST_F(M8FramebufferTest, WithoutAFontTextMarksTheScreenOnly)
{
    SyntheticFonts none;
    none.missing = {0, 1, 2, 3, 4};
    M8Framebuffer bare(none.function());
    EXPECT_FALSE(bare.state().font);
    // Takes the initial image, so the next one can only come from the text.
    ASSERT_TRUE(bare.makeImage());
    bare.applyAll({{Character{'A', 0, 0, 0xFFFFFFu, 0xFF0000u}}});
    std::optional<QImage> image = bare.makeImage();
    ASSERT_TRUE(image);
    // Row 3 is where font 0 would have put the character. It is still black: the text caused a new
    // image but painted nothing.
    EXPECT_EQ(image->pixel(0, 3), kOpaque);
    // Without a font the scope is 24 rows high and nothing is lifted.
    bare.applyAll({{Rect{0, 0, 320, 240, 0x010101u}}, {Scope{0xFFFFFFu, {200}}}});
    // A trace is drawn against the right edge, so a single sample lands in column 319; its value
    // of 200 is limited to row 24.
    EXPECT_EQ(bare.state().pixels[24 * 320 + 319], kOpaque | 0xFFFFFFu);
    EXPECT_EQ(bare.state().pixels[0], kOpaque | 0x010101u);
}

TEST_F(M8FramebufferTest, ScopeClearsOnlyTheColumnsOfItsLastTrace)
{
    const std::uint32_t bg = 0x101010u;
    apply({{Rect{0, 0, 320, 240, bg}}});
    // 200 samples take columns 120 to 319. The next trace has 100 and clears just its own columns,
    // 220 to 319.
    apply({{Scope{0xFF0000u, std::vector<std::uint8_t>(200, 5)}}});
    apply({{Scope{0x00FF00u, std::vector<std::uint8_t>(100, 200)}}});
    // The left 100 columns of the first trace stay; samples above 24 land on row 24.
    EXPECT_EQ(at(120, 5), kOpaque | 0xFF0000u);
    EXPECT_EQ(at(219, 5), kOpaque | 0xFF0000u);
    EXPECT_EQ(at(220, 5), kOpaque | bg);
    EXPECT_EQ(at(220, 24), kOpaque | 0x00FF00u);
    EXPECT_EQ(at(319, 24), kOpaque | 0x00FF00u);

    // Puts a line directly below the scope area, to show that clearing stops at row 24.
    apply({{Rect{220, 25, 100, 1, 0xABCDEFu}}});
    (void)repainted();
    // A scope without samples wipes the columns of the trace before it, here 220 to 319, and sets
    // the width to 0. What the first trace left further to the left stays.
    apply({{Scope{0x00FF00u, {}}}});
    EXPECT_TRUE(repainted());
    EXPECT_EQ(at(220, 24), kOpaque | bg);
    EXPECT_EQ(at(220, 25), kOpaque | 0xABCDEFu); // maxH + 1 rows only
    EXPECT_EQ(at(219, 5), kOpaque | 0xFF0000u);
    EXPECT_TRUE(fb.state().scopeCleared);
    EXPECT_EQ(fb.state().scopeWidth, 0);

    // Nothing is left to clear, so a repeated empty scope must not cause another image.
    apply({{Scope{0x00FF00u, {}}}});
    EXPECT_FALSE(repainted());
}

TEST_F(M8FramebufferTest, SystemInfoReportsTheDeviceAndPicksTheFont)
{
    struct Case {
        std::uint8_t hardware;
        std::uint8_t fontMode;
        M8Model model;
        int width;
        int fontIndex;
    };
    // On the 320-pixel screen the font index equals the font mode; on the 480-pixel screen it is
    // the mode plus 2, so mode 1 gives font 3. Modes beyond the table, such as 3 on the large
    // screen or 9 on the small one, fall back to font 0. Hardware 7 is treated as model01.
    const Case cases[] = {
        {0, 0, M8Model::headless, 320, 0}, {1, 1, M8Model::beta, 320, 1},
        {2, 2, M8Model::model01, 320, 2},  {7, 1, M8Model::model01, 320, 1},
        {3, 0, M8Model::model02, 480, 2},  {3, 1, M8Model::model02, 480, 3},
        {3, 2, M8Model::model02, 480, 4},  {3, 3, M8Model::model02, 480, 0},
        {2, 9, M8Model::model01, 320, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.hardware) << "/" << int(c.fontMode));
        fb.reset();
        const M8Framebuffer::Applied applied =
            apply({{SystemInfo{c.hardware, 4, 0, 12, c.fontMode}}});
        ASSERT_TRUE(applied.info);
        EXPECT_EQ(applied.info->model, c.model);
        // The three bytes after the hardware byte form the version, here 4, 0 and 12.
        EXPECT_EQ(applied.info->firmware, QStringLiteral("4.0.12"));
        EXPECT_EQ(applied.info->width, c.width);
        EXPECT_EQ(applied.info->height, c.width == 480 ? 320 : 240);
        EXPECT_EQ(applied.info->fontMode, c.fontMode);
        EXPECT_EQ(applied.info->hardwareID, c.hardware);
        const State s = fb.state();
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.pixels.size(), std::size_t(c.width == 480 ? 480 * 320 : 320 * 240));
        EXPECT_EQ(s.fontIndex, c.fontIndex);
        ASSERT_TRUE(s.font);
        EXPECT_EQ(s.font->glyphWidth, M8Fonts::specs[std::size_t(c.fontIndex)].glyphWidth);
        EXPECT_EQ(s.model02, c.hardware == 3);
    }
}

TEST_F(M8FramebufferTest, LargeScreenStartsInTheBackgroundAndRepeatsChangeNothing)
{
    // Leaves a background colour and a visible trace behind, so that the change of size has
    // something to discard.
    apply({{Rect{0, 0, 320, 240, 0x332211u}}, {Scope{0xFFu, {1, 2, 3}}}});
    (void)repainted();
    const M8Framebuffer::Applied first = apply({{SystemInfo{3, 5, 1, 0, 1}}});
    EXPECT_TRUE(repainted());
    State s = fb.state();
    EXPECT_EQ(s.width, 480);
    EXPECT_EQ(s.height, 320);
    EXPECT_EQ(s.scopeWidth, 0);
    // The larger screen is filled afresh with the background; nothing of the old picture or its
    // trace is carried over.
    EXPECT_EQ(std::count(s.pixels.begin(), s.pixels.end(), kOpaque | 0x332211u), 480 * 320);

    const std::size_t loads = fonts.calls.size();
    // A repeated SystemInfo still returns the full device information, but it neither loads a font
    // nor causes a new image.
    const M8Framebuffer::Applied second = apply({{SystemInfo{3, 5, 1, 0, 1}}});
    EXPECT_EQ(second, first);
    EXPECT_FALSE(repainted());
    EXPECT_EQ(fonts.calls.size(), loads);
    EXPECT_EQ(fb.state().pixels, s.pixels);
}

TEST_F(M8FramebufferTest, FontThatFailsToLoadKeepsTheCurrentOne)
{
    // Font mode 1 on the large screen asks for font 3. When that fails, font 2 from the small
    // screen stays in use.
    fonts.missing = {3};
    useFontMode(2);
    apply({{SystemInfo{3, 1, 0, 0, 1}}});
    EXPECT_EQ(fb.state().fontIndex, 2);
    EXPECT_EQ(fonts.calls.back(), 3);
    fonts.missing.clear();
    // The same command again: after a failed load a repeat does try once more, unlike a repeat
    // after a successful one.
    apply({{SystemInfo{3, 1, 0, 0, 1}}});
    EXPECT_EQ(fb.state().fontIndex, 3);
}

TEST_F(M8FramebufferTest, ImagesAreTakenOncePerChangeAndResetStartsOver)
{
    // A new framebuffer counts as changed, so the first call gives an image and the second none.
    std::optional<QImage> image = fb.makeImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), QImage::Format_RGB32);
    EXPECT_EQ(image->size(), QSize(320, 240));
    EXPECT_FALSE(fb.makeImage());

    // The screen grows in the middle of the batch. The first rectangle is lost with the small
    // screen, but its colour survives and paints the last one at (7, 6).
    apply({{Rect{3, 4, 1, 1, 0x123456u}},
           {SystemInfo{3, 1, 0, 0, 0}},
           {Rect{7, 8, 1, 1, std::nullopt}}});
    image = fb.makeImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(480, 320));
    // Font 2 lifts rectangles by two rows.
    EXPECT_EQ(image->pixel(7, 6), kOpaque | 0x123456u);
    // The image is a copy: later painting does not reach it.
    apply({{Rect{7, 8, 1, 1, 0xFFFFFFu}}});
    EXPECT_EQ(image->pixel(7, 6), kOpaque | 0x123456u);
    std::optional<QImage> next = fb.makeImage();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->pixel(7, 6), kOpaque | 0xFFFFFFu);
    EXPECT_EQ(image->pixel(7, 6), kOpaque | 0x123456u);
    // Once let go of, an image's memory may carry the next one.
    image.reset();
    // Two rounds follow with no older image held, to show that reused memory carries the new
    // pixels and not stale ones.
    next.reset();
    apply({{Rect{7, 8, 1, 1, 0x00FF00u}}});
    EXPECT_EQ(fb.makeImage()->pixel(7, 6), kOpaque | 0x00FF00u);
    apply({{Rect{7, 8, 1, 1, 0x0000FFu}}});
    EXPECT_EQ(fb.makeImage()->pixel(7, 6), kOpaque | 0x0000FFu);

    // The large screen had loaded font 2 last, so the 0 expected at the end of `calls` shows that
    // reset() asks for font 0 again. The screen also counts as changed, so the black picture will
    // be delivered.
    fb.reset();
    const State s = fb.state();
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.background, 0u);
    EXPECT_EQ(s.rectColor, 0u);
    EXPECT_EQ(s.fontIndex, 0);
    EXPECT_FALSE(s.model02);
    EXPECT_TRUE(s.dirty);
    EXPECT_EQ(std::count(s.pixels.begin(), s.pixels.end(), kOpaque), 320 * 240);
    EXPECT_EQ(fonts.calls.back(), 0);
}

// The strips compiled into the application.
TEST(M8FontsTest, EveryFontLoadsWithDistinctNonEmptyGlyphs)
{
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        const M8Fonts::Spec &spec = M8Fonts::specs[std::size_t(index)];
        std::shared_ptr<const M8Font> font = M8Fonts::load(index);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->stripWidth, 94 * spec.glyphWidth);
        EXPECT_EQ(font->glyphHeight, spec.glyphHeight);
        EXPECT_EQ(font->screenOffsetY, spec.screenOffsetY);
        EXPECT_EQ(font->textOffsetY, spec.textOffsetY);
        EXPECT_EQ(font->scopeMaxHeight, spec.scopeMaxHeight);
        // Compares pointers: a second load must return the same font object.
        EXPECT_EQ(M8Fonts::load(index), font); // decoded once
        std::set<std::vector<std::uint8_t>> shapes;
        // These are the 94 codes that have a glyph; space is not among them, so each shape must
        // have at least one lit pixel. A set as large as the range proves that no two glyphs are
        // equal.
        for (int code = 33; code <= 126; ++code) {
            std::vector<std::uint8_t> shape;
            for (int r = 0; r < font->glyphHeight; ++r)
                for (int c = 0; c < font->glyphWidth; ++c)
                    shape.push_back(font->isLit(code, r, c));
            EXPECT_NE(std::count(shape.begin(), shape.end(), 1), 0) << char(code);
            shapes.insert(shape);
        }
        EXPECT_EQ(shapes.size(), 94u);
    }
    EXPECT_FALSE(M8Fonts::load(5));
    EXPECT_FALSE(M8Fonts::load(-1));
}

TEST(M8FontsTest, StripsAreCheckedAndFailuresAreRetried)
{
    test::TestTree tree;
    const M8Fonts::Spec tiny{"tiny", 6, 1, 1, 0, 0, 0};
    // Lit: alpha of at least 128 and a colour that is not black.
    QImage strip(6, 1, QImage::Format_ARGB32);
    // The pixels sit on both sides of each limit: alpha 128 against 127, and opaque black against
    // the faintest blue. Transparent black fails both conditions. PNG is lossless, so these values
    // survive the file.
    const QRgb pixels[] = {qRgba(255, 255, 255, 128), qRgba(255, 255, 255, 127),
                           qRgba(0, 0, 0, 255),       qRgba(90, 0, 0, 255),
                           qRgba(0, 0, 0, 0),         qRgba(0, 0, 1, 255)};
    for (int x = 0; x < 6; ++x)
        strip.setPixel(x, 0, pixels[x]);
    ASSERT_TRUE(strip.save(tree.path("tiny.png")));
    std::shared_ptr<const M8Font> font = M8Fonts::decodeStrip(tree.path("tiny.png"), tiny);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->lit, (std::vector<std::uint8_t>{1, 0, 0, 1, 0, 1}));

    // The picture is 6 by 1 pixels; a spec that expects other dimensions is refused, not cropped
    // or padded.
    EXPECT_FALSE(M8Fonts::decodeStrip(tree.path("tiny.png"), {"tiny", 7, 1, 1, 0, 0, 0}));
    EXPECT_FALSE(M8Fonts::decodeStrip(tree.path("tiny.png"), {"tiny", 6, 1, 2, 0, 0, 0}));
    tree.writeFile("broken.png", "not a picture");
    EXPECT_FALSE(M8Fonts::decodeStrip(tree.path("broken.png"), tiny));

    // A folder without the strip gives nothing until the strip appears.
    EXPECT_FALSE(M8Fonts::load(0, tree.root()));
    // Copies a built-in strip into the folder under the name the loader looks for. The failed call
    // has to come first, as it shows that a failure is not remembered.
    ASSERT_TRUE(QImage(QStringLiteral(":/m8fonts/m8font_v1_small.png"))
                    .save(tree.path("m8font_v1_small.png")));
    EXPECT_TRUE(M8Fonts::load(0, tree.root()));
}

} // namespace
} // namespace quillo
