/*
 * Inverts the lens model, checks calibrations and builds a rig from its spec. `ray` takes off the
 * camera matrix and then calls `undistort`; `RayGrid` does this once per node when it is built, so
 * that later lookups only interpolate. `make_rig` checks the spec's sizes before dividing by them,
 * poses the cameras and the projector in one rig frame, and passes the result through
 * `Rig::problem`, which asks each device's `Intrinsics::problem`. A failed inversion travels as an
 * empty optional and then as a NaN ray, while an unusable spec throws.
 */
#include "capture/optics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "core/parallel.hpp"

namespace zoxsim::capture {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The value a float keeps: reported calibration is single precision.
double single(double v) { return static_cast<double>(static_cast<float>(v)); }

bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace

// Each round solves the 2x2 system of the model's derivatives [a b; b d] for the step that cancels
// the remaining error. Without distortion the matrix is the identity and the first step is zero,
// so the loop ends at once. The derivatives must stay in line with `distort_xy`: a term added
// there is needed here too.
std::optional<Vec2> Intrinsics::undistort(const Vec2& distorted) const {
    const auto& [k1, k2, p1, p2, k3] = distortion;
    const double u = distorted.x(), v = distorted.y();
    // Newton's method on distort(x, y) = (u, v), from the distorted point itself; plain
    // arithmetic, since ray grids run this for many nodes.
    double x = u, y = v;
    for (int iteration = 0; iteration < 30; ++iteration) {
        double r2 = x * x + y * y;
        double radial = 1.0 + r2 * (k1 + r2 * (k2 + r2 * k3));
        double dradial = 2.0 * (k1 + r2 * (2.0 * k2 + 3.0 * r2 * k3));  // d radial / d r2, times 2
        double a = radial + x * x * dradial + 2.0 * p1 * y + 6.0 * p2 * x;
        double b = x * y * dradial + 2.0 * p1 * x + 2.0 * p2 * y;  // both off-diagonal entries
        double d = radial + y * y * dradial + 6.0 * p1 * y + 2.0 * p2 * x;
        double det = a * d - b * b;
        // A vanishing determinant marks the fold, where no step can be solved for. The negated
        // comparison also catches a NaN determinant.
        if (!(std::abs(det) > 1e-12)) return std::nullopt;
        double fu, fv;
        distort_xy(x, y, fu, fv);
        fu -= u, fv -= v;
        double step_x = (d * fu - b * fv) / det, step_y = (a * fv - b * fu) / det;
        x -= step_x, y -= step_y;
        if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
        // The test is on the squared length, so it stops at steps below 1e-15. Running out of
        // iterations is no failure in itself, as the residual check after the loop decides.
        if (step_x * step_x + step_y * step_y < 1e-30) break;
    }
    // A point past the fold of the model has no preimage, or a wrong one.
    double fu, fv;
    distort_xy(x, y, fu, fv);
    if (std::hypot(fu - u, fv - v) > 1e-11) return std::nullopt;
    return Vec2(x, y);
}

Vec3 Intrinsics::ray(const Vec2& pixel) const {
    // Row before column: the skew term needs the normalised y, so x cannot be solved first.
    double y = (pixel.y() - cy) / fy;
    double x = (pixel.x() - cx - skew * y) / fx;
    std::optional<Vec2> xy = undistort(Vec2(x, y));
    if (!xy) return {kNaN, kNaN, kNaN};
    return {xy->x(), xy->y(), 1.0};
}

std::array<double, 9> Intrinsics::camera_matrix() const { return {fx, skew, cx, 0.0, fy, cy, 0.0, 0.0, 1.0}; }

std::string Intrinsics::problem() const {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return "image size must be 1 to 16384 pixels";
    if (!finite_positive(fx) || !finite_positive(fy)) return "focal lengths must be positive";
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(skew)) return "principal point must be finite";
    for (double k : distortion)
        if (!std::isfinite(k)) return "distortion coefficients must be finite";
    return "";
}

// Goes through the world: camera to world, then the inverse of the projector's pose. `at` throws
// std::out_of_range for an index other than 0 or 1.
Mat4 Rig::camera_to_projector(int camera) const {
    return (projector.world_from_camera.inverse() * cameras.at(camera).world_from_camera).matrix();
}

Mat4 Rig::camera_to_camera(int from, int to) const {
    return (cameras.at(to).world_from_camera.inverse() * cameras.at(from).world_from_camera).matrix();
}

// Returns the first problem found. The intrinsics of each device come before its pose, and the
// limits of the rig as a whole come last.
std::string Rig::problem() const {
    for (const PinholeCamera* c : {&cameras[0], &cameras[1], &projector}) {
        if (std::string p = c->intrinsics.problem(); !p.empty()) return p;
        // A rotation times its transpose is the identity; 1e-9 leaves room for rounding only. A
        // mirrored frame passes that test too, so the determinant's sign has to rule it out.
        const Mat3 r = c->world_from_camera.linear();
        if (!c->world_from_camera.matrix().allFinite() ||
            (r * r.transpose() - Mat3::Identity()).cwiseAbs().maxCoeff() > 1e-9 || r.determinant() < 0.0)
            return "camera poses must be rotations and translations";
    }
    // Written as !(far > near) so that a NaN on either side is refused as well.
    if (!finite_positive(near_m) || !(far_m > near_m) || !std::isfinite(far_m))
        return "working range must satisfy 0 < near < far";
    if (!finite_positive(reference_distance_m)) return "reference distance must be positive";
    if ((cameras[0].centre() - cameras[1].centre()).norm() < 1e-6 ||
        (cameras[0].centre() - projector.centre()).norm() < 1e-6 ||
        (cameras[1].centre() - projector.centre()).norm() < 1e-6)
        return "cameras and projector must stand apart";
    return "";
}

Rig make_rig(const RigSpec& spec) {
    if (spec.width <= 0 || spec.height <= 0 || spec.projector_width <= 0 || spec.projector_height <= 0)
        throw std::invalid_argument("rig image sizes must be positive");
    if (!finite_positive(spec.focal_px) || !finite_positive(spec.baseline_m) ||
        !finite_positive(spec.table_distance_m) || !std::isfinite(spec.tilt_deg))
        throw std::invalid_argument("rig focal length, baseline and table distance must be positive");

    const double deg = std::numbers::pi / 180.0;
    const double distance = spec.table_distance_m;
    // The rig frame: x along the baseline, z along the rig axis towards the table centre.
    const Vec3 axis(0.0, std::sin(spec.tilt_deg * deg), -std::cos(spec.tilt_deg * deg));
    // The columns are the rig's axes in world coordinates, and the cross product keeps them
    // right-handed. At zero tilt the axis is (0, 0, -1) and the rig's y becomes (0, -1, 0): the
    // rig looks straight down, with image rows running towards -y of the world.
    Pose world_from_rig = Pose::Identity();
    world_from_rig.linear().col(0) = Vec3::UnitX();
    world_from_rig.linear().col(1) = axis.cross(Vec3::UnitX());
    world_from_rig.linear().col(2) = axis;
    // Backs the rig off along its own axis, so the world origin lies `distance` in front of it
    // whatever the tilt; at zero tilt and 1.2 m it stands at (0, 0, 1.2).
    world_from_rig.translation() = -distance * axis;

    auto camera_intrinsics = [&](double cx_offset, double cy_offset, double scale) {
        Intrinsics k;
        k.width = spec.width;
        k.height = spec.height;
        k.fx = single(spec.focal_px * scale);
        k.fy = single(spec.focal_px * scale * 1.0004);
        k.cx = single((spec.width - 1) / 2.0 + cx_offset);
        k.cy = single((spec.height - 1) / 2.0 + cy_offset);
        // Only a camera with a scale above 1 gets the weaker distortion, which below is the right
        // one with 1.0015.
        for (std::size_t i = 0; i < 5; ++i) k.distortion[i] = single(spec.distortion[i] * (scale > 1.0 ? 0.95 : 1.0));
        return k;
    };
    // Each camera turns towards the rig axis at the table distance.
    auto camera_pose = [&](double side) {
        Pose rig_from_camera = Pose::Identity();
        rig_from_camera.translation() = Vec3(side * spec.baseline_m / 2.0, 0.0, 0.0);
        // A positive turn about y swings the optical axis towards +x, so the left camera (side -1)
        // needs the positive angle. With a baseline of 0.2 m and 1.2 m distance, each turns by
        // atan(0.1 / 1.2), about 4.8 degrees.
        rig_from_camera.linear() = Eigen::AngleAxisd(-side * std::atan2(spec.baseline_m / 2.0, distance), Vec3::UnitY())
                                       .toRotationMatrix();
        return world_from_rig * rig_from_camera;
    };

    Rig rig;
    rig.cameras[0] = {camera_intrinsics(4.5, -2.75, 1.0), camera_pose(-1.0)};
    rig.cameras[1] = {camera_intrinsics(-3.25, 1.5, 1.0015), camera_pose(1.0)};

    // The projector lights a field a quarter wider than the cameras see.
    Intrinsics p;
    p.width = spec.projector_width;
    p.height = spec.projector_height;
    // The shorter focal length gives the wider field, so the minimum meets the margin in both
    // directions. The default spec gives 1200 by width and 1000 by height, and 1000 is used.
    p.fx = p.fy = single(std::min(spec.projector_width * spec.focal_px / (1.25 * spec.width),
                                  spec.projector_height * spec.focal_px / (1.25 * spec.height)));
    p.cx = (spec.projector_width - 1) / 2.0;
    p.cy = (spec.projector_height - 1) / 2.0;
    rig.projector = {p, world_from_rig};

    rig.near_m = spec.near_m;
    rig.far_m = spec.far_m;
    rig.reference_distance_m = distance;
    // Catches what the first checks leave out, such as the working range, non-finite distortion
    // and oversized images.
    if (std::string problem = rig.problem(); !problem.empty()) throw std::invalid_argument("rig: " + problem);
    return rig;
}

// Width 2048 gives a step of 8 and 259 nodes per row, the last at column 2056; width 200 divides
// to 0 and is clamped to a step of 1. Node i sits at (i - 1) * step, the same offset of one that
// `RayGrid::ray` adds back.
RayGrid::RayGrid(const Intrinsics& intrinsics)
    : step_(std::clamp(intrinsics.width / 256, 1, 8)), inverse_step_(1.0 / step_) {
    // Nodes from one step before the first pixel to at least one step past the last.
    nodes_x_ = intrinsics.width / step_ + 3;
    nodes_y_ = intrinsics.height / step_ + 3;
    nodes_.resize(2 * static_cast<std::size_t>(nodes_x_) * nodes_y_);
    // Threads share `nodes_` without locks because each writes only the rows of its own range. The
    // vector must have its full size before this starts.
    parallel_for(static_cast<std::size_t>(nodes_y_), [&](std::size_t begin, std::size_t end) {
        for (int j = static_cast<int>(begin); j < static_cast<int>(end); ++j)
            for (int i = 0; i < nodes_x_; ++i) {
                // Where the lens model cannot be inverted the node holds NaN, and interpolation
                // spreads it to every position in the cells that touch the node.
                Vec3 r = intrinsics.ray(Vec2((i - 1.0) * step_, (j - 1.0) * step_));
                double* node = &nodes_[2 * (static_cast<std::size_t>(j) * nodes_x_ + i)];
                node[0] = r.x();
                node[1] = r.y();
            }
    });
}

// Access by (r, c) keeps the order right whatever the matrix's own storage order; copying its raw
// data would transpose it if it is stored by columns.
std::array<double, 16> row_major(const Mat4& m) {
    std::array<double, 16> values;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) values[4 * r + c] = m(r, c);
    return values;
}

Mat4 from_row_major(const double (&values)[16]) {
    Mat4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m(r, c) = values[4 * r + c];
    return m;
}

}  // namespace zoxsim::capture
