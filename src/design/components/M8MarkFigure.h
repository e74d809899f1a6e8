#pragma once

#include <array>

// The emblem's figure in units of its 12 × 12 grid, in drawing order. Plain values, so that the
// build-time icon renderer draws the same figure as the app without linking the design library.
namespace quillo::M8MarkFigure {

struct Cell {
    int x;
    int y;
    int width;
    int height;
};

inline constexpr int kGrid = 12;

inline constexpr std::array<Cell, 9> kCells{{
    {1, 1, 2, 2},
    {9, 1, 2, 2},
    {1, 3, 2, 2},
    {5, 3, 2, 2},
    {9, 3, 2, 2},
    {1, 5, 10, 2},
    {3, 7, 2, 2},
    {7, 7, 2, 2},
    {3, 9, 6, 2},
}};

} // namespace quillo::M8MarkFigure
