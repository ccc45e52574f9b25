#pragma once
// Cameras as the SDK's callers describe them: 9 floats of the camera matrix
// [fx skew cx; 0 fy cy; 0 0 1] row after row, 5 of lens distortion k1 k2 p1 p2 k3 (the model of
// capture/optics.hpp), and 16 of a 4 x 4 rigid transform row after row, translation in metres.

#include "capture/optics.hpp"
#include "vision/rigid.hpp"

namespace zoxsim::vision {

// A null distortion means none. Throws a Failure (invalid argument) for a null or unusable
// camera matrix and for distortion that is not finite.
capture::Intrinsics intrinsics_from(const float* camera_matrix, const float* distortion, int width, int height);

// Throws a Failure (invalid argument) for a null pointer and a matrix that is no rigid transform
// (bottom row 0 0 0 1, rotation orthonormal with determinant 1, to single precision).
Motion motion_from(const float* matrix);

void write_motion(const Motion& motion, float* matrix);

}  // namespace zoxsim::vision
