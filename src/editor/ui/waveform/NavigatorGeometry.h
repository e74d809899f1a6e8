#pragma once

#include "editor/EditorViewportMath.h"

#include <cstdint>
#include <optional>
#include <vector>

// The navigator's box over its strip and what its drags do to zoom and scroll, as pure
// functions. W is the strip's width, z the zoom, o the scroll offset, v the waveform's visible
// width. Any thread.
namespace quillo::NavigatorGeometry {

using EditorViewportMath::NavigatorEdge;

inline constexpr double kMinimumBox = 20;
inline constexpr double kEdgeGrip = 8;

// The visible span as a box: `trueX`/`trueWidth` for the arithmetic, `shownX`/`shownWidth` as
// drawn and hit, never narrower than 20 points while the strip is that wide.
struct Box {
    double trueX = 0;
    double trueWidth = 0;
    double shownX = 0;
    double shownWidth = 0;
    friend bool operator==(const Box &, const Box &) = default;
};
Box box(double stripWidth, double zoom, double offset, double visibleWidth);

// The drag in progress: the box (`edge` absent) or one of its edges, with the distance from
// that edge (the box's left for a box drag) to where the press began.
struct Drag {
    std::optional<NavigatorEdge> edge;
    double grab = 0;
    friend bool operator==(const Drag &, const Drag &) = default;
};

// A press at strip x `s`: the left grip, the right grip, the box, or beside it. Beside it the
// drag holds the box by its middle and `jumpOffset` is the scroll offset that puts the pressed
// point in the middle of the waveform.
struct Press {
    Drag drag;
    std::optional<double> jumpOffset;
    friend bool operator==(const Press &, const Press &) = default;
};
Press press(const Box &box, double s, double stripWidth, double zoom, double visibleWidth);

// The offset while the box is dragged with the pointer at `loc`.
double boxDragOffset(double loc, double grab, double stripWidth, double zoom, double visibleWidth);

// Zoom and offset while an edge is dragged with the pointer at `loc`; the other edge stays.
struct View {
    double zoom = 1;
    double offset = 0;
    friend bool operator==(const View &, const View &) = default;
};
View edgeDrag(NavigatorEdge edge, double loc, double grab, double stripWidth, double zoom,
              double offset, double visibleWidth, std::int64_t frameCount);

// The bars of the trim window: `peaks` resampled to the strip, cut to the source trim
// `trimLower` … `trimUpper` of a file `duration` long, reversed for a reversed recipe.
std::vector<float> trimBars(const std::vector<float> &resampled, double trimLower, double trimUpper,
                            double duration, bool reverse);

} // namespace quillo::NavigatorGeometry
