#pragma once

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quillo {

// Device-pixel columns [first, last) of a tile image.
struct TileColumns {
    int first = 0;
    int last = 0;
    bool empty() const { return last <= first; }
    friend bool operator==(const TileColumns &, const TileColumns &) = default;
};

// The device columns of a tile `tileWidth` points wide at `pixelRatio` that cover tile x
// left ..< right (points), cut to the tile.
inline TileColumns tileColumns(double left, double right, double tileWidth, double pixelRatio)
{
    const double count = std::ceil(std::max(tileWidth, 1.0) * pixelRatio);
    const auto column = [count](double x) { return static_cast<int>(std::clamp(x, 0.0, count)); };
    return {column(std::floor(left * pixelRatio)), column(std::ceil(right * pixelRatio))};
}

// Device-pixel images of strip tiles (premultiplied 32-bit, so tile drawing may fill bars
// straight into their memory), found by the tile's equality: a tile is rendered once and
// blitted until its value changes. A tile is drawn only over the columns a paint asks for, and
// grows by the missing columns when a scroll asks for more, so a scroll draws the columns it
// brings in and nothing else. After each paint the tiles that paint used are kept, plus the
// kSpare most recently used others; the images of dropped tiles are drawn over again.
// GUI thread.
template <class Tile> class WaveformTileCache
{
public:
    static constexpr std::size_t kSpare = 8;
    static constexpr std::size_t kFreeImages = 4;

    // The image of `tile` drawn at least over `columns`: `render(painter)` draws the tile with
    // the painter clipped to the columns it lacks, cleared to transparent.
    template <class Render>
    const QImage &image(const Tile &tile, double pixelRatio, TileColumns columns, Render &&render)
    {
        ++m_clock;
        for (Entry &entry : m_entries) {
            if (entry.pixelRatio == pixelRatio && entry.tile == tile) {
                entry.used = m_clock;
                entry.inPaint = true;
                extend(entry, columns, render);
                return entry.pixmap;
            }
        }
        const double w = std::max(tile.width(), 1.0);
        const double h = std::max(tile.height, 1.0);
        const QSize pixels(static_cast<int>(std::ceil(w * pixelRatio)),
                           static_cast<int>(std::ceil(h * pixelRatio)));
        QImage pixmap = freeImage(pixels);
        if (pixmap.isNull())
            pixmap = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        pixmap.setDevicePixelRatio(pixelRatio);
        ++m_renders;
        m_entries.push_back({tile, pixelRatio, std::move(pixmap), {}, m_clock, true});
        Entry &entry = m_entries.back();
        extend(entry, columns, render);
        return entry.pixmap;
    }

    // Ends a paint: drops what the paint did not use beyond the spares.
    void endPaint()
    {
        std::vector<Entry *> spare;
        for (Entry &entry : m_entries) {
            if (!entry.inPaint)
                spare.push_back(&entry);
        }
        if (spare.size() > kSpare) {
            std::ranges::sort(spare,
                              [](const Entry *a, const Entry *b) { return a->used > b->used; });
            const std::uint64_t oldestKept = spare[kSpare - 1]->used;
            std::erase_if(m_entries, [this, oldestKept](Entry &entry) {
                const bool drop = !entry.inPaint && entry.used < oldestKept;
                if (drop && m_free.size() < kFreeImages)
                    m_free.push_back(std::move(entry.pixmap));
                return drop;
            });
        }
        for (Entry &entry : m_entries)
            entry.inPaint = false;
    }

    void clear()
    {
        m_entries.clear();
        m_free.clear();
    }
    std::size_t size() const { return m_entries.size(); }
    // Tiles rendered so far (each new tile value once, however many columns it was drawn in).
    int renders() const { return m_renders; }
    // Device columns drawn so far.
    std::int64_t columnsDrawn() const { return m_columnsDrawn; }

private:
    struct Entry {
        Tile tile;
        double pixelRatio = 1;
        QImage pixmap;
        TileColumns drawn; // one run, empty at first
        std::uint64_t used = 0;
        bool inPaint = false;
    };

    QImage freeImage(const QSize &pixels)
    {
        const auto found = std::ranges::find_if(
            m_free, [&](const QImage &image) { return image.size() == pixels; });
        if (found == m_free.end())
            return {};
        QImage image = std::move(*found);
        m_free.erase(found);
        return image;
    }

    // Draws the columns of `wanted` that `entry` lacks, keeping its drawn columns one run.
    template <class Render> void extend(Entry &entry, TileColumns wanted, Render &render)
    {
        wanted.first = std::max(wanted.first, 0);
        wanted.last = std::min(wanted.last, entry.pixmap.width());
        if (wanted.empty())
            return;
        TileColumns &drawn = entry.drawn;
        if (drawn.empty()) {
            draw(entry, wanted, render);
            drawn = wanted;
            return;
        }
        if (wanted.first < drawn.first)
            draw(entry, {wanted.first, drawn.first}, render);
        if (wanted.last > drawn.last)
            draw(entry, {drawn.last, wanted.last}, render);
        drawn = {std::min(drawn.first, wanted.first), std::max(drawn.last, wanted.last)};
    }

    template <class Render> void draw(Entry &entry, TileColumns columns, Render &render)
    {
        const double ratio = entry.pixelRatio;
        const QRectF piece(columns.first / ratio, 0, (columns.last - columns.first) / ratio,
                           entry.pixmap.height() / ratio);
        QPainter painter(&entry.pixmap);
        painter.setClipRect(piece);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(piece, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        render(painter);
        m_columnsDrawn += columns.last - columns.first;
    }

    std::vector<Entry> m_entries;
    std::vector<QImage> m_free; // images of dropped tiles, drawn over by new ones
    std::uint64_t m_clock = 0;
    int m_renders = 0;
    std::int64_t m_columnsDrawn = 0;
};

} // namespace quillo
