/*
 * Computes the camera pose that best maps 3-D points onto their pixels. solve_pose drops unusable
 * pairs, takes a closed-form start from pose_from_homography for flat point sets or pose_from_dlt
 * for others, and has Reprojection::refine lower the pixel error from there. The start uses
 * normalised coordinates taken from camera.ray, while the refinement projects through the camera
 * model and compares with the measured pixels. A usable start is needed, because refine only goes
 * downhill and returns at once from a pose of infinite cost.
 */
#include "vision/pose.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/SVD>

#include "maps/failure.hpp"

namespace zoxsim::vision {

namespace {

using Mat34 = Eigen::Matrix<double, 3, 4>;
using Vec6 = Eigen::Matrix<double, 6, 1>;

// Hartley's normalisation: moves points to their mean and scales them to a mean distance of
// sqrt(dimension), which keeps the linear systems below well conditioned.
template <int D>
Eigen::Matrix<double, D + 1, D + 1> normalising(const std::vector<Eigen::Matrix<double, D, 1>>& points) {
    Eigen::Matrix<double, D, 1> mean = Eigen::Matrix<double, D, 1>::Zero();
    for (const auto& p : points) mean += p;
    mean /= static_cast<double>(points.size());
    double distance = 0.0;
    for (const auto& p : points) distance += (p - mean).norm();
    distance /= static_cast<double>(points.size());
    // Points that all coincide have no spread to scale by; 1 avoids dividing by zero. Otherwise
    // 2-D points at a mean distance of 100 get the scale 1.414 / 100 = 0.01414.
    const double scale = distance > 0.0 ? std::sqrt(static_cast<double>(D)) / distance : 1.0;
    Eigen::Matrix<double, D + 1, D + 1> t = Eigen::Matrix<double, D + 1, D + 1>::Identity();
    t.template topLeftCorner<D, D>() *= scale;
    t.template topRightCorner<D, 1>() = -scale * mean;
    return t;
}

Mat3 nearest_rotation(const Mat3& m) {
    Eigen::JacobiSVD<Mat3> svd(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Mat3 d = Mat3::Identity();
    // Without this sign the product could be a reflection. The flip falls on the last axis, which
    // has the smallest singular value, so it changes the matrix least.
    d(2, 2) = (svd.matrixU() * svd.matrixV().transpose()).determinant() < 0.0 ? -1.0 : 1.0;
    return svd.matrixU() * d * svd.matrixV().transpose();
}

// The direct linear transform: the 3 x (D + 1) matrix M, up to scale, that maps the homogeneous
// points `from` onto the image positions `to` (to ~ M from) in least squares, both normalised
// first so that the system stays well conditioned; M works on the original coordinates.
template <int D>
Eigen::Matrix<double, 3, D + 1> direct_linear_transform(const std::vector<Eigen::Matrix<double, D, 1>>& from,
                                                        const std::vector<Vec2>& to) {
    constexpr int C = D + 1;
    const Eigen::Matrix<double, C, C> tf = normalising<D>(from);
    const Mat3 tt = normalising<2>(to);
    const Eigen::Index n = static_cast<Eigen::Index>(from.size());
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(2 * n, 3 * C);
    for (Eigen::Index k = 0; k < n; ++k) {
        const Eigen::Matrix<double, C, 1> x = tf * from[static_cast<std::size_t>(k)].homogeneous();
        const Vec3 u = tt * to[static_cast<std::size_t>(k)].homogeneous();
        // Each pair gives two equations: u = (m0 x) / (m2 x) becomes m0 x - u (m2 x) = 0, and
        // likewise for v with m1. The unknown vector holds the three rows of M one after another.
        a.template block<1, C>(2 * k, 0) = x.transpose();
        a.template block<1, C>(2 * k, 2 * C) = -u.x() * x.transpose();
        a.template block<1, C>(2 * k + 1, C) = x.transpose();
        a.template block<1, C>(2 * k + 1, 2 * C) = -u.y() * x.transpose();
    }
    // The thin V has all 3 * C columns only if there are at least as many rows. The six points
    // solve_pose insists on give 12 rows, just enough for the 12 unknowns of the 3-D case.
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeThinV);
    // Singular values come in decreasing order, so the last column is the unit vector with the
    // smallest residual; the unit length rules out the trivial zero solution.
    const Eigen::VectorXd h = svd.matrixV().col(3 * C - 1);
    Eigen::Matrix<double, 3, C> normalised;
    normalised << h.template segment<C>(0).transpose(), h.template segment<C>(C).transpose(),
        h.template segment<C>(2 * C).transpose();
    return tt.inverse() * normalised * tf;
}

// A general pose: the 3 x 4 projection of normalised image coordinates, whose left 3 x 3 part is
// then the nearest rotation.
Motion pose_from_dlt(const std::vector<Vec3>& points, const std::vector<Vec2>& xy) {
    Mat34 p = direct_linear_transform<3>(points, xy);
    // P and -P project alike; the camera's has a left part of positive determinant.
    if (p.leftCols<3>().determinant() < 0.0) p = -p;
    // An exact solution's left part is a rotation times one scale, with three equal singular
    // values. Noise spreads them, so their mean serves as the scale, for the translation too.
    Eigen::JacobiSVD<Mat3> left(p.leftCols<3>());
    const double scale = left.singularValues().mean();
    Motion pose = Motion::Identity();
    pose.linear() = nearest_rotation(p.leftCols<3>() / scale);
    pose.translation() = p.col(3) / scale;
    return pose;
}

// Points on one plane: the homography from plane coordinates to normalised image coordinates
// holds the first two rotation columns and the translation.
Motion pose_from_homography(const std::vector<Vec3>& points, const std::vector<Vec2>& xy) {
    Vec3 mean = Vec3::Zero();
    for (const Vec3& p : points) mean += p;
    mean /= static_cast<double>(points.size());
    Mat3 covariance = Mat3::Zero();
    for (const Vec3& p : points) covariance += (p - mean) * (p - mean).transpose();
    Eigen::SelfAdjointEigenSolver<Mat3> axes(covariance);
    Mat3 plane_axes;  // rows: the two in-plane axes, then the normal
    // Eigenvalues come in increasing order: columns 2 and 1 are the directions of greatest extent
    // and column 0 is the normal. The normal is still formed as a cross product, since an
    // eigenvector's sign is arbitrary and the three rows must make a right-handed rotation.
    plane_axes.row(0) = axes.eigenvectors().col(2).transpose();
    plane_axes.row(1) = axes.eigenvectors().col(1).transpose();
    plane_axes.row(2) = plane_axes.row(0).cross(plane_axes.row(1));
    Motion plane_from_world = Motion::Identity();
    plane_from_world.linear() = plane_axes;
    plane_from_world.translation() = -plane_axes * mean;

    std::vector<Vec2> uv;
    for (const Vec3& p : points) uv.push_back((plane_from_world * p).head<2>());
    Mat3 homography = direct_linear_transform<2>(uv, xy);
    if (homography(2, 2) < 0.0) homography = -homography;  // the plane's origin lies in front
    // The first two columns are rotation columns times an unknown scale, and rotation columns have
    // length 1, so their mean length is that scale.
    const double scale = (homography.col(0).norm() + homography.col(1).norm()) / 2.0;
    Mat3 r;
    r.col(0) = homography.col(0) / scale;
    r.col(1) = homography.col(1) / scale;
    r.col(2) = r.col(0).cross(r.col(1));
    Motion camera_from_plane = Motion::Identity();
    camera_from_plane.linear() = nearest_rotation(r);
    camera_from_plane.translation() = homography.col(2) / scale;
    return camera_from_plane * plane_from_world;
}

// Chooses the starting method: the general transform has no unique solution for coplanar points,
// while the homography needs them to be coplanar.
bool on_one_plane(const std::vector<Vec3>& points) {
    Vec3 mean = Vec3::Zero();
    for (const Vec3& p : points) mean += p;
    mean /= static_cast<double>(points.size());
    Mat3 covariance = Mat3::Zero();
    for (const Vec3& p : points) covariance += (p - mean) * (p - mean).transpose();
    Eigen::SelfAdjointEigenSolver<Mat3> axes(covariance);
    // Eigenvalues are squared extents, hence 0.01 squared. A spread of 0.5 across a plane 100 wide
    // gives 0.000025 and counts as flat; a spread of 2 gives 0.0004 and does not.
    return axes.eigenvalues()(0) < 1e-4 * axes.eigenvalues()(2);  // thinner than 1 % of its extent
}

// The rotation increment is applied on the left, about the camera frame's axes, and leaves the
// translation alone. A zero increment has no axis and is skipped, as happens when refine varies
// only the translation.
Motion moved(const Motion& pose, const Vec6& step) {
    Motion next = pose;
    const Vec3 w = step.head<3>();
    if (w.norm() > 0.0) next.linear() = Eigen::AngleAxisd(w.norm(), w.normalized()).toRotationMatrix() * pose.linear();
    next.translation() += step.tail<3>();
    return next;
}

// Keeps references only, so the points, the pixels and the camera must outlive it; solve_pose
// holds them for the whole solve.
class Reprojection {
public:
    Reprojection(const std::vector<Vec3>& points, const std::vector<Vec2>& pixels, const capture::Intrinsics& camera)
        : points_(points), pixels_(pixels), camera_(camera) {}

    Eigen::VectorXd residuals(const Motion& pose) const {
        Eigen::VectorXd r(2 * static_cast<Eigen::Index>(points_.size()));
        for (std::size_t k = 0; k < points_.size(); ++k)
            r.segment<2>(2 * static_cast<Eigen::Index>(k)) = camera_.project(pose * points_[k]) - pixels_[k];
        return r;
    }

    // Infinite where a point falls behind the camera.
    double cost(const Motion& pose) const {
        const double c = residuals(pose).squaredNorm();
        return std::isfinite(c) ? c : std::numeric_limits<double>::infinity();
    }

    // Levenberg-Marquardt over a rotation increment and the translation, with central
    // differences for the Jacobian (six unknowns: cheap and free of derivation mistakes).
    Motion refine(Motion pose, int iterations) const {
        double cost_now = cost(pose), damping = 1e-3;
        for (int it = 0; it < iterations && std::isfinite(cost_now); ++it) {
            const Eigen::VectorXd r = residuals(pose);
            Eigen::MatrixXd jacobian(r.size(), 6);
            for (int j = 0; j < 6; ++j) {
                // Rotation steps are in radians. Translation steps grow with the distance so that
                // they don't drown in rounding: a translation of length 1500 gets a step of
                // 0.00015.
                const double h = j < 3 ? 1e-7 : 1e-7 * std::max(1.0, pose.translation().norm());
                Vec6 step = Vec6::Zero();
                step(j) = h;
                jacobian.col(j) = (residuals(moved(pose, step)) - residuals(moved(pose, -step))) / (2.0 * h);
            }
            const Eigen::Matrix<double, 6, 6> normal = jacobian.transpose() * jacobian;
            const Vec6 gradient = jacobian.transpose() * r;
            bool improved = false;
            for (int attempt = 0; attempt < 10 && !improved; ++attempt) {
                Eigen::Matrix<double, 6, 6> damped = normal;
                // Scaling the damping by each diagonal entry suits unknowns of different units,
                // angles and lengths. The floor keeps the entry positive for an unknown that
                // hardly affects the residuals.
                damped.diagonal() += damping * normal.diagonal().cwiseMax(1e-12);
                const Vec6 step = damped.ldlt().solve(-gradient);
                const Motion candidate = moved(pose, step);
                const double cost_next = cost(candidate);
                // Only a step that lowers the cost is taken, so the result is never worse than the
                // start. A point sent behind the camera makes the cost infinite and the step is
                // refused.
                if (cost_next < cost_now) {
                    const bool converged = step.norm() < 1e-12 || cost_now - cost_next < 1e-14 * cost_now;
                    pose = candidate;
                    cost_now = cost_next;
                    damping = std::max(damping / 3.0, 1e-9);
                    improved = true;
                    if (converged) return pose;
                } else {
                    // A refused step is retried shorter and closer to the gradient. From 0.001,
                    // two refusals give 0.016, and a success then brings it down to about 0.0053.
                    damping *= 4.0;
                }
            }
            // Ten refusals have raised the damping about a million times, so the pose is as good
            // as this method gets it.
            if (!improved) break;
        }
        return pose;
    }

private:
    const std::vector<Vec3>& points_;
    const std::vector<Vec2>& pixels_;
    const capture::Intrinsics& camera_;
};

}  // namespace

PoseFit solve_pose(const std::vector<Vec3>& points, const std::vector<Vec2>& pixels,
                   const capture::Intrinsics& camera, int iterations) {
    std::vector<Vec3> used_points;
    std::vector<Vec2> used_pixels, xy;
    for (std::size_t k = 0; k < points.size() && k < pixels.size(); ++k) {
        const Vec3 ray = camera.ray(pixels[k]);
        // Dropped from all three lists at once, so that they keep matching by index.
        if (!ray.allFinite() || !points[k].allFinite()) continue;
        used_points.push_back(points[k]);
        used_pixels.push_back(pixels[k]);
        xy.push_back(ray.head<2>());
    }
    if (used_points.size() < 6)
        throw Failure(ErrorCode::NotFound, std::to_string(used_points.size()) +
                                               " usable point correspondences; at least 6 are needed for a pose");
    const Motion start = on_one_plane(used_points) ? pose_from_homography(used_points, xy)
                                                   : pose_from_dlt(used_points, xy);
    const Reprojection reprojection(used_points, used_pixels, camera);
    PoseFit fit;
    fit.camera_from_world = reprojection.refine(start, iterations);
    const double cost = reprojection.cost(fit.camera_from_world);
    // refine hands back a start of infinite cost unchanged, and this check turns it into a
    // Failure. best_pose relies on that to discard a wrong pairing.
    if (!fit.camera_from_world.matrix().allFinite() || !std::isfinite(cost))
        throw Failure(ErrorCode::NotFound, "the point correspondences fix no camera pose");
    // The mean is over points, not coordinates: six points each off by (3, 4) pixels give sqrt(150
    // / 6) = 5.
    fit.rms_pixels = std::sqrt(cost / static_cast<double>(used_points.size()));
    return fit;
}

}  // namespace zoxsim::vision
