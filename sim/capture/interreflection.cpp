/*
 * Estimates the projector's fringe light that reaches a surface point after one bounce off the
 * rest of the scene. The constructor fixes one set of hemisphere directions; at() turns them to
 * the point's normal, casts a ray along each and sums what the surfaces it meets return, as a mean
 * and a cosine and sine part.
 */
#include "capture/interreflection.hpp"

#include <cmath>
#include <numbers>

namespace zoxsim::capture {
namespace {

// Rays leave the surface this far out along the normal, so they do not meet it again.
constexpr double kSurfaceOffset = 2e-5;

// Any channel other than 0, 1 or 2, such as -1, gives the mean of the three.
double channel_of(const scene::Rgb& a, int channel) {
    switch (channel) {
        case 0: return a.r;
        case 1: return a.g;
        case 2: return a.b;
        default: return scene::mean(a);
    }
}

}  // namespace

OneBounce::OneBounce(const scene::Scene& scene, const Rig& rig, double period_px, int samples)
    : scene_(scene), rig_(rig), projector_(scene, rig.projector.world_from_camera), period_px_(period_px) {
    // A Fibonacci spiral in the unit disc, lifted onto the hemisphere: cosine-weighted.
    const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
    for (int k = 0; k < samples; ++k) {
        // The square root spreads the samples evenly over the disc's area; with 4 samples r is
        // 0.35, 0.61, 0.79 and 0.94, never quite the rim.
        const double r = std::sqrt((k + 0.5) / samples);
        const double angle = golden * k;
        directions_.emplace_back(r * std::cos(angle), r * std::sin(angle), std::sqrt(std::max(0.0, 1.0 - r * r)));
    }
}

IndirectFringe OneBounce::at(const Vec3& point, const Vec3& normal, int channel) const {
    IndirectFringe f;
    // A tangent frame around the normal.
    const Vec3 helper = std::abs(normal.x()) < 0.9 ? Vec3(1.0, 0.0, 0.0) : Vec3(0.0, 1.0, 0.0);
    const Vec3 u = normal.cross(helper).normalized();
    const Vec3 v = normal.cross(u);
    const Vec3 origin = point + kSurfaceOffset * normal;
    const Vec3 projector_centre = rig_.projector.centre();
    const Intrinsics& k = rig_.projector.intrinsics;
    double mean = 0.0, re = 0.0, im = 0.0;
    for (const Vec3& d : directions_) {
        const Vec3 direction = d.x() * u + d.y() * v + d.z() * normal;
        std::optional<scene::Hit> q = scene_.intersect(scene::Ray{origin, direction});
        if (!q) continue;
        // The projector's light at Q, as the engine's direct light has it.
        const Vec3 to = projector_centre - q->point;
        const double distance = to.norm();
        const double cos_incidence = q->normal.dot(to) / distance;
        // Written negated so that a NaN cosine, from a zero distance, is skipped too.
        if (!(cos_incidence > 0.0)) continue;
        const Vec3 in_frame = projector_.to_frame(q->point);
        const Vec2 pixel = k.project(in_frame);
        if (!k.inside(pixel) || projector_.blocked(in_frame)) continue;
        const double falloff = rig_.reference_distance_m / distance;
        const double returned = channel_of(scene_.albedo(q->solid, q->plane_xy), channel) *
                                (scene_.material(q->solid).metal ? 0.1 : 1.0) * cos_incidence * falloff * falloff;
        // With a period of 16 pixels, column 20 gives the phase of column 4: cosine 0, sine 1.
        // Bounces of opposite phase cancel in re and im but still add to the mean.
        const double phase = 2.0 * std::numbers::pi * pixel.x() / period_px_;
        mean += returned;
        re += returned * std::cos(phase);
        im += returned * std::sin(phase);
    }
    // Directions that met nothing or an unlit surface count as zero light. The cosine weight is
    // already in how densely the directions lie, so a plain average is enough.
    const double n = static_cast<double>(directions_.size());
    f.mean = mean / n;
    f.re = re / n;
    f.im = im / n;
    return f;
}

}  // namespace zoxsim::capture
