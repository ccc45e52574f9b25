#pragma once
// Where a board's circles lie in space, from the point map captured with the image.

#include <optional>
#include <vector>

#include "capture/optics.hpp"
#include "vision/circle_grid.hpp"
#include "vision/surface.hpp"

namespace zoxsim::vision {

// Each circle's centre on the surface the point map shows around it (surface_point over the
// circle and a margin of half its radius); empty where the map holds too few points there.
std::vector<std::optional<Vec3>> board_positions(const PointView& points, const CircleGrid& grid);

// Each circle's centre as the point where the viewing ray through it (undistorted by `camera`)
// meets the plane fitted to the whole board's points. For point maps in that camera's frame.
// Throws a Failure (not found) when the board carries too few points for a plane.
std::vector<std::optional<Vec3>> board_positions_on_plane(const PointView& points, const CircleGrid& grid,
                                                          const capture::Intrinsics& camera);

}  // namespace zoxsim::vision
