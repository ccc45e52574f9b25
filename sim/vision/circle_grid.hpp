#pragma once
// Calibration boards: a plane carrying a grid of equal circles, dark on a bright ground or
// bright on a dark one, seen at any angle.
//
// Order of the circles: row after row, `cols` circles to a row. The direction along a row and
// the direction from one row to the next turn like the image's x and y axes (the second
// clockwise from the first on the screen, as x to y with y down); of the orderings that do so,
// the one that starts nearest the image's top-left corner (smallest x + y) is taken. A board
// seen upright, rows running across the image, starts at its top-left circle.

#include <vector>

#include "vision/ellipse.hpp"
#include "vision/gray_image.hpp"

namespace zoxsim::vision {

struct CircleGrid {
    int rows = 0;
    int cols = 0;
    std::vector<Ellipse> circles;  // rows * cols, in the order above; each circle's edge
};

// The board of rows x cols circles (either way round in the image). Throws a Failure (not
// found) when the image shows no complete grid of that size.
CircleGrid find_circle_grid(const GrayImage& image, int rows, int cols);

// The largest complete grid of at least 2 x 2 circles, counted so that cols >= rows. Throws a
// Failure (not found) when there is none.
CircleGrid find_any_circle_grid(const GrayImage& image);

// The orderings of the same grid turned within the board's plane (a half turn; quarter turns
// too for a square grid), each as indices into grid.circles: ordering[k] is the circle that
// takes place k. The first is the grid's own order.
std::vector<std::vector<int>> turned_orderings(const CircleGrid& grid);

}  // namespace zoxsim::vision
