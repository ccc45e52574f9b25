#pragma once
// The processing a structured-light camera applies to its organised point grid after decoding.
// Every step works on the grid in place and keeps it organised: a point only moves along its
// own pixel's ray (so it stays on its pixel) or becomes invalid (NaN, confidence 0). Each step
// decides every pixel from the grid as the step found it, so the rows are shared out over the
// cores with the same results as on one.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "capture/optics.hpp"
#include "scene/geometry.hpp"

namespace zoxsim::capture {

// Camera-frame points of one camera, one per pixel, with their simulated depth noise.
struct PointGrid {
    int width = 0;
    int height = 0;
    double fx = 1.0;                // focal length in pixels, for the spacing of neighbours
    double* points = nullptr;       // 3 per pixel, metres; all NaN where invalid
    float* sigma = nullptr;         // one-sigma depth noise per pixel, metres
    double* confidence = nullptr;   // per pixel, 0 where invalid
    // One value per pixel the filters may use as working memory between steps; null makes
    // each filter that needs some allocate its own.
    double* scratch = nullptr;

    std::size_t size() const { return static_cast<std::size_t>(width) * height; }
    bool valid(std::size_t i) const { return !std::isnan(points[3 * i + 2]); }
    double z(std::size_t i) const { return points[3 * i + 2]; }
    Vec3 point(std::size_t i) const { return {points[3 * i], points[3 * i + 1], points[3 * i + 2]}; }
    // Distance between neighbouring pixels' points at depth z, seen square on.
    double spacing(double z) const { return z / fx; }
    void invalidate(std::size_t i);
    // Moves point i along its ray to depth z.
    void set_depth(std::size_t i, double z);
};

// Whether two points `pixels` apart on the grid lie on different surfaces rather than on one
// surface, however steep (up to about 80 degrees) or noisy.
bool depth_jump(const PointGrid& grid, std::size_t i, double other_z, int pixels);

// Background pixels along depth edges see both surfaces and decode a depth in between: turns
// that share of them into such mixed points, with low confidence. Deterministic in `seed`.
void add_mixed_pixels(PointGrid& grid, double share, std::uint64_t seed);

// Drops points within `radius_px` pixels (along a row or a column) of a depth edge.
void drop_edge_points(PointGrid& grid, int radius_px);

void drop_below_confidence(PointGrid& grid, double threshold);

// Edge-preserving Gaussian smoothing of depth; level 1 to 3 sets the window (3, 5 or 7 pixels).
void smooth_depth(PointGrid& grid, int level, double sigma_px);

// Bilateral filter of depth over a window of `kernel` pixels (odd; 3 or more). A sigma of 0
// is chosen from the data: the range sigma three times each point's noise, the space sigma a
// quarter of the window.
void bilateral_depth(PointGrid& grid, int kernel, double depth_sigma_m, double space_sigma_px);

// Radius outlier removal: drops points with fewer than `min_neighbours` other points within
// `radius_m`. A radius of 0 is chosen per point from the point spacing and noise.
void remove_outliers(PointGrid& grid, double radius_m, int min_neighbours);

// Unit normals estimated from the points over `radius_px` pixels, facing the camera, 3 per
// pixel (NaN where the point is invalid). Tangents are taken across the widest span up to the
// radius that stays on one surface; a point with no neighbour on its surface faces the camera.
void estimate_normals(const PointGrid& grid, int radius_px, double* normals);

// Applies `output_from_view` (affine) to a camera-frame point.
Vec3 transform_point(const Mat4& output_from_view, const Vec3& p);

// Drops points whose output-frame z lies outside [z_min, z_max].
void truncate_z(PointGrid& grid, const Mat4& output_from_view, double z_min_m, double z_max_m);

// Keeps one point per cube of side `cell_m` in the output frame, the one closest to the cube's
// centre; cells below 0.01 mm are not worth the work and change nothing.
void downsample(PointGrid& grid, const Mat4& output_from_view, double cell_m);

}  // namespace zoxsim::capture
