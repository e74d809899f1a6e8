#pragma once

#include "remote/M8FrameSource.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace quillo::test {

// An M8 screen of `size` where every pixel has its own opaque colour, so any misplaced or
// smeared pixel shows.
inline QImage noiseScreen(QSize size, quint32 seed = 8)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xFF000000u | (random.generate() & 0x00FFFFFFu);
    }
    return image;
}

// Something like what the M8 shows: a background, a text line, a cursor box and a scope trace.
inline QImage trackerScreen(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x10, 0x10, 0x18));
    QPainter painter(&image);
    painter.fillRect(QRect(8, 40, size.width() / 3, 11), QColor(0x30, 0xA0, 0xFF));
    painter.setPen(QColor(0xFF, 0xFF, 0xFF));
    for (int i = 0; i < 12; ++i)
        painter.drawLine(10 + 14 * i, 20, 16 + 14 * i, 30);
    painter.setPen(QColor(0x60, 0xFF, 0x60));
    for (int x = 0; x < 120; ++x)
        painter.drawPoint(size.width() - 120 + x, 12 + (x * 7 % 13) - 6);
    painter.fillRect(QRect(0, size.height() - 12, size.width(), 12), QColor(0xFF, 0x60, 0x30));
    return image;
}

// A framebuffer stand-in: hands out its screen once per change and counts the calls. Any thread.
class FakeFrameSource : public M8FrameSource
{
public:
    explicit FakeFrameSource(QImage screen, std::uint32_t background = 0x101018)
        : m_screen(std::move(screen)), m_background(background)
    {}

    std::optional<QImage> makeImage() override
    {
        std::lock_guard lock(m_lock);
        ++m_calls;
        m_threadName = QThread::currentThread()->objectName();
        if (!m_dirty)
            return std::nullopt;
        m_dirty = false;
        return m_screen.copy();
    }
    std::uint32_t background() const override { return m_background.load(); }

    void paint(QImage screen)
    {
        std::lock_guard lock(m_lock);
        m_screen = std::move(screen);
        m_dirty = true;
    }
    void markDirty()
    {
        std::lock_guard lock(m_lock);
        m_dirty = true;
    }
    void setBackground(std::uint32_t background) { m_background = background; }
    int calls() const
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    QString threadName() const
    {
        std::lock_guard lock(m_lock);
        return m_threadName;
    }

private:
    mutable std::mutex m_lock;
    QImage m_screen;
    bool m_dirty = true;
    int m_calls = 0;
    QString m_threadName;
    std::atomic<std::uint32_t> m_background;
};

} // namespace quillo::test
