/*
 * Turns fixed dB values into label positions and text, then paints them. gainLabels and
 * levelLabels need only a height (and the display zoom), no painter; the two draw functions pass
 * their results to one shared routine, which differs between the scales only in the side it
 * anchors the text to.
 */
#include "editor/ui/waveform/WaveformScales.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace quillo::WaveformScales {

namespace {

constexpr std::array<double, 9> kScaleGainLevels{24, 18, 12, 6, 0, -6, -12, -18, -24};
constexpr std::array<double, 4> kScaleLevelsDB{0, -6, -12, -24};

double keptInside(double y, double height)
{
    // The inner max keeps the upper bound from falling below the lower one, as std::clamp
    // requires; a height under 12 puts each label at 6.
    return std::clamp(y, 6.0, std::max(height - 6, 6.0));
}

void drawScaleLabels(QPainter &painter, const std::vector<Label> &labels, const QFont &font,
                     const QColor &colour, double anchorX, bool trailing)
{
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    for (const Label &label : labels) {
        const double width = metrics.horizontalAdvance(label.text);
        const double x = trailing ? anchorX - width : anchorX;
        // drawText places text by its baseline, so half of ascent minus descent shifts it down to
        // centre on label.y.
        const double baseline = label.y + (metrics.ascent() - metrics.descent()) / 2;
        painter.drawText(QPointF(x, baseline), label.text);
    }
    painter.restore();
}

} // namespace

QString labelText(double value)
{
    if (value > 0)
        return QStringLiteral("+%1").arg(value, 0, 'f', 0);
    if (value < 0)
        return QString(QChar(0x2212)) + QString::number(-value, 'f', 0);
    return QStringLiteral("0");
}

std::vector<Label> gainLabels(double height)
{
    std::vector<Label> labels;
    const double spacing = height / 8;
    for (const double v : kScaleGainLevels) {
        // fmod keeps the sign: −18 gives −6 and is skipped, while ±24, ±12 and 0 give zero and
        // stay.
        if (spacing < 18 && std::fmod(v, 12) != 0)
            continue;
        const double y = height / 2 + (height / 2) * (std::clamp(v, -24.0, 24.0) / -24);
        labels.push_back({keptInside(y, height), labelText(std::round(v))});
    }
    return labels;
}

std::vector<Label> levelLabels(double height, double displayZoomDB)
{
    std::vector<Label> labels;
    for (const double sign : {-1.0, 1.0}) {
        for (const double level : kScaleLevelsDB) {
            const double a = std::pow(10.0, level / 20);
            const double y = height / 2 + sign * (height / 2) * a;
            // The zoom changes the text, not the position: at 6 dB of zoom the −6 label reads −12.
            labels.push_back({keptInside(y, height), labelText(std::round(level - displayZoomDB))});
        }
    }
    return labels;
}

void drawGainScale(QPainter &painter, double width, double height, const QFont &font,
                   const QColor &colour)
{
    drawScaleLabels(painter, gainLabels(height), font, colour, width - 2, true);
}

void drawLevelScale(QPainter &painter, double height, double displayZoomDB, const QFont &font,
                    const QColor &colour)
{
    drawScaleLabels(painter, levelLabels(height, displayZoomDB), font, colour, 2, false);
}

} // namespace quillo::WaveformScales
