#pragma once
// A camera's pose from known 3-D points and where it sees them (perspective-n-point).

#include <vector>

#include "capture/optics.hpp"
#include "vision/rigid.hpp"

namespace zoxsim::vision {

struct PoseFit {
    Motion camera_from_world = Motion::Identity();
    double rms_pixels = 0.0;  // RMS reprojection error
};

// The pose whose projection of `points` through `camera` (lens distortion included) best
// matches `pixels`: a linear start (the DLT for points spread in space, a homography for points
// on one plane), refined by Levenberg-Marquardt on the reprojection error. `iterations` bounds
// the refinement. Throws a Failure (not found) for fewer than 6 points or points that fix no pose.
PoseFit solve_pose(const std::vector<Vec3>& points, const std::vector<Vec2>& pixels,
                   const capture::Intrinsics& camera, int iterations = 50);

}  // namespace zoxsim::vision
