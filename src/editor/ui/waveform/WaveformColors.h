#pragma once

#include <QColor>

namespace quillo {

namespace M8Theme {
struct Palette;
}

// The colours of the waveform strip, the fade highlight and the tempo grid, taken from the
// palette and accent once and handed to the tiles, so a theme change shows in their equality.
struct WaveformColors {
    QColor accent;   // slice bands, trim fades, whole-sample gain line, trim edges
    QColor inactive; // the waveform outside the trim window
    QColor marker;   // slice fades and markers
    QColor grid;     // gain grid
    QColor line;     // slice gain lines
    QColor zoomClip; // clip marks of the display zoom
    QColor bars;     // the waveform inside the trim window
    QColor loopGrid; // tempo grid lines
    double loopGridContrast = 0.4;

    static WaveformColors of(const M8Theme::Palette &palette, const QColor &accent,
                             double gridContrast);

    friend bool operator==(const WaveformColors &, const WaveformColors &) = default;
};

// The colours of the lane strip above the waveform.
struct LaneColors {
    QColor background; // lane and the cut-out behind slice flags
    QColor border;     // the lane's bottom edge
    QColor ink;        // ruler ticks, time labels, bar numbers
    QColor marker;     // slice flags and the selected flag's glow
    QColor accent;     // trim flags
    QColor tagInk;     // letters and numbers on the flags

    static LaneColors of(const M8Theme::Palette &palette, const QColor &accent);

    friend bool operator==(const LaneColors &, const LaneColors &) = default;
};

// `colour` with its opacity scaled by `opacity`.
inline QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

} // namespace quillo
