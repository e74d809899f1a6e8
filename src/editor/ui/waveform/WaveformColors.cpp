/*
 * Maps a theme palette and an accent onto the two colour sets for the waveform and its lane, by
 * plain copying, so equal inputs give sets that compare equal.
 */
#include "editor/ui/waveform/WaveformColors.h"

#include "design/M8ThemePalette.h"

namespace quillo {

WaveformColors WaveformColors::of(const M8Theme::Palette &palette, const QColor &accent,
                                  double gridContrast)
{
    // A palette without its own bar colour draws the bars in the accent.
    return {
        .accent = accent,
        .inactive = palette.lcdDim,
        .marker = palette.warn,
        .grid = palette.inkGrid,
        .line = palette.ink0,
        .zoomClip = palette.ink0,
        .bars = palette.waveformBars.value_or(accent),
        .loopGrid = palette.ink0,
        .loopGridContrast = gridContrast,
    };
}

LaneColors LaneColors::of(const M8Theme::Palette &palette, const QColor &accent)
{
    return {
        .background = palette.bg1,
        .border = palette.border1,
        .ink = palette.ink2,
        .marker = palette.warn,
        .accent = accent,
        .tagInk = palette.bgLCD,
    };
}

} // namespace quillo
