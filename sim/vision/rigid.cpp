/*
 * Fits a rotation and translation to two lists of matched 3-D points by least squares, and applies
 * such a motion to a whole point map in place. The fit refuses pairs that are too few or lie on
 * one line, then solves and measures the distance left over. The map is rewritten by one loop that
 * serves points and normals alike.
 */
#include "vision/rigid.hpp"

#include <cmath>
#include <string>
#include <utility>

#include <Eigen/SVD>

#include "maps/failure.hpp"

namespace zoxsim::vision {

namespace {

// Whether the points spread in two directions at least, so that a rotation about their line
// is not left open.
bool spread_off_a_line(const Eigen::Matrix3Xd& points) {
    // Centring makes the singular values measure spread about the mean, not distance from the
    // origin. At least three columns are required: the SVD yields min(3, n) values and s needs
    // three.
    const Eigen::Matrix3Xd centred = points.colwise() - points.rowwise().mean();
    Eigen::JacobiSVD<Eigen::Matrix3Xd> svd(centred);
    const Eigen::Vector3d s = svd.singularValues();
    // Singular values come largest first. Points (0,0,0), (1,0,0), (2,0,0) give about 1.41, 0, 0
    // and fail; coincident points fail on s(0). A flat set passes, since two directions already
    // fix a proper rotation.
    return s(0) > 0.0 && s(1) > 1e-6 * s(0);
}

}  // namespace

RigidFit fit_rigid(const std::vector<Vec3>& from, const std::vector<Vec3>& to) {
    if (from.size() < 3 || from.size() != to.size())
        throw Failure(ErrorCode::NotFound, std::to_string(std::min(from.size(), to.size())) +
                                               " matched points found; at least 3 are needed");
    const Eigen::Index n = static_cast<Eigen::Index>(from.size());
    Eigen::Matrix3Xd source(3, n), target(3, n);
    for (Eigen::Index k = 0; k < n; ++k) {
        source.col(k) = from[static_cast<std::size_t>(k)];
        target.col(k) = to[static_cast<std::size_t>(k)];
    }
    if (!spread_off_a_line(source) || !spread_off_a_line(target))
        throw Failure(ErrorCode::NotFound, "the matched points lie on one line; they leave the rotation open");
    RigidFit fit;
    // The false turns scale estimation off; a scaled matrix would break what Isometry3d assumes
    // about its linear part.
    fit.motion.matrix() = Eigen::umeyama(source, target, false);
    const Eigen::Matrix3Xd misses = (fit.motion * source) - target;
    // Misses of 3, 0 and 0 mm give sqrt(9 / 3), about 1.7 mm.
    fit.rms = std::sqrt(misses.colwise().squaredNorm().mean());
    return fit;
}

void move_point_map(const ZOX::PointMap& pointmap, const Mat3& rotation, const Vec3& translation) {
    auto object = maps::live(pointmap);
    const auto [format, size] = object->read([](const auto& view) { return std::make_pair(view.format, view.size); });
    object->write(format, size, [&](const auto& view) {
        const std::size_t pixels = static_cast<std::size_t>(view.size.width) * static_cast<std::size_t>(view.size.height);
        const double r00 = rotation(0, 0), r01 = rotation(0, 1), r02 = rotation(0, 2);
        const double r10 = rotation(1, 0), r11 = rotation(1, 1), r12 = rotation(1, 2);
        const double r20 = rotation(2, 0), r21 = rotation(2, 1), r22 = rotation(2, 2);
        // NaN times anything is NaN, so invalid points need no test of their own.
        auto move = [&](double* p, std::size_t count, double tx, double ty, double tz) {
            for (std::size_t k = 0; k < count; ++k, p += 3) {
                // Each output row needs all three old coordinates, so they are copied before p is
                // overwritten.
                const double x = p[0], y = p[1], z = p[2];
                p[0] = r00 * x + r01 * y + r02 * z + tx;
                p[1] = r10 * x + r11 * y + r12 * z + ty;
                p[2] = r20 * x + r21 * y + r22 * z + tz;
            }
        };
        move(view.data, pixels, translation.x(), translation.y(), translation.z());
        // Normals form a second block after the 3 * pixels point values. They are directions, so
        // they turn but do not shift.
        if (view.format == ZOX::PointMapType::PointsNormals) move(view.data + 3 * pixels, pixels, 0.0, 0.0, 0.0);
    });
}

}  // namespace zoxsim::vision
