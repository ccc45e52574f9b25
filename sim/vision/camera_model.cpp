/*
 * Converts between plain row-major float arrays and the camera and motion types used for
 * computing. Both readers check the whole array before filling their result and throw a Failure on
 * null or malformed input, so callers get either a checked object or none. The writer does the
 * reverse without any checks.
 */
#include "vision/camera_model.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "maps/failure.hpp"

namespace zoxsim::vision {

namespace {

bool all_finite(const float* values, int count) {
    return std::all_of(values, values + count, [](float v) { return std::isfinite(v); });
}

}  // namespace

capture::Intrinsics intrinsics_from(const float* camera_matrix, const float* distortion, int width, int height) {
    if (!camera_matrix) throw Failure(ErrorCode::InvalidArgument, "the camera matrix (9 floats) is a null pointer");
    const float* k = camera_matrix;
    if (!all_finite(k, 9) || k[3] != 0.0f || k[6] != 0.0f || k[7] != 0.0f || k[8] != 1.0f)
        throw Failure(ErrorCode::InvalidArgument,
                      "the camera matrix must be finite with rows [fx skew cx], [0 fy cy], [0 0 1]");
    if (distortion && !all_finite(distortion, 5))
        throw Failure(ErrorCode::InvalidArgument, "the distortion coefficients must be finite");
    capture::Intrinsics intrinsics;
    intrinsics.width = width;
    intrinsics.height = height;
    intrinsics.fx = k[0];
    intrinsics.skew = k[1];
    intrinsics.cx = k[2];
    intrinsics.fy = k[4];
    intrinsics.cy = k[5];
    // Without coefficients, the distortion keeps the values a new Intrinsics starts with.
    if (distortion) std::copy_n(distortion, 5, intrinsics.distortion.begin());
    // Asked last, because it judges the filled-in camera, including the image size.
    if (std::string problem = intrinsics.problem(); !problem.empty())
        throw Failure(ErrorCode::InvalidArgument, "unusable camera: " + problem);
    return intrinsics;
}

Motion motion_from(const float* matrix) {
    if (!matrix) throw Failure(ErrorCode::InvalidArgument, "the extrinsic matrix (16 floats) is a null pointer");
    if (!all_finite(matrix, 16) || matrix[12] != 0.0f || matrix[13] != 0.0f || matrix[14] != 0.0f ||
        matrix[15] != 1.0f)
        throw Failure(ErrorCode::InvalidArgument, "the extrinsic matrix must be finite with a bottom row 0 0 0 1");
    Motion motion = Motion::Identity();
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) motion.matrix()(row, col) = matrix[4 * row + col];
        motion.matrix()(row, 3) = matrix[4 * row + 3];
    }
    const Mat3 r = motion.linear();
    // The tolerance leaves room for float rounding but not for scaling: an axis stretched by 1.001
    // gives 1.002 on the diagonal and is refused. The determinant test rejects mirrorings such as
    // diag(1, 1, -1), which pass the first test.
    if ((r.transpose() * r - Mat3::Identity()).cwiseAbs().maxCoeff() > 1e-4 || !(r.determinant() > 0.0))
        throw Failure(ErrorCode::InvalidArgument, "the extrinsic matrix's rotation is not orthonormal");
    return motion;
}

// Needs room for 16 floats; element (1, 3), the y translation, lands in matrix[7].
void write_motion(const Motion& motion, float* matrix) {
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) matrix[4 * row + col] = static_cast<float>(motion.matrix()(row, col));
}

}  // namespace zoxsim::vision
