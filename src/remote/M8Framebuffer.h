#pragma once

#include "remote/M8DisplayProtocol.h"
#include "remote/M8Fonts.h"
#include "remote/M8FrameSource.h"
#include "remote/M8RemoteRecords.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillo {

// The app's copy of the M8's screen: the commands of the display stream painted into 32-bit
// pixels 0xFFRRGGBB (QImage::Format_RGB32), row by row from the top. Shared by the remote link
// (applyAll, serial thread), the scaler (makeImage, scaler thread) and the model (reset, GUI
// thread); every access takes the one lock.
class M8Framebuffer : public M8FrameSource
{
public:
    struct State {
        int width = 320;
        int height = 240;
        std::uint32_t background = 0; // 0x00RRGGBB, from the last full-screen rectangle
        std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(320 * 240, 0xFF000000u);
        bool dirty = true; // pixels changed since the last image
        std::uint32_t rectColor = 0;
        int fontIndex = 0;
        std::shared_ptr<const M8Font> font; // null only when font 0 failed to load
        bool model02 = false;               // the 480 x 320 M8
        int scopeWidth = 0;
        bool scopeCleared = false;
    };

    // What one batch reported.
    struct Applied {
        bool drewBackground = false;
        std::optional<M8DeviceInfo> info; // the last system-info command of the batch

        friend bool operator==(const Applied &, const Applied &) = default;
    };

    // Font index to font, null when it cannot be had. Called with the lock held.
    using FontFunction = std::function<std::shared_ptr<const M8Font>(int index)>;

    // The application's framebuffer, with the compiled-in fonts.
    M8Framebuffer();
    explicit M8Framebuffer(FontFunction fonts);
    M8Framebuffer(const M8Framebuffer &) = delete;
    M8Framebuffer &operator=(const M8Framebuffer &) = delete;

    // Back to the initial 320 x 240 black screen with font 0 (at each connection).
    void reset();

    // Paints a batch in order under the lock.
    Applied applyAll(const std::vector<M8Command> &commands);

    // A copy of the screen when it changed since the last call, else nothing (cheap). The image
    // never changes after it is returned.
    std::optional<QImage> makeImage() override;

    // An image over a copy of `pixels` (width * height values 0xFFRRGGBB).
    static QImage makeQImage(int width, int height, const std::uint32_t *pixels);

    std::uint32_t background() const override;
    // A copy of the whole state.
    State state() const;

private:
    void apply(const M8Command &command, Applied &applied);
    void applyRect(const M8Command::Rect &rect, Applied &applied);
    void applyCharacter(const M8Command::Character &character);
    void applyScope(const M8Command::Scope &scope);
    void applySystemInfo(const M8Command::SystemInfo &info, Applied &applied);
    // Fills the clipped box; true when it was not empty.
    bool fill(int x, int y, int w, int h, std::uint32_t rgb);
    static void copyPixels(QImage &image, const std::uint32_t *pixels);

    FontFunction m_fonts;
    mutable std::mutex m_mutex;
    State m_state;
    QImage m_image; // the last image handed out
};

} // namespace quillo
