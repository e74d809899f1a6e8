#pragma once

#include "editor/EditorViewportMath.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace quillo {

// The tempo grid over the trim window: line 0 at `windowStart`, lines every `lineSpacing()`
// seconds at `level`. A plain value; compared field by field.
struct LoopGrid {
    enum class LineKind { bar, beat, subdivision };

    static constexpr std::int64_t kMaxLines = 10000;

    double windowStart = 0; // display seconds
    double windowEnd = 0;
    double bpm = 0;
    int beatsPerBar = 4;
    int unit = 4; // a beat is a 1/unit note
    EditorViewportMath::GridLevel level = EditorViewportMath::GridLevel::bar;

    // Seconds between lines at `level`; 0 when bpm ≤ 0 or unit < 1.
    double lineSpacing() const;
    // Indices of the lines between the content x `lower` and `upper` (half-open), at most
    // kMaxLines of them.
    std::pair<std::int64_t, std::int64_t> lineRange(double lower, double upper,
                                                    double pointsPerSecond) const;
    LineKind lineKind(std::int64_t k) const;

    // The same grid with bar lines only.
    LoopGrid atBars() const
    {
        LoopGrid grid = *this;
        grid.level = EditorViewportMath::GridLevel::bar;
        return grid;
    }

    // Opacity factor of the lines for a contrast setting: 0.08 + 0.92 × min(contrast, 1).
    static double contrastOpacity(double contrast);
    // The opacity of each kind of line at `contrast`.
    static double lineOpacity(LineKind kind, double contrast);

    friend bool operator==(const LoopGrid &, const LoopGrid &) = default;
};

} // namespace quillo
