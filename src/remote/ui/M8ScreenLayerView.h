#pragma once

#include "remote/M8FrameSource.h"
#include "remote/M8SharpScaler.h"

#include <QImage>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quillo {

// The M8's screen inside the REMOTE screen: shows the framebuffer scaled sharply to exactly the
// view's size in device pixels. While visible a display link asks for a frame on every screen
// refresh; the scaler works only when the framebuffer or the size changed, and a new frame
// repaints only the rows that differ from the frame before it. Clicks pass through to the widget
// beneath. GUI thread.
class M8ScreenLayerView : public QWidget
{
    Q_OBJECT

public:
    explicit M8ScreenLayerView(QWidget *parent = nullptr);

    const std::shared_ptr<M8FrameSource> &framebuffer() const { return m_framebuffer; }
    // Shows `framebuffer`; a different framebuffer forces a frame, the same one changes nothing.
    void setFramebuffer(std::shared_ptr<M8FrameSource> framebuffer);
    // Told the M8's background (0x00RRGGBB) with a frame whose background differs from the last
    // one told. Without a callback nothing is recorded, so a callback set later hears the current
    // background with the next frame.
    void setOnBackground(std::function<void(std::uint32_t)> onBackground);

    // The view's size in device pixels.
    QSize pixels() const { return m_pixels; }
    // The frame on screen; null before the first.
    const QImage &frame() const { return m_frame; }
    // The size of the M8 screen the last frame came from; empty before the first.
    QSize sourceSize() const { return m_sourceSize; }
    bool isLinked() const { return m_link.isActive(); }
    M8SharpScaler &scaler() { return m_scaler; }

    // The display link's action, once per screen refresh: asks for a frame if anything changed.
    void step();

Q_SIGNALS:
    void framePresented();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updatePixels();
    void requestFrame(bool force);
    void present(const QImage &frame, std::uint32_t background, const QRegion &changed);

    std::shared_ptr<M8FrameSource> m_framebuffer;
    std::function<void(std::uint32_t)> m_onBackground;
    std::optional<std::uint32_t> m_background;
    QSize m_pixels{0, 0};
    QSize m_sourceSize;
    QImage m_frame;
    QTimer m_link;
    M8SharpScaler m_scaler;
};

} // namespace quillo
