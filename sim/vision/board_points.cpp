/*
 * Turns circles found in the image into 3D positions, using the point map taken with it. One way
 * reads the surface around each circle separately; the other pools the points of all circle
 * windows, fits a plane twice and cuts it with the camera's viewing rays. Both return one entry
 * per circle in grid order, empty where no position was found.
 */
#include "vision/board_points.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/Eigenvalues>

#include "maps/failure.hpp"

namespace zoxsim::vision {

namespace {

// The window around a circle: the circle and half its radius of plain board around it.
constexpr double kWindowScale = 1.5;

Ellipse window_of(const Ellipse& circle) {
    Ellipse window = circle;
    window.shape *= kWindowScale;
    return window;
}

struct Plane {
    Vec3 normal;
    double offset;  // normal . x = offset
};

std::optional<Plane> fit_plane(const std::vector<Vec3>& points) {
    if (points.size() < 3) return std::nullopt;
    Vec3 mean = Vec3::Zero();
    for (const Vec3& p : points) mean += p;
    mean /= static_cast<double>(points.size());
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
    for (const Vec3& p : points) covariance += (p - mean) * (p - mean).transpose();
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> axes(covariance);
    // Eigenvalues come in ascending order. A zero middle one means the points coincide or lie on a
    // line, which fixes no plane.
    if (axes.info() != Eigen::Success || !(axes.eigenvalues()(1) > 0.0)) return std::nullopt;
    // The direction of least spread is the normal. Its sign is arbitrary, but the offset flips
    // with it, so ray intersections don't change.
    const Vec3 normal = axes.eigenvectors().col(0);
    return Plane{normal, normal.dot(mean)};
}

// The valid points inside every circle's window.
std::vector<Vec3> board_surface(const PointView& points, const CircleGrid& grid) {
    std::vector<Vec3> surface;
    for (const Ellipse& circle : grid.circles)
        for_each_point_in(points, window_of(circle),
                          [&](int, int, const double* p) { surface.emplace_back(p[0], p[1], p[2]); });
    return surface;
}

}  // namespace

std::vector<std::optional<Vec3>> board_positions(const PointView& points, const CircleGrid& grid) {
    std::vector<std::optional<Vec3>> positions;
    positions.reserve(grid.circles.size());
    for (const Ellipse& circle : grid.circles) positions.push_back(surface_point(points, window_of(circle)));
    return positions;
}

std::vector<std::optional<Vec3>> board_positions_on_plane(const PointView& points, const CircleGrid& grid,
                                                          const capture::Intrinsics& camera) {
    std::vector<Vec3> surface = board_surface(points, grid);
    std::optional<Plane> plane = fit_plane(surface);
    if (plane) {
        // Stray points (a depth edge, noise spikes) are left out of a second fit.
        double squares = 0.0;
        for (const Vec3& p : surface) squares += std::pow(plane->normal.dot(p) - plane->offset, 2);
        // Three times the RMS distance from the first plane: with an RMS of 0.1 mm, points more
        // than 0.3 mm off are dropped.
        const double limit = 3.0 * std::sqrt(squares / static_cast<double>(surface.size()));
        std::vector<Vec3> kept;
        for (const Vec3& p : surface)
            if (std::abs(plane->normal.dot(p) - plane->offset) <= limit) kept.push_back(p);
        plane = fit_plane(kept);
    }
    if (!plane) throw Failure(ErrorCode::NotFound, "the point map holds too few points on the board for its plane");
    std::vector<std::optional<Vec3>> positions;
    positions.reserve(grid.circles.size());
    for (const Ellipse& circle : grid.circles) {
        const Vec3 ray = camera.ray(circle.centre);
        const double along = plane->normal.dot(ray);
        // A ray almost parallel to the plane has no usable intersection; the empty entry keeps
        // later positions aligned with their circles.
        if (!ray.allFinite() || std::abs(along) < 1e-12) {
            positions.emplace_back();
            continue;
        }
        // Rays start at the origin, so the points must be in the camera's frame. For normal (0, 0,
        // 1), offset 0.5 and ray (0.1, 0, 1), the hit is (0.05, 0, 0.5).
        const Vec3 hit = (plane->offset / along) * ray;
        // A hit with z at or below zero isn't in front of the camera and counts as not found.
        positions.push_back(hit.z() > 0.0 ? std::optional<Vec3>(hit) : std::nullopt);
    }
    return positions;
}

}  // namespace zoxsim::vision
