// Renders the app icon: the emblem in the dark palette's default accent on a rounded dark square,
// as one SVG and as PNGs at the hicolor sizes, laid out as the icon theme folders:
//   <out>/scalable/apps/<id>.svg and <out>/<n>x<n>/apps/<id>.png
//
// The SVG is in grid units: the 12 × 12 grid with one more unit all round, each cell of the
// figure one <rect>. The PNGs are drawn on whole pixels per unit, so that small sizes stay sharp.
//
// Usage: quillo_render_icon <id> <out>

#include "design/M8Theme.h"
#include "design/components/M8MarkFigure.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace {

using quillo::M8MarkFigure::kCells;
using quillo::M8MarkFigure::kGrid;

constexpr int kMargin = 1;                 // units around the grid
constexpr int kSide = kGrid + 2 * kMargin; // the square in units
constexpr double kCornerRadius = 2.5;      // units
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

int fail(const QString &text)
{
    std::fprintf(stderr, "quillo_render_icon: %s\n", qPrintable(text));
    return 1;
}

QColor background()
{
    return quillo::M8Theme::Palette::dark().bg1;
}

QColor accent()
{
    return quillo::M8Theme::Environment{}.m8Accent;
}

QString svg()
{
    QString text =
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                       "viewBox=\"%2 %2 %1 %1\">\n"
                       "  <rect x=\"%2\" y=\"%2\" width=\"%1\" height=\"%1\" rx=\"%3\" "
                       "fill=\"%4\"/>\n"
                       "  <g fill=\"%5\">\n")
            .arg(kSide)
            .arg(-kMargin)
            .arg(kCornerRadius)
            .arg(background().name(), accent().name());
    for (const auto &cell : kCells)
        text += QStringLiteral("    <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"/>\n")
                    .arg(cell.x)
                    .arg(cell.y)
                    .arg(cell.width)
                    .arg(cell.height);
    text += QStringLiteral("  </g>\n</svg>\n");
    return text;
}

QImage png(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = double(size) / kSide;
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, size, size), kCornerRadius * scale, kCornerRadius * scale);
    painter.fillPath(square, background());
    // Whole pixels per unit, the grid centred: the figure's edges fall on pixel edges.
    const int unit = std::max(1, size / kSide);
    const int origin = (size - kGrid * unit) / 2;
    for (const auto &cell : kCells)
        painter.fillRect(QRect(origin + cell.x * unit, origin + cell.y * unit, cell.width * unit,
                               cell.height * unit),
                         accent());
    painter.end();
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return fail(QStringLiteral("usage: quillo_render_icon <id> <out>"));
    const QString id = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));

    const QString scalable = out.filePath(QStringLiteral("scalable/apps"));
    if (!QDir().mkpath(scalable))
        return fail(QStringLiteral("cannot make %1").arg(scalable));
    QFile file(scalable + u'/' + id + QStringLiteral(".svg"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(svg().toUtf8()) < 0 ||
        !file.flush())
        return fail(QStringLiteral("cannot write %1").arg(file.fileName()));

    for (const int size : kSizes) {
        const QString folder = out.filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString path = folder + u'/' + id + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !png(size).save(path, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(path));
    }
    return 0;
}
