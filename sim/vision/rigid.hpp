#pragma once
// Rigid motions between matched 3-D points, and moving point maps by them.

#include <ZOX/Maps.h>

#include <vector>

#include <Eigen/Geometry>

#include "vision/surface.hpp"

namespace zoxsim::vision {

using Mat3 = Eigen::Matrix3d;
using Motion = Eigen::Isometry3d;

struct RigidFit {
    Motion motion = Motion::Identity();  // to[k] ~ motion * from[k]
    double rms = 0.0;                    // RMS distance of motion * from[k] from to[k], metres
};

// The least-squares rigid motion (SVD of the cross-covariance, without scale) taking `from`
// onto `to`. Throws a Failure (not found) for fewer than 3 pairs or pairs that lie on one line.
RigidFit fit_rigid(const std::vector<Vec3>& from, const std::vector<Vec3>& to);

// p := R p + t for every point of the map and n := R n for its normals, in place. Invalid
// points stay invalid (NaN in, NaN out). Throws a Failure for a handle that is not live.
void move_point_map(const ZOX::PointMap& pointmap, const Mat3& rotation, const Vec3& translation);

}  // namespace zoxsim::vision
