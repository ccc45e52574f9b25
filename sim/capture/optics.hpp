#pragma once
// The optics of a virtual device: pinhole cameras with lens distortion, the projector, and
// where they stand in the scene.
//
// Pixel convention: x runs along a row (the column index), y down the image (the row index),
// and the centre of pixel (col, row) lies at (col, row); a pixel covers +-0.5 around it.
// Camera frames: x right, y down, z along the optical axis, metres.

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scene/geometry.hpp"

namespace zoxsim::capture {

using scene::Mat3;
using scene::Mat4;
using scene::Pose;
using scene::Vec2;
using scene::Vec3;

// The camera matrix [fx skew cx; 0 fy cy; 0 0 1] and the lens distortion k1 k2 p1 p2 k3:
//   r2 = x^2 + y^2,  radial = 1 + k1 r2 + k2 r2^2 + k3 r2^3
//   x' = x radial + 2 p1 x y + p2 (r2 + 2 x^2),  y' = y radial + p1 (r2 + 2 y^2) + 2 p2 x y
//   col = fx x' + skew y' + cx,  row = fy y' + cy        for (x, y) = (X / Z, Y / Z).
struct Intrinsics {
    int width = 0;
    int height = 0;
    double fx = 0.0;
    double fy = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    double skew = 0.0;
    std::array<double, 5> distortion{};  // k1 k2 p1 p2 k3

    // Normalised image coordinates with and without distortion.
    Vec2 distort(const Vec2& xy) const;
    // Empty where the distortion cannot be inverted (beyond the lens model's fold).
    std::optional<Vec2> undistort(const Vec2& distorted) const;

    // The pixel a camera-frame point lies on; NaN for points not in front of the camera.
    Vec2 project(const Vec3& point) const;
    // The viewing direction through a pixel, scaled to z = 1; NaN where undistort fails.
    Vec3 ray(const Vec2& pixel) const;
    // Whether a pixel position lies on the sensor.
    bool inside(const Vec2& pixel) const;

    // The 9 values of the camera matrix, row after row.
    std::array<double, 9> camera_matrix() const;
    // Empty when usable, else what is wrong.
    std::string problem() const;

    // distort() on plain numbers, for the per-pixel paths.
    void distort_xy(double x, double y, double& xd, double& yd) const;
};

struct PinholeCamera {
    Intrinsics intrinsics;
    Pose world_from_camera = Pose::Identity();

    Vec3 centre() const { return world_from_camera.translation(); }
};

// Two cameras and a projector, fixed to each other.
struct Rig {
    std::array<PinholeCamera, 2> cameras;  // 0 the left camera, 1 the right one
    PinholeCamera projector;               // its image is the pattern the projector shows
    double near_m = 0.0;                   // working range along a camera's optical axis
    double far_m = 0.0;
    double reference_distance_m = 1.0;     // where the projector lights with nominal strength

    // Maps camera-frame points into the projector frame (X1's extrinsic).
    Mat4 camera_to_projector(int camera) const;
    // Maps points of camera `from` into the frame of camera `to` (X2's extrinsic, left to right).
    Mat4 camera_to_camera(int from, int to) const;
    std::string problem() const;
};

// A plausible device: cameras at both ends of the baseline, toed in to meet on the rig axis at
// the table distance, the projector midway, the rig tilted from the vertical towards +y of the
// world. Intrinsics are rounded to single precision, so that the values an SDK reports as
// floats are exactly the ones the rendering uses.
struct RigSpec {
    int width = 2048;
    int height = 1536;
    double focal_px = 2400.0;
    double baseline_m = 0.2;
    double table_distance_m = 1.2;  // from the rig to the world origin, along the rig axis
    double tilt_deg = 10.0;
    double near_m = 0.8;
    double far_m = 1.6;
    std::array<double, 5> distortion{-0.06, 0.09, 0.0004, -0.0003, 0.0};
    int projector_width = 1280;
    int projector_height = 800;

    // The width of the table the cameras see at the table distance.
    double field_width_m() const { return table_distance_m * width / focal_px; }
};

// Throws std::invalid_argument for a spec that gives no usable rig.
Rig make_rig(const RigSpec& spec);

// Viewing directions of every pixel of a camera (z = 1), exact at nodes some pixels apart and
// bilinear between them: undistortion is iterative, and this keeps it off the per-pixel path.
// Nodes lie a 256th of the image width apart (at most 8 pixels, at least 1, where every pixel
// centre is a node), so the interpolation error stays below a thousandth of a pixel for lens
// distortion of the usual size. Immutable once built.
class RayGrid {
public:
    explicit RayGrid(const Intrinsics& intrinsics);
    // For positions from -0.5 to width - 0.5 (height - 0.5) and a little beyond.
    Vec3 ray(double col, double row) const;

private:
    int step_;
    double inverse_step_;
    int nodes_x_;
    int nodes_y_;
    std::vector<double> nodes_;  // x, y per node
};

inline void Intrinsics::distort_xy(double x, double y, double& xd, double& yd) const {
    const auto& [k1, k2, p1, p2, k3] = distortion;
    double r2 = x * x + y * y;
    double radial = 1.0 + r2 * (k1 + r2 * (k2 + r2 * k3));
    xd = x * radial + 2.0 * p1 * x * y + p2 * (r2 + 2.0 * x * x);
    yd = y * radial + p1 * (r2 + 2.0 * y * y) + 2.0 * p2 * x * y;
}

inline Vec2 Intrinsics::distort(const Vec2& xy) const {
    double xd, yd;
    distort_xy(xy.x(), xy.y(), xd, yd);
    return {xd, yd};
}

inline Vec2 Intrinsics::project(const Vec3& point) const {
    const double z = point.z();
    if (!(z > 0.0)) return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    const double inverse_z = 1.0 / z;
    double xd, yd;
    distort_xy(point.x() * inverse_z, point.y() * inverse_z, xd, yd);
    return {fx * xd + skew * yd + cx, fy * yd + cy};
}

inline bool Intrinsics::inside(const Vec2& pixel) const {
    return pixel.x() >= -0.5 && pixel.x() < width - 0.5 && pixel.y() >= -0.5 && pixel.y() < height - 0.5;
}

inline Vec3 RayGrid::ray(double col, double row) const {
    double gx = col * inverse_step_ + 1.0, gy = row * inverse_step_ + 1.0;
    if (!(gx >= 0.0) || !(gy >= 0.0) || gx > nodes_x_ - 1 || gy > nodes_y_ - 1) {
        double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan, nan};
    }
    int i = std::min(static_cast<int>(gx), nodes_x_ - 2);
    int j = std::min(static_cast<int>(gy), nodes_y_ - 2);
    double fx = gx - i, fy = gy - j;
    const double* a = &nodes_[2 * (static_cast<std::size_t>(j) * nodes_x_ + i)];  // top left
    const double* c = a + 2 * nodes_x_;                                            // bottom left
    double xy[2];
    for (int k = 0; k < 2; ++k) {
        double top = a[k] + fx * (a[k + 2] - a[k]);
        double bottom = c[k] + fx * (c[k + 2] - c[k]);
        xy[k] = top + fy * (bottom - top);
    }
    return {xy[0], xy[1], 1.0};
}

// Row-major copies of matrices, as the SDK reports them.
std::array<double, 16> row_major(const Mat4& m);
Mat4 from_row_major(const double (&values)[16]);

}  // namespace zoxsim::capture
