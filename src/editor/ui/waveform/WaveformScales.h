#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <vector>

class QPainter;

namespace quillo {

// The two scales the sheet sets beside the waveform: the gain scale (+24 … −24 dB, labelling
// the tiles' gain grid) and the level scale (0, −6, −12, −24 dBFS in each half, corrected for
// the display zoom).
namespace WaveformScales {

struct Label {
    double y = 0; // centre of the label
    QString text;
    friend bool operator==(const Label &, const Label &) = default;
};

// "+n", "−n" (U+2212) or "0" for a whole number n.
QString labelText(double value);
// The gain scale's labels in a scale `height` high: all nine from 144 pt, else the multiples
// of 12 only.
std::vector<Label> gainLabels(double height);
// The level scale's eight labels, upper half first.
std::vector<Label> levelLabels(double height, double displayZoomDB);

// Labels right-aligned to `width` − 2 (gain) or left-aligned at 2 (level), vertically centred.
void drawGainScale(QPainter &painter, double width, double height, const QFont &font,
                   const QColor &colour);
void drawLevelScale(QPainter &painter, double height, double displayZoomDB, const QFont &font,
                    const QColor &colour);

} // namespace WaveformScales

} // namespace quillo
