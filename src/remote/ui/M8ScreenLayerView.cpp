#include "remote/ui/M8ScreenLayerView.h"

#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace quillo {

namespace {

int linkInterval(const QScreen *screen)
{
    const qreal rate = screen ? screen->refreshRate() : 0.0;
    return std::max(1, qRound(1000.0 / (rate >= 1.0 ? rate : 60.0)));
}

} // namespace

M8ScreenLayerView::M8ScreenLayerView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_link.setTimerType(Qt::PreciseTimer);
    connect(&m_link, &QTimer::timeout, this, &M8ScreenLayerView::step);
    // The scaler is a member, so it is gone (its thread stopped) before the view is.
    m_scaler.setOnFrame([this](const QImage &frame, std::uint32_t background, QSize sourceSize,
                               const QRegion &changed) {
        if (!m_framebuffer)
            return;
        m_sourceSize = sourceSize;
        present(frame, background, changed);
    });
}

void M8ScreenLayerView::setFramebuffer(std::shared_ptr<M8FrameSource> framebuffer)
{
    if (framebuffer == m_framebuffer)
        return;
    m_framebuffer = std::move(framebuffer);
    if (!m_framebuffer) {
        m_frame = {};
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        update();
        return;
    }
    requestFrame(true);
}

void M8ScreenLayerView::setOnBackground(std::function<void(std::uint32_t)> onBackground)
{
    m_onBackground = std::move(onBackground);
}

void M8ScreenLayerView::step()
{
    // A move to a screen of another scale changes the device pixels without a resize.
    const qreal scale = devicePixelRatioF();
    if (QSize(qRound(scale * width()), qRound(scale * height())) != m_pixels) {
        updatePixels();
        return;
    }
    requestFrame(false);
}

void M8ScreenLayerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_link.start(linkInterval(screen()));
    updatePixels();
}

void M8ScreenLayerView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_link.stop();
}

void M8ScreenLayerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updatePixels();
}

void M8ScreenLayerView::paintEvent(QPaintEvent *)
{
    if (m_frame.isNull())
        return;
    QPainter painter(this);
    if (m_frame.size() == m_pixels) {
        // One image pixel on one device pixel.
        const qreal scale = devicePixelRatioF();
        painter.setWorldTransform(QTransform::fromScale(1.0 / scale, 1.0 / scale));
        painter.drawImage(QPoint(0, 0), m_frame);
    } else {
        // A frame of the previous size fills the view until the new one arrives.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_frame);
    }
}

void M8ScreenLayerView::updatePixels()
{
    const qreal scale = devicePixelRatioF();
    m_pixels = QSize(qRound(scale * width()), qRound(scale * height()));
    m_link.setInterval(linkInterval(screen()));
    requestFrame(true);
}

void M8ScreenLayerView::requestFrame(bool force)
{
    if (!m_framebuffer || m_pixels.width() < 1 || m_pixels.height() < 1)
        return;
    m_scaler.request(m_framebuffer, m_pixels.width(), m_pixels.height(), force);
}

void M8ScreenLayerView::present(const QImage &frame, std::uint32_t background,
                                const QRegion &changed)
{
    // What changed since the frame on screen, when that frame is the one before at this size.
    const bool follows = !m_frame.isNull() && m_frame.size() == frame.size() &&
                         frame.size() == m_pixels && !frame.isNull();
    m_frame = frame;
    // A frame covers the whole view: what lies beneath need not paint again.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_frame.isNull());
    if (!follows) {
        update();
    } else if (!changed.isEmpty()) {
        // Device rows to whole logical rows around them.
        const qreal scale = devicePixelRatioF();
        QRegion logical;
        for (const QRect &band : changed)
            logical += QRectF(band.x() / scale, band.y() / scale, band.width() / scale,
                              band.height() / scale)
                           .toAlignedRect();
        update(logical);
    }
    Q_EMIT framePresented();
    if (m_background == background || !m_onBackground)
        return;
    m_background = background;
    m_onBackground(background);
}

} // namespace quillo
