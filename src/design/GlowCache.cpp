/*
 * Paints the blurred silhouette of a path from a small store of finished pixmaps. draw() turns
 * away the empty cases, moves the shape to the origin and asks image() for the pixmap, which is
 * either found in m_entries or painted, blurred by boxPass() and stored. Both take the margin from
 * reach(), so the pixmap lands exactly around the shape.
 */
#include "design/GlowCache.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillo {

namespace {

// One pass of a box blur of width 2 × half + 1 along rows (or columns) of premultiplied ARGB.
void boxPass(QImage &image, int half, bool horizontal)
{
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int window = 2 * half + 1;
    std::vector<quint32> source(static_cast<std::size_t>(length));
    for (int line = 0; line < lines; ++line) {
        const auto pixel = [&](int i) -> quint32 & {
            return horizontal ? reinterpret_cast<quint32 *>(image.scanLine(line))[i]
                              : reinterpret_cast<quint32 *>(image.scanLine(i))[line];
        };
        // The pass overwrites the pixels it reads, so the line is copied first; otherwise the sums
        // would take in blurred values.
        for (int i = 0; i < length; ++i)
            source[std::size_t(i)] = pixel(i);
        int sums[4] = {0, 0, 0, 0};
        const auto add = [&](int i, int sign) {
            if (i < 0 || i >= length)
                return;
            const quint32 v = source[std::size_t(i)];
            for (int c = 0; c < 4; ++c)
                sums[c] += sign * int((v >> (8 * c)) & 0xff);
        };
        for (int i = -half; i < half; ++i)
            add(i, 1);
        // Before step i the sums hold i - half to i + half - 1. Pixels beyond the ends count as
        // clear while the divisor stays the full window, so edges fade. With half = 1, the values
        // 0, 255, 0 become 85, 85, 85.
        for (int i = 0; i < length; ++i) {
            add(i + half, 1);
            quint32 out = 0;
            for (int c = 0; c < 4; ++c)
                out |= quint32((sums[c] + window / 2) / window) << (8 * c);
            pixel(i) = out;
            add(i - half, -1);
        }
    }
}

} // namespace

double GlowCache::reach(double radius)
{
    return std::ceil(1.5 * radius) + 1.0;
}

void GlowCache::draw(QPainter &painter, const QPainterPath &shape, double radius,
                     const QColor &colour, double strength)
{
    if (radius <= 0 || colour.alpha() == 0 || strength <= 0 || shape.isEmpty())
        return;
    const QRectF bounds = shape.boundingRect();
    const qreal pixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap &glow = image(shape.translated(-bounds.topLeft()), radius, colour, pixelRatio);
    const double extent = reach(radius);
    painter.save();
    // Strength is applied here and is not part of the cache key, so fading a glow needs no new
    // blur.
    painter.setOpacity(painter.opacity() * std::min(strength, 1.0));
    painter.drawPixmap(bounds.topLeft() - QPointF(extent, extent), glow);
    painter.restore();
}

const QPixmap &GlowCache::image(const QPainterPath &shape, double radius, const QColor &colour,
                                qreal pixelRatio)
{
    const QRgba64 key = colour.rgba64();
    for (const Entry &entry : m_entries) {
        if (entry.radius == radius && entry.colour == key && entry.pixelRatio == pixelRatio &&
            entry.shape == shape)
            return entry.image;
    }

    const double extent = reach(radius);
    const QSizeF logical = shape.boundingRect().size() + QSizeF(2 * extent, 2 * extent);
    // toSize() rounds, hence the spare pixel. A 20 × 10 shape with radius 8 at ratio 2 has extent
    // 13 and gets 93 × 73 pixels.
    QImage canvas((logical * pixelRatio).toSize() + QSize(1, 1),
                  QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(pixelRatio);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.translate(extent, extent);
        p.drawPath(shape);
    }
    // Three box passes each way approach a Gaussian of sigma = radius / 2.
    const double sigma = radius / 2.0 * pixelRatio;
    // Three boxes of width w have variance (w² - 1) / 4; setting that to sigma² gives half = (w -
    // 1) / 2. Radius 8 at ratio 1 has sigma 4, so 3.53 rounds to 4.
    const int half =
        std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(canvas, half, true);
        boxPass(canvas, half, false);
    }
    ++m_blurs;

    // Hits do not reorder the entries, so the oldest made is dropped, even if it was just drawn.
    if (m_entries.size() >= kCapacity)
        m_entries.pop_front();
    m_entries.push_back({shape, radius, key, pixelRatio, QPixmap::fromImage(std::move(canvas))});
    return m_entries.back().image;
}

} // namespace quillo
