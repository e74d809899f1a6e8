#pragma once

#include "editor/EditorViewportMath.h"
#include "editor/WaveformGeometry.h"
#include "editor/ui/waveform/LoopGrid.h"
#include "editor/ui/waveform/WaveformColors.h"

#include <QFont>
#include <QPainterPath>
#include <QString>

#include <memory>
#include <optional>

class QPainter;

namespace quillo {

class GlowCache;

// The text of a ruler label at `t` seconds for a ruler of `step` seconds.
QString rulerLabel(double t, double step);
// The pentagon of a lane flag pointing down at x.
QPainterPath laneFlagShape(double x);

// One tile of the lane above the waveform: ruler, bar numbers, trim flags and numbered slice
// flags over content x lower ..< upper. Equality leaves out the geometry (its version stands
// for it).
struct LaneTile {
    static constexpr double kHeight = 26;

    int index = 0;
    double lower = 0;
    double upper = 0;
    int geometryVersion = 0;
    std::shared_ptr<const WaveformGeometry> geometry;
    double contentWidth = 0;
    double height = kHeight;
    LaneColors colors;
    QFont labelFont;
    QFont tagFont;
    std::optional<EditorViewportMath::LaneHit> hovered;
    std::optional<LoopGrid> loopGrid;

    double width() const { return upper - lower; }
    void draw(QPainter &painter, GlowCache &glows) const;

    friend bool operator==(const LaneTile &a, const LaneTile &b)
    {
        return a.index == b.index && a.lower == b.lower && a.upper == b.upper &&
               a.geometryVersion == b.geometryVersion && a.contentWidth == b.contentWidth &&
               a.height == b.height && a.colors == b.colors && a.labelFont == b.labelFont &&
               a.tagFont == b.tagFont && a.hovered == b.hovered && a.loopGrid == b.loopGrid;
    }

private:
    struct BarLabel {
        double left = 0;
        double width = 0;
        QString text;
    };
    void drawRuler(QPainter &painter) const;
    void drawFlags(QPainter &painter, GlowCache &glows) const;
    double tileX(double t) const;
};

} // namespace quillo
