#pragma once

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quillo {

// Device-pixel images of strip tiles (premultiplied 32-bit, so tile drawing may fill bars
// straight into their memory), found by the tile's equality: a tile is rendered once and
// blitted until its value changes. After each paint the tiles that paint used are kept, plus
// the kSpare most recently used others. GUI thread.
template <class Tile> class WaveformTileCache
{
public:
    static constexpr std::size_t kSpare = 8;

    // The image of `tile`, rendered with `render(painter)` when no equal tile is cached.
    template <class Render>
    const QImage &image(const Tile &tile, double pixelRatio, Render &&render)
    {
        ++m_clock;
        for (Entry &entry : m_entries) {
            if (entry.pixelRatio == pixelRatio && entry.tile == tile) {
                entry.used = m_clock;
                entry.inPaint = true;
                return entry.pixmap;
            }
        }
        const double w = std::max(tile.width(), 1.0);
        const double h = std::max(tile.height, 1.0);
        QImage pixmap(static_cast<int>(std::ceil(w * pixelRatio)),
                      static_cast<int>(std::ceil(h * pixelRatio)),
                      QImage::Format_ARGB32_Premultiplied);
        pixmap.setDevicePixelRatio(pixelRatio);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            render(painter);
        }
        ++m_renders;
        m_entries.push_back({tile, pixelRatio, std::move(pixmap), m_clock, true});
        return m_entries.back().pixmap;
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
            std::erase_if(m_entries, [oldestKept](const Entry &entry) {
                return !entry.inPaint && entry.used < oldestKept;
            });
        }
        for (Entry &entry : m_entries)
            entry.inPaint = false;
    }

    void clear() { m_entries.clear(); }
    std::size_t size() const { return m_entries.size(); }
    // Tiles rendered so far.
    int renders() const { return m_renders; }

private:
    struct Entry {
        Tile tile;
        double pixelRatio = 1;
        QImage pixmap;
        std::uint64_t used = 0;
        bool inPaint = false;
    };

    std::vector<Entry> m_entries;
    std::uint64_t m_clock = 0;
    int m_renders = 0;
};

} // namespace quillo
