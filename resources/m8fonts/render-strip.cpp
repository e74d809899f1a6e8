// Renders one display font grid into its PNG strip: the glyphs for codes 33 to 126 side by
// side in one row, lit pixels white with alpha 255, the rest transparent.
//
// Grid format: per code in order a line "code <n>", then glyphHeight rows of glyphWidth
// characters, '#' lit and '.' unlit. The glyph size is taken from the first glyph; every glyph
// must match it.
//
// Usage: quillo_m8_render_strip <grid.txt> <strip.png>

#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

#include <cstdio>

namespace {

int fail(const QString &text)
{
    std::fprintf(stderr, "quillo_m8_render_strip: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return fail(QStringLiteral("usage: quillo_m8_render_strip <grid.txt> <strip.png>"));
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(file.fileName()));
    QList<QByteArray> lines = file.readAll().split('\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    constexpr int kFirst = 33;
    constexpr int kCount = 94;
    if (lines.size() % kCount != 0)
        return fail(QStringLiteral("expected 94 glyphs of equal height"));
    const int blockLines = int(lines.size() / kCount);
    const int height = blockLines - 1;
    const int width = height > 0 ? int(lines[1].size()) : 0;
    if (height <= 0 || width <= 0)
        return fail(QStringLiteral("empty glyphs"));

    QImage strip(kCount * width, height, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    for (int g = 0; g < kCount; ++g) {
        const int at = g * blockLines;
        const QByteArray header = "code " + QByteArray::number(kFirst + g);
        if (lines[at] != header)
            return fail(QStringLiteral("line %1: expected \"%2\"")
                            .arg(at + 1)
                            .arg(QString::fromLatin1(header)));
        for (int r = 0; r < height; ++r) {
            const QByteArray &row = lines[at + 1 + r];
            if (row.size() != width)
                return fail(
                    QStringLiteral("line %1: expected %2 characters").arg(at + 2 + r).arg(width));
            for (int c = 0; c < width; ++c) {
                if (row[c] == '#')
                    strip.setPixel(g * width + c, r, 0xFFFFFFFFu);
                else if (row[c] != '.')
                    return fail(QStringLiteral("line %1: only '#' and '.'").arg(at + 2 + r));
            }
        }
    }
    if (!strip.save(QString::fromLocal8Bit(argv[2]), "PNG"))
        return fail(QStringLiteral("cannot write %1").arg(QString::fromLocal8Bit(argv[2])));
    return 0;
}
