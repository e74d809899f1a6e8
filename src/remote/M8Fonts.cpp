/*
 * Turns font strips into one byte per pixel and keeps the decoded fonts in a process-wide cache.
 * load() checks the index, looks in the cache and calls decodeStrip() on a miss.
 */
#include "remote/M8Fonts.h"

#include <QImage>

#include <map>
#include <mutex>
#include <utility>

namespace quillo::M8Fonts {

QString defaultDirectory()
{
    return QStringLiteral(":/m8fonts");
}

std::shared_ptr<const M8Font> decodeStrip(const QString &path, const Spec &spec)
{
    QImage image(path);
    // The exact size matters beyond this check: M8Font::isLit() computes its index from the glyph
    // size without a bounds check.
    if (image.isNull() || image.width() != spec.stripWidth || image.height() != spec.glyphHeight)
        return nullptr;
    // This format fixes the byte order in memory as red, green, blue, alpha on any platform, which
    // the p[0] to p[3] reads below rely on.
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);

    auto font = std::make_shared<M8Font>();
    font->glyphWidth = spec.glyphWidth;
    font->glyphHeight = image.height();
    font->screenOffsetY = spec.screenOffsetY;
    font->textOffsetY = spec.textOffsetY;
    font->scopeMaxHeight = spec.scopeMaxHeight;
    font->stripWidth = image.width();
    font->lit.resize(std::size_t(font->stripWidth) * std::size_t(font->glyphHeight));
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const uchar *p = row + 4 * x;
            const bool lit = p[3] >= 128 && (p[0] != 0 || p[1] != 0 || p[2] != 0);
            font->lit[std::size_t(y * font->stripWidth + x)] = lit ? 1 : 0;
        }
    }
    return font;
}

std::shared_ptr<const M8Font> load(int index, const QString &directory)
{
    if (index < 0 || index >= int(specs.size()))
        return nullptr;

    static std::mutex mutex;
    static std::map<std::pair<QString, int>, std::shared_ptr<const M8Font>> cache;
    const std::pair<QString, int> key{directory, index};
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(key); it != cache.end())
            return it->second;
    }
    const Spec &spec = specs[std::size_t(index)];
    std::shared_ptr<const M8Font> font = decodeStrip(
        directory + QLatin1Char('/') + QLatin1String(spec.file) + QStringLiteral(".png"), spec);
    // The lock is not held while decoding. If two threads miss at once, emplace keeps the first
    // font and the other caller uses its own equal copy.
    if (font) {
        std::lock_guard lock(mutex);
        cache.emplace(key, font);
    }
    return font;
}

} // namespace quillo::M8Fonts
