/*
 * Builds a demonstration scene by adding solids to an empty Scene in a fixed order. One scale
 * factor, taken from the field width, multiplies every position and size below the infinite
 * plane's level of detail, and one quarter-turn rotation moves the positions about the origin
 * while the same angle goes into the yaw of the boxes. placed_at() supplies the poses of the boxes
 * and cylinders.
 */
#include "scene/tabletop.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace zoxsim::scene {

Pose placed_at(const Vec3& position, double yaw, double pitch) {
    Pose pose = Pose::Identity();
    pose.translation() = position;
    // The right-hand factor acts first: the solid leans about x, then the leaning solid turns
    // about the vertical, so yaw leaves the lean unchanged.
    pose.linear() = (Eigen::AngleAxisd(yaw, Vec3::UnitZ()) * Eigen::AngleAxisd(pitch, Vec3::UnitX())).toRotationMatrix();
    return pose;
}

Scene make_tabletop(const TabletopSpec& spec) {
    const double s = spec.field_width_m / 0.8;
    // The negated comparison also refuses NaN, for which s > 0.0 is false.
    if (!(s > 0.0) || !std::isfinite(s)) throw std::invalid_argument("tabletop field width must be positive and finite");
    // The remainder keeps its sign: variant 5 turns by 90 degrees, and -1 by -90, the same
    // arrangement as 3.
    const double turn = (spec.variant % 4) * std::numbers::pi / 2.0;
    const Eigen::Rotation2Dd arrange(turn);
    // Table positions for a field 0.8 m wide, turned by the variant.
    auto on_table = [&](double x, double y, double z) {
        Eigen::Vector2d xy = arrange * Eigen::Vector2d(x * s, y * s);
        return Vec3(xy.x(), xy.y(), z * s);
    };
    const double deg = std::numbers::pi / 180.0;
    const double inf = std::numeric_limits<double>::infinity();

    Scene scene;
    // The capture tests identify solids by this order: table 0, post 1, block 2, tile 4, ramp 5.
    scene.add(plane(Pose::Identity(), inf, inf, spec.table), "table");
    scene.add(cylinder(placed_at(on_table(0.04, 0.10, 0.09)), 0.03 * s, 0.09 * s, {0.62, 0.18, 0.14}), "post");
    scene.add(box(placed_at(on_table(-0.17, -0.09, 0.035), turn + 20 * deg), Vec3(0.06, 0.04, 0.035) * s,
                  {0.72, 0.72, 0.70}), "block");
    scene.add(sphere(on_table(0.17, -0.07, 0.05), 0.05 * s, {0.55, 0.58, 0.66}), "ball");
    scene.add(box(placed_at(on_table(-0.02, -0.17, 0.01), turn - 10 * deg), Vec3(0.05, 0.04, 0.01) * s,
                  {0.04, 0.04, 0.04}), "tile");
    // A thin plate leaning at 28 degrees with its lower edge on the table.
    const double lean = 28 * deg;
    // Height of the plate's centre that puts its lowest edge at z = 0, from its half sizes 0.05
    // and 0.006: about 0.0235 + 0.0053 = 0.0288 before scaling.
    const double rest = 0.05 * std::sin(lean) + 0.006 * std::cos(lean);
    scene.add(box(placed_at(on_table(-0.19, 0.12, rest), turn, lean), Vec3(0.07, 0.05, 0.006) * s,
                  {0.18, 0.48, 0.22}), "ramp");
    scene.add(cylinder(placed_at(on_table(0.20, 0.14, 0.012)), 0.05 * s, 0.012 * s, {0.35, 0.35, 0.35}), "puck");
    return scene;
}

}  // namespace zoxsim::scene
