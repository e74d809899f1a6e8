/*
 * Paints decoded display commands into a pixel array and hands out images of it. applyAll() takes
 * the lock once and sends each command through apply() to its painter; the painters change m_state
 * and set its dirty flag, which makeImage() clears when it copies the pixels out. Commands depend
 * on earlier ones through the last rectangle colour, the background, the font and the scope width,
 * so their order matters. The private painters take no lock themselves, and since the mutex is not
 * recursive they must not call the public methods that do.
 */
#include "remote/M8Framebuffer.h"

#include <algorithm>
#include <cstring>

namespace quillo {

namespace {

// Set in each stored pixel, while the background and rectangle colours are kept without it as
// 0x00RRGGBB.
constexpr std::uint32_t kOpaque = 0xFF000000u;

} // namespace

M8Framebuffer::M8Framebuffer() : M8Framebuffer([](int index) { return M8Fonts::load(index); })
{}

M8Framebuffer::M8Framebuffer(FontFunction fonts) : m_fonts(std::move(fonts))
{
    std::lock_guard lock(m_mutex);
    m_state.font = m_fonts(0);
}

void M8Framebuffer::reset()
{
    // Fetched before the lock is taken, so loading a strip does not hold up painting or image
    // copies.
    std::shared_ptr<const M8Font> font = m_fonts(0);
    std::lock_guard lock(m_mutex);
    // Field by field, so the pixel array keeps its memory.
    State &s = m_state;
    s.width = 320;
    s.height = 240;
    s.background = 0;
    s.pixels.assign(std::size_t(s.width) * std::size_t(s.height), kOpaque);
    s.dirty = true;
    s.rectColor = 0;
    s.fontIndex = 0;
    s.font = std::move(font);
    s.model02 = false;
    s.scopeWidth = 0;
    s.scopeCleared = false;
}

M8Framebuffer::Applied M8Framebuffer::applyAll(const std::vector<M8Command> &commands)
{
    Applied applied;
    std::lock_guard lock(m_mutex);
    for (const M8Command &command : commands)
        apply(command, applied);
    return applied;
}

std::optional<QImage> M8Framebuffer::makeImage()
{
    std::lock_guard lock(m_mutex);
    if (!m_state.dirty)
        return std::nullopt;
    m_state.dirty = false;
    // One copy, straight into image memory. The last image's memory is reused once its
    // receiver has let go of it, so an image never changes after it was handed out.
    if (m_image.isNull() || !m_image.isDetached() || m_image.width() != m_state.width ||
        m_image.height() != m_state.height)
        m_image = QImage(m_state.width, m_state.height, QImage::Format_RGB32);
    // The image is detached here, so bits() writes in place. The copy returned below shares its
    // memory, which is how the next call notices a receiver that still holds it.
    copyPixels(m_image, m_state.pixels.data());
    return m_image;
}

QImage M8Framebuffer::makeQImage(int width, int height, const std::uint32_t *pixels)
{
    QImage image(width, height, QImage::Format_RGB32);
    copyPixels(image, pixels);
    return image;
}

void M8Framebuffer::copyPixels(QImage &image, const std::uint32_t *pixels)
{
    if (image.isNull())
        return;
    const std::size_t width = std::size_t(image.width());
    // Rows without padding go in one block; otherwise each row is copied to its own scan line.
    if (image.bytesPerLine() == qsizetype(width * 4)) {
        std::memcpy(image.bits(), pixels, width * std::size_t(image.height()) * 4);
        return;
    }
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), pixels + std::size_t(y) * width, width * 4);
}

std::uint32_t M8Framebuffer::background() const
{
    std::lock_guard lock(m_mutex);
    return m_state.background;
}

M8Framebuffer::State M8Framebuffer::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

// A joypad command matches no branch and changes nothing.
void M8Framebuffer::apply(const M8Command &command, Applied &applied)
{
    if (const auto *rect = std::get_if<M8Command::Rect>(&command.value))
        applyRect(*rect, applied);
    else if (const auto *character = std::get_if<M8Command::Character>(&command.value))
        applyCharacter(*character);
    else if (const auto *scope = std::get_if<M8Command::Scope>(&command.value))
        applyScope(*scope);
    else if (const auto *info = std::get_if<M8Command::SystemInfo>(&command.value))
        applySystemInfo(*info, applied);
}

bool M8Framebuffer::fill(int x, int y, int w, int h, std::uint32_t rgb)
{
    State &s = m_state;
    const int x0 = std::max(x, 0);
    // The right and bottom edges are exclusive and summed in 64 bits, so large values cannot
    // overflow before clipping. For x = -5 and w = 10, columns 0 to 4 are filled.
    const int x1 = int(std::min<long long>(static_cast<long long>(x) + std::max(w, 0), s.width));
    const int y0 = std::max(y, 0);
    const int y1 = int(std::min<long long>(static_cast<long long>(y) + std::max(h, 0), s.height));
    if (x0 >= x1 || y0 >= y1)
        return false;
    const std::uint32_t pixel = kOpaque | rgb;
    for (int row = y0; row < y1; ++row) {
        std::uint32_t *line = s.pixels.data() + std::size_t(row) * std::size_t(s.width);
        std::fill(line + x0, line + x1, pixel);
    }
    return true;
}

void M8Framebuffer::applyRect(const M8Command::Rect &rect, Applied &applied)
{
    State &s = m_state;
    // The colour is remembered even when the rectangle ends up entirely clipped, because a later
    // one without a colour uses it.
    if (rect.rgb)
        s.rectColor = *rect.rgb;
    const int top = rect.y + (s.font ? s.font->screenOffsetY : 0);
    // The test uses the shifted top: with a font offset of -40, a rectangle sent at y 0 has top
    // -40 and can still set the background.
    if (rect.x == 0 && top <= 0 && rect.width == s.width && rect.height >= s.height) {
        s.background = s.rectColor;
        applied.drewBackground = true;
    }
    if (fill(rect.x, top, rect.width, rect.height, s.rectColor))
        s.dirty = true;
}

void M8Framebuffer::applyCharacter(const M8Command::Character &c)
{
    State &s = m_state;
    if (!s.font) {
        s.dirty = true;
        return;
    }
    const M8Font &font = *s.font;
    const int top = c.y + font.textOffsetY + font.screenOffsetY;
    // Equal colours mean no background box: only the lit pixels are painted and the rest of the
    // cell keeps its content.
    if (c.background != c.foreground &&
        fill(c.x, top, font.glyphWidth, font.glyphHeight, c.background))
        s.dirty = true;
    // The strip has glyphs for 33 to 126 only, so this also keeps isLit() inside its array. A
    // space (32) therefore paints just its background box.
    if (c.code < 33 || c.code > 126 || font.glyphHeight == 0) {
        s.dirty = true;
        return;
    }
    const std::uint32_t pixel = kOpaque | c.foreground;
    for (int r = 0; r < font.glyphHeight; ++r) {
        const int y = top + r;
        if (y < 0 || y >= s.height)
            continue;
        std::uint32_t *line = s.pixels.data() + std::size_t(y) * std::size_t(s.width);
        for (int col = 0; col < font.glyphWidth; ++col) {
            const int x = c.x + col;
            if (x >= 0 && x < s.width && font.isLit(c.code, r, col))
                line[x] = pixel;
        }
    }
    s.dirty = true;
}

void M8Framebuffer::applyScope(const M8Command::Scope &scope)
{
    State &s = m_state;
    const int n = int(scope.samples.size());
    // Repeated empty scopes stop here, so they neither repaint the area nor cause a new image. A
    // scope with samples ends this state.
    if (n == 0 && s.scopeCleared)
        return;
    const int maxH = s.font ? s.font->scopeMaxHeight : 24;
    // An empty scope carries no width of its own, so the width of the last drawn one is cleared.
    const int covered = n > 0 ? n : s.scopeWidth;
    // The scope is aligned to the right edge: 300 samples on a 320-pixel screen start at column
    // 20. With more samples than columns, left is negative and the check in the loop skips the
    // first ones.
    const int left = s.width - covered;
    // Samples are limited to maxH inclusive, so the trace can use rows 0 to maxH, which is maxH +
    // 1 rows.
    if (maxH + 1 >= 0 && fill(left, 0, covered, maxH + 1, s.background))
        s.dirty = true;
    if (n == 0) {
        s.scopeWidth = 0;
        s.scopeCleared = true;
        return;
    }
    const std::uint32_t pixel = kOpaque | scope.rgb;
    for (int i = 0; i < n; ++i) {
        const int x = left + i;
        const int y = std::min(int(scope.samples[std::size_t(i)]), maxH);
        if (x >= 0 && x < s.width && y >= 0 && y < s.height) {
            s.pixels[std::size_t(y) * std::size_t(s.width) + std::size_t(x)] = pixel;
            s.dirty = true;
        }
    }
    s.scopeWidth = n;
    s.scopeCleared = false;
}

void M8Framebuffer::applySystemInfo(const M8Command::SystemInfo &info, Applied &applied)
{
    State &s = m_state;
    // Hardware numbers not matched below keep this model and the 320 x 240 size.
    M8Model model = M8Model::model01;
    if (info.hardware == 0)
        model = M8Model::headless;
    else if (info.hardware == 1)
        model = M8Model::beta;
    else if (info.hardware == 3)
        model = M8Model::model02;
    const bool large = info.hardware == 3;
    const int width = large ? 480 : 320;
    const int height = large ? 320 : 240;

    M8DeviceInfo device;
    device.model = model;
    device.firmware = QStringLiteral("%1.%2.%3").arg(info.major).arg(info.minor).arg(info.patch);
    device.width = width;
    device.height = height;
    device.fontMode = info.fontMode;
    device.hardwareID = info.hardware;
    applied.info = std::move(device);

    s.model02 = large;
    if (width != s.width || height != s.height) {
        s.width = width;
        s.height = height;
        // Row offsets are computed from the width, so the old pixels cannot be kept after a size
        // change. The old scope goes with them, hence the width of 0 below.
        s.pixels.assign(std::size_t(width) * std::size_t(height), kOpaque | s.background);
        s.dirty = true;
        s.scopeWidth = 0;
    }
    if (info.fontMode <= 2) {
        // The 480 x 320 model uses the table from index 2 on: font mode 1 gives index 3 there and
        // index 1 otherwise.
        const int index = info.fontMode + (s.model02 ? 2 : 0);
        if (index != s.fontIndex) {
            // If the font cannot be had, the old font and index both stay, so the next system info
            // with this mode tries again.
            if (std::shared_ptr<const M8Font> font = m_fonts(index)) {
                s.fontIndex = index;
                s.font = std::move(font);
            }
        }
    }
}

} // namespace quillo
