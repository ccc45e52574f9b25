#include "scene/scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace zoxsim::scene {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// A patch counts as in front of a surface it lies on when it is no further than this.
constexpr double kPatchTie = 1e-6;
// Secondary rays leave a surface this far out, so they do not meet the surface they start on.
constexpr double kSurfaceOffset = 1e-6;

struct LocalHit {
    double t;
    Vec3 normal;  // local frame, facing the ray origin
};

// The normal of axis `axis` that faces a ray of local direction d.
Vec3 facing_axis(int axis, const Vec3& d) {
    Vec3 n = Vec3::Zero();
    n[axis] = d[axis] > 0.0 ? -1.0 : 1.0;
    return n;
}

bool within(double t, double t_min, double t_max) { return t > t_min && t < t_max; }

std::optional<LocalHit> hit_plane(const Vec3& o, const Vec3& d, const Vec3& size, bool round,
                                  double t_min, double t_max) {
    if (d.z() == 0.0) return std::nullopt;
    double t = -o.z() / d.z();
    if (!within(t, t_min, t_max)) return std::nullopt;
    double x = o.x() + t * d.x();
    double y = o.y() + t * d.y();
    bool inside = round ? x * x + y * y <= size.x() * size.x()
                        : std::abs(x) <= size.x() && std::abs(y) <= size.y();
    if (!inside) return std::nullopt;
    return LocalHit{t, facing_axis(2, d)};
}

std::optional<LocalHit> hit_box(const Vec3& o, const Vec3& d, const Vec3& half, double t_min,
                                double t_max) {
    double t_near = -kInfinity, t_far = kInfinity;
    int axis_near = -1, axis_far = -1;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0.0) {
            if (std::abs(o[i]) > half[i]) return std::nullopt;
            continue;
        }
        double a = (-half[i] - o[i]) / d[i];
        double b = (half[i] - o[i]) / d[i];
        if (a > b) std::swap(a, b);
        if (a > t_near) t_near = a, axis_near = i;
        if (b < t_far) t_far = b, axis_far = i;
        if (t_near > t_far) return std::nullopt;
    }
    if (axis_near >= 0 && within(t_near, t_min, t_max)) return LocalHit{t_near, facing_axis(axis_near, d)};
    if (axis_far >= 0 && within(t_far, t_min, t_max)) return LocalHit{t_far, facing_axis(axis_far, d)};
    return std::nullopt;
}

std::optional<LocalHit> hit_cylinder(const Vec3& o, const Vec3& d, double radius, double half_height,
                                     double t_min, double t_max) {
    std::optional<LocalHit> best;
    auto take = [&](double t, const Vec3& n) {
        if (within(t, t_min, t_max) && (!best || t < best->t)) best = LocalHit{t, n.dot(d) > 0.0 ? -n : n};
    };
    double a = d.x() * d.x() + d.y() * d.y();
    if (a > 0.0) {
        double b = o.x() * d.x() + o.y() * d.y();
        double c = o.x() * o.x() + o.y() * o.y() - radius * radius;
        double disc = b * b - a * c;
        if (disc >= 0.0) {
            double root = std::sqrt(disc);
            for (double t : {(-b - root) / a, (-b + root) / a}) {
                double z = o.z() + t * d.z();
                if (std::abs(z) <= half_height) take(t, Vec3(o.x() + t * d.x(), o.y() + t * d.y(), 0.0) / radius);
            }
        }
    }
    if (d.z() != 0.0) {
        for (double cap : {-half_height, half_height}) {
            double t = (cap - o.z()) / d.z();
            double x = o.x() + t * d.x(), y = o.y() + t * d.y();
            if (x * x + y * y <= radius * radius) take(t, Vec3(0.0, 0.0, cap > 0.0 ? 1.0 : -1.0));
        }
    }
    return best;
}

std::optional<LocalHit> hit_sphere(const Vec3& o, const Vec3& d, double radius, double t_min,
                                   double t_max) {
    double b = o.dot(d);
    double c = o.squaredNorm() - radius * radius;
    double disc = b * b - c;
    if (disc < 0.0) return std::nullopt;
    double root = std::sqrt(disc);
    for (double t : {-b - root, -b + root}) {
        if (!within(t, t_min, t_max)) continue;
        Vec3 n = (o + t * d) / radius;
        return LocalHit{t, n.dot(d) > 0.0 ? -n : n};
    }
    return std::nullopt;
}

std::optional<LocalHit> hit_local(const Solid& solid, const Vec3& o, const Vec3& d, double t_min,
                                  double t_max) {
    const Vec3& s = solid.size;
    switch (solid.shape) {
        case Shape::Plane: return hit_plane(o, d, s, false, t_min, t_max);
        case Shape::Disc: return hit_plane(o, d, s, true, t_min, t_max);
        case Shape::Box: return hit_box(o, d, s, t_min, t_max);
        case Shape::Cylinder: return hit_cylinder(o, d, s.x(), s.z(), t_min, t_max);
        case Shape::Sphere: return hit_sphere(o, d, s.x(), t_min, t_max);
    }
    return std::nullopt;
}

double bound_radius(const Solid& solid) {
    const Vec3& s = solid.size;
    switch (solid.shape) {
        case Shape::Plane: return std::hypot(s.x(), s.y());
        case Shape::Disc: return s.x();
        case Shape::Box: return s.norm();
        case Shape::Cylinder: return std::hypot(s.x(), s.z());
        case Shape::Sphere: return s.x();
    }
    return kInfinity;
}

void require(bool condition, const char* message) {
    if (!condition) throw std::invalid_argument(message);
}

bool positive(double v) { return v > 0.0 && !std::isnan(v); }
bool positive_finite(double v) { return v > 0.0 && std::isfinite(v); }

Solid make(Shape shape, const Pose& pose, const Vec3& size, Rgb albedo) {
    Solid solid;
    solid.shape = shape;
    solid.world_from_local = pose;
    solid.size = size;
    solid.albedo = albedo;
    return solid;
}

}  // namespace

void check_albedo(const Rgb& albedo) {
    for (double v : {albedo.r, albedo.g, albedo.b})
        require(v >= 0.0 && v <= 1.0, "albedo channels must lie in [0, 1]");
}

Solid plane(const Pose& pose, double half_x, double half_y, Rgb albedo) {
    return make(Shape::Plane, pose, Vec3(half_x, half_y, 0.0), albedo);
}
Solid disc(const Pose& pose, double radius, Rgb albedo) {
    return make(Shape::Disc, pose, Vec3(radius, radius, 0.0), albedo);
}
Solid box(const Pose& pose, const Vec3& half_extents, Rgb albedo) {
    return make(Shape::Box, pose, half_extents, albedo);
}
Solid cylinder(const Pose& pose, double radius, double half_height, Rgb albedo) {
    return make(Shape::Cylinder, pose, Vec3(radius, radius, half_height), albedo);
}
Solid sphere(const Vec3& centre, double radius, Rgb albedo) {
    Pose pose = Pose::Identity();
    pose.translation() = centre;
    return make(Shape::Sphere, pose, Vec3(radius, radius, radius), albedo);
}
Solid patch(Solid planar, std::shared_ptr<const Texture> texture) {
    planar.texture = std::move(texture);
    return planar;
}

std::size_t Scene::add(Solid solid) {
    const Mat3 rotation = solid.world_from_local.linear();
    require(solid.world_from_local.matrix().allFinite(), "solid pose must be finite");
    require((rotation * rotation.transpose() - Mat3::Identity()).cwiseAbs().maxCoeff() < 1e-9 &&
                rotation.determinant() > 0.0,
            "solid pose must be a rotation and a translation");
    check_albedo(solid.albedo);
    const Vec3& s = solid.size;
    switch (solid.shape) {
        case Shape::Plane: require(positive(s.x()) && positive(s.y()), "plane extents must be positive"); break;
        case Shape::Disc: require(positive_finite(s.x()), "disc radius must be positive and finite"); break;
        case Shape::Box:
            require(positive_finite(s.x()) && positive_finite(s.y()) && positive_finite(s.z()),
                    "box extents must be positive and finite");
            break;
        case Shape::Cylinder:
            require(positive_finite(s.x()) && positive_finite(s.z()), "cylinder radius and height must be positive and finite");
            break;
        case Shape::Sphere: require(positive_finite(s.x()), "sphere radius must be positive and finite"); break;
    }
    require(!solid.texture || solid.planar(), "only planar solids carry a texture");
    Placed placed;
    placed.local_from_world = rotation.transpose();
    placed.origin = solid.world_from_local.translation();
    placed.bound_centre = placed.origin;
    placed.bound_radius = bound_radius(solid);
    solids_.push_back(std::move(solid));
    placed_.push_back(placed);
    return solids_.size() - 1;
}

bool Scene::meets(std::size_t i, const Ray& ray, double t_min, double t_max, Meeting& meeting) const {
    const Placed& p = placed_[i];
    if (std::isfinite(p.bound_radius)) {
        // Cheap rejection by the bounding sphere before the exact test.
        Vec3 oc = p.bound_centre - ray.origin;
        double tc = oc.dot(ray.direction);
        if (oc.squaredNorm() - tc * tc > p.bound_radius * p.bound_radius) return false;
        if (tc + p.bound_radius <= t_min || tc - p.bound_radius >= t_max) return false;
    }
    return meets_local(i, p.local_from_world * (ray.origin - p.origin), p.local_from_world * ray.direction, t_min,
                       t_max, meeting);
}

bool Scene::meets_local(std::size_t i, const Vec3& o, const Vec3& d, double t_min, double t_max,
                        Meeting& meeting) const {
    std::optional<LocalHit> local = hit_local(solids_[i], o, d, t_min, t_max);
    if (!local) return false;
    meeting = {local->t, local->normal, o + local->t * d};
    return true;
}

Hit Scene::make_hit(std::size_t i, const Vec3& point, const Meeting& meeting) const {
    Hit hit;
    hit.point = point;
    hit.normal = solids_[i].world_from_local.linear() * meeting.normal;
    hit.plane_xy = Vec2(meeting.local.x(), meeting.local.y());
    hit.solid = i;
    return hit;
}

namespace {

// The segment from a surface point (stepped off along its normal) to a target.
struct Segment {
    Ray ray;
    double length = 0.0;
};

std::optional<Segment> segment(const Vec3& from, const Vec3& normal, const Vec3& to) {
    Vec3 origin = from + kSurfaceOffset * normal;
    Vec3 delta = to - origin;
    double distance = delta.norm();
    if (!(distance > 2.0 * kSurfaceOffset)) return std::nullopt;
    return Segment{{origin, delta / distance}, distance - kSurfaceOffset};
}

}  // namespace

std::optional<Hit> Scene::intersect(const Ray& ray, double t_min, double t_max) const {
    std::size_t best = solids_.size();
    Meeting best_meeting{}, meeting{};
    double key = t_max;  // the best distance so far, patches counted a tie nearer
    for (std::size_t i = 0; i < solids_.size(); ++i) {
        const double tie = solids_[i].texture ? kPatchTie : 0.0;
        if (meets(i, ray, t_min, std::min(t_max, key + tie), meeting) && meeting.t - tie < key) {
            key = meeting.t - tie;
            best = i;
            best_meeting = meeting;
        }
    }
    if (best == solids_.size()) return std::nullopt;
    Hit hit = make_hit(best, ray.origin + best_meeting.t * ray.direction, best_meeting);
    hit.t = best_meeting.t;
    return hit;
}

bool Scene::occluded(const Vec3& from, const Vec3& from_normal, const Vec3& to) const {
    std::optional<Segment> s = segment(from, from_normal, to);
    if (!s) return false;
    Meeting meeting;
    for (std::size_t i = 0; i < solids_.size(); ++i)
        if (meets(i, s->ray, kSurfaceOffset * 0.1, s->length, meeting)) return true;
    return false;
}

std::optional<Vec2> Scene::plane_xy(std::size_t index, const Ray& ray) const {
    const Placed& p = placed_[index];
    Vec3 o = p.local_from_world * (ray.origin - p.origin);
    Vec3 d = p.local_from_world * ray.direction;
    if (d.z() == 0.0) return std::nullopt;
    double t = -o.z() / d.z();
    if (!(t > 0.0)) return std::nullopt;
    return Vec2(o.x() + t * d.x(), o.y() + t * d.y());
}

Rgb Scene::albedo(std::size_t index, const Vec2& plane_xy) const {
    const Solid& solid = solids_[index];
    if (!solid.texture) return solid.albedo;
    // Textures are user code: keep whatever they return a reflectance.
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    Rgb c = solid.texture->albedo(plane_xy.x(), plane_xy.y());
    return {unit(c.r), unit(c.g), unit(c.b)};
}

Viewpoint::Viewpoint(const Scene& scene, const Pose& world_from_frame)
    : scene_(scene), world_from_frame_(world_from_frame), frame_from_world_(world_from_frame.inverse()) {
    const Vec3 centre = world_from_frame.translation();
    for (const Scene::Placed& p : scene.placed_) {
        View v{true, 0.0, 0.0, 0.0, 0.0, -kInfinity, p.local_from_world * (centre - p.origin),
               p.local_from_world * world_from_frame.linear()};
        if (std::isfinite(p.bound_radius)) {
            // The cube around the bounding sphere projects onto a region containing the
            // sphere's, as long as all of it lies in front of the viewpoint.
            Vec3 c = frame_from_world_ * p.bound_centre;
            double radius = p.bound_radius;
            v.nearest = c.z() - radius;
            if (v.nearest > 0.0) {
                v.everywhere = false;
                v.x0 = v.y0 = kInfinity;
                v.x1 = v.y1 = -kInfinity;
                for (int corner = 0; corner < 8; ++corner) {
                    Vec3 q = c + radius * Vec3(corner & 1 ? 1 : -1, corner & 2 ? 1 : -1, corner & 4 ? 1 : -1);
                    double x = q.x() / q.z(), y = q.y() / q.z();
                    v.x0 = std::min(v.x0, x), v.x1 = std::max(v.x1, x);
                    v.y0 = std::min(v.y0, y), v.y1 = std::max(v.y1, y);
                }
            }
        }
        views_.push_back(v);
    }
}

std::optional<Hit> Viewpoint::intersect(const Vec3& direction) const {
    const bool ahead = direction.z() > 0.0;
    const double inverse_z = 1.0 / direction.z();
    const double x = direction.x() * inverse_z, y = direction.y() * inverse_z;
    // Distances here are in units of the direction's length; the tie margin need not be exact.
    std::size_t best = views_.size();
    Scene::Meeting best_meeting{}, meeting{};
    double key = kInfinity;
    for (std::size_t i = 0; i < views_.size(); ++i) {
        const View& v = views_[i];
        if (ahead && !may_meet(v, x, y)) continue;
        const double tie = scene_.solids_[i].texture ? kPatchTie : 0.0;
        if (scene_.meets_local(i, v.origin, v.local_from_frame * direction, 1e-9, key + tie, meeting) &&
            meeting.t - tie < key) {
            key = meeting.t - tie;
            best = i;
            best_meeting = meeting;
        }
    }
    if (best == views_.size()) return std::nullopt;
    const Vec3 along = world_from_frame_.linear() * direction;
    Hit hit = scene_.make_hit(best, centre() + best_meeting.t * along, best_meeting);
    hit.t = best_meeting.t * along.norm();
    return hit;
}

bool Viewpoint::blocked(const Vec3& in_frame) const {
    const bool ahead = in_frame.z() > 0.0;
    // Short of the point by at least the surface offset (its depth is at most its distance).
    const double scale = ahead ? in_frame.z() : in_frame.norm();
    if (!(scale > 2.0 * kSurfaceOffset)) return false;
    const double inverse_scale = 1.0 / scale;
    const double t_max = 1.0 - kSurfaceOffset * inverse_scale;
    const double x = in_frame.x() * inverse_scale, y = in_frame.y() * inverse_scale;
    Scene::Meeting meeting;
    for (std::size_t i = 0; i < views_.size(); ++i) {
        const View& v = views_[i];
        // Anything in the way lies on the line to the centre, so inside the point's region,
        // and nearer to the centre than the point.
        if (ahead && (!may_meet(v, x, y) || v.nearest > in_frame.z())) continue;
        if (scene_.meets_local(i, v.origin, v.local_from_frame * in_frame, 1e-9, t_max, meeting)) return true;
    }
    return false;
}

}  // namespace zoxsim::scene
