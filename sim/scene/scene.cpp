/*
 * Stores solids and answers what a ray meets first and whether something blocks a segment.
 * Scene::add checks a solid and stores it beside its precomputed placement under the same index,
 * while meshes only become visible to rays once build() has put them into a MeshLayer. Other
 * shapes are intersected analytically in their own frame, and the nearest distance found there
 * limits the mesh query, so a mesh that answers has already won. Viewpoint serves many rays
 * through one centre: it projects each solid's bounds once, skips the solids a ray cannot reach,
 * and hands meshes their rays in batches.
 */
#include "scene/scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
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
// Meshes are cast against in single precision: a point on a mesh at a metre or two is known to
// about a micrometre along a grazing ray, so a segment to it ends this much shorter.
constexpr double kMeshSurfaceOffset = 2e-5;

// Both ends are excluded, and a NaN distance fails, so a degenerate division upstream becomes a
// miss.
bool within(double t, double t_min, double t_max) { return t > t_min && t < t_max; }

// A hit in a solid's frame: distance and the normal facing the ray's origin.
struct LocalHit {
    double t = kInfinity;
    double n[3] = {0.0, 0.0, 0.0};

    // Sets one component only and relies on the other two still being zero, so a LocalHit must be
    // fresh for each test.
    void facing_axis(int axis, const double d[3]) { n[axis] = d[axis] > 0.0 ? -1.0 : 1.0; }
    void facing(double x, double y, double z, const double d[3]) {
        // Flips the normal against the ray; at exactly grazing incidence it is kept as given.
        double sign = x * d[0] + y * d[1] + z * d[2] > 0.0 ? -1.0 : 1.0;
        n[0] = sign * x, n[1] = sign * y, n[2] = sign * z;
    }
};

bool hit_plane(const double o[3], const double d[3], double half_x, double half_y, bool round, double t_min,
               double t_max, LocalHit& hit) {
    // A parallel ray misses, even one that runs inside the plane; this also keeps the division
    // below from having a zero divisor.
    if (d[2] == 0.0) return false;
    double t = -o[2] / d[2];
    if (!within(t, t_min, t_max)) return false;
    double x = o[0] + t * d[0], y = o[1] + t * d[1];
    // A disc passes its radius as half_x. Infinite half extents work as they are, since every
    // finite coordinate lies within them.
    bool inside = round ? x * x + y * y <= half_x * half_x : std::abs(x) <= half_x && std::abs(y) <= half_y;
    if (!inside) return false;
    hit.t = t;
    hit.facing_axis(2, d);
    return true;
}

bool hit_box(const double o[3], const double d[3], const double half[3], double t_min, double t_max,
             LocalHit& hit) {
    // Intersects the ray's intervals between the three pairs of walls and remembers which axis set
    // each end. With half extents of 1, origin (-3, 0, 0) and direction (1, 0, 0), the x walls
    // give 2 and 4 and the other axes are skipped, so the hit is at t = 2 with normal (-1, 0, 0).
    double t_near = -kInfinity, t_far = kInfinity;
    int axis_near = -1, axis_far = -1;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0.0) {
            // A ray parallel to a pair of walls either runs between them for its whole length or
            // never does. Handling it here avoids 0 / 0 for an origin exactly on a wall.
            if (std::abs(o[i]) > half[i]) return false;
            continue;
        }
        double a = (-half[i] - o[i]) / d[i];
        double b = (half[i] - o[i]) / d[i];
        // A negative direction meets the positive wall first.
        if (a > b) std::swap(a, b);
        if (a > t_near) t_near = a, axis_near = i;
        if (b < t_far) t_far = b, axis_far = i;
        if (t_near > t_far) return false;
    }
    // From inside the box the far wall is met.
    int axis = axis_near >= 0 && within(t_near, t_min, t_max) ? axis_near : -1;
    double t = t_near;
    // The far wall also answers when the near one lies at or before t_min, as it does for a ray
    // starting on the box's surface.
    if (axis < 0 && axis_far >= 0 && within(t_far, t_min, t_max)) axis = axis_far, t = t_far;
    if (axis < 0) return false;
    hit.t = t;
    hit.facing_axis(axis, d);
    return true;
}

bool hit_cylinder(const double o[3], const double d[3], double radius, double half_height, double t_min,
                  double t_max, LocalHit& hit) {
    bool found = false;
    auto take = [&](double t, double x, double y, double z) {
        // Keeps the nearest valid candidate, whatever order side and caps are offered in. hit.t is
        // compared only after a first find.
        if (!within(t, t_min, t_max) || (found && t >= hit.t)) return;
        found = true;
        hit.t = t;
        hit.facing(x, y, z, d);
    };
    // Zero when the ray runs along the axis; the side cannot be crossed then and only the caps are
    // tried.
    double a = d[0] * d[0] + d[1] * d[1];
    if (a > 0.0) {
        double b = o[0] * d[0] + o[1] * d[1];
        double c = o[0] * o[0] + o[1] * o[1] - radius * radius;
        // b is half the usual linear coefficient, so the factors 2 and 4 drop out of the quadratic
        // formula.
        double disc = b * b - a * c;
        if (disc >= 0.0) {
            double root = std::sqrt(disc);
            // Roots beyond the half height lie on the endless cylinder, not on this one. Dividing
            // by the radius makes the normal unit length.
            for (double t : {(-b - root) / a, (-b + root) / a})
                if (std::abs(o[2] + t * d[2]) <= half_height)
                    take(t, (o[0] + t * d[0]) / radius, (o[1] + t * d[1]) / radius, 0.0);
        }
    }
    if (d[2] != 0.0) {
        // From (0, 0, 5) straight down onto a half height of 2, the lower cap offers t = 7 and the
        // upper one then replaces it with t = 3.
        for (double cap : {-half_height, half_height}) {
            double t = (cap - o[2]) / d[2];
            double x = o[0] + t * d[0], y = o[1] + t * d[1];
            if (x * x + y * y <= radius * radius) take(t, 0.0, 0.0, cap > 0.0 ? 1.0 : -1.0);
        }
    }
    return found;
}

bool hit_sphere(const double o[3], const double d[3], double radius, double t_min, double t_max, LocalHit& hit) {
    double a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    double b = o[0] * d[0] + o[1] * d[1] + o[2] * d[2];
    double c = o[0] * o[0] + o[1] * o[1] + o[2] * o[2] - radius * radius;
    double disc = b * b - a * c;
    // The negated tests also turn away NaN and a direction of length zero.
    if (!(disc >= 0.0) || !(a > 0.0)) return false;
    double root = std::sqrt(disc);
    // With a positive the roots come in ascending order, so the first one inside the interval is
    // the nearest. From inside the sphere that is the second root.
    for (double t : {(-b - root) / a, (-b + root) / a}) {
        if (!within(t, t_min, t_max)) continue;
        hit.t = t;
        hit.facing((o[0] + t * d[0]) / radius, (o[1] + t * d[1]) / radius, (o[2] + t * d[2]) / radius, d);
        return true;
    }
    return false;
}

bool hit_local(const Solid& solid, const double o[3], const double d[3], double t_min, double t_max,
               LocalHit& hit) {
    // What size means depends on the shape: half extents for planes and boxes, the radius in x for
    // discs, cylinders and spheres, and the half height in z for cylinders.
    const double s[3] = {solid.size.x(), solid.size.y(), solid.size.z()};
    switch (solid.shape) {
        case Shape::Plane: return hit_plane(o, d, s[0], s[1], false, t_min, t_max, hit);
        case Shape::Disc: return hit_plane(o, d, s[0], s[0], true, t_min, t_max, hit);
        case Shape::Box: return hit_box(o, d, s, t_min, t_max, hit);
        case Shape::Cylinder: return hit_cylinder(o, d, s[0], s[2], t_min, t_max, hit);
        case Shape::Sphere: return hit_sphere(o, d, s[0], t_min, t_max, hit);
        case Shape::Mesh: return false;  // the mesh layer answers for meshes
    }
    return false;
}

// The radius is measured from the solid's own origin, except for a mesh, whose sphere sits around
// the centre that bound() returns. An unbounded plane gives infinity, which callers take as a
// reason to skip bounds tests.
double bound_radius(const Solid& solid) {
    const Vec3& s = solid.size;
    switch (solid.shape) {
        case Shape::Plane: return std::hypot(s.x(), s.y());
        case Shape::Disc: return s.x();
        case Shape::Box: return s.norm();
        case Shape::Cylinder: return std::hypot(s.x(), s.z());
        case Shape::Sphere: return s.x();
        case Shape::Mesh: return s.x() * solid.mesh->bound_radius();
    }
    return kInfinity;
}

void require(bool condition, const char* message) {
    if (!condition) throw std::invalid_argument(message);
}

// Lets infinity through, so a plane may extend without end; the other shapes use positive_finite.
bool positive(double v) { return v > 0.0 && !std::isnan(v); }
bool positive_finite(double v) { return v > 0.0 && std::isfinite(v); }

// Checks nothing. Solids from the helpers below are validated when they are added to a scene.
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
    // NaN fails both comparisons and is refused too.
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
// Accepts any solid; add() is where a texture on a non-planar one is refused.
Solid patch(Solid planar, std::shared_ptr<const Texture> texture) {
    planar.texture = std::move(texture);
    return planar;
}

std::size_t Scene::add(Solid solid, std::string name) {
    solid.name = std::move(name);
    return add(std::move(solid));
}

std::size_t Scene::add_mesh(std::shared_ptr<const TriangleMesh> mesh, const Pose& world_from_mesh, double scale,
                            Rgb albedo, std::string name) {
    require(mesh != nullptr, "a mesh solid needs a mesh");
    require(positive_finite(scale), "mesh scale must be positive and finite");
    // The uniform scale travels in size, and build() reads it back from size.x().
    Solid solid = make(Shape::Mesh, world_from_mesh, Vec3(scale, scale, scale), albedo);
    solid.mesh = std::move(mesh);
    solid.name = std::move(name);
    return add(std::move(solid));
}

// Rebuilds the whole layer from all mesh solids, and does nothing if no mesh was added since the
// last build. If the new layer throws, the old one stays in place and the build stays pending.
void Scene::build() {
    if (!meshes_pending_) return;
    std::vector<MeshPlacement> placements;
    for (std::size_t i = 0; i < solids_.size(); ++i)
        if (solids_[i].shape == Shape::Mesh)
            placements.push_back({solids_[i].mesh, solids_[i].world_from_local, solids_[i].size.x(), i});
    meshes_ = std::make_shared<const MeshLayer>(std::move(placements));
    meshes_pending_ = false;
}

// Every check comes before the first change to the scene, so a refused solid leaves it as it was.
std::size_t Scene::add(Solid solid) {
    const Mat3 rotation = solid.world_from_local.linear();
    require(solid.world_from_local.matrix().allFinite(), "solid pose must be finite");
    // The transpose serves as the inverse from here on, which holds only for orthonormal matrices.
    // The determinant excludes mirrorings, which would pass the first test.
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
        case Shape::Mesh:
            require(solid.mesh && positive_finite(s.x()), "a mesh solid needs a mesh and a positive, finite scale");
            break;
    }
    require(solid.shape != Shape::Mesh || solid.mesh, "a mesh solid needs a mesh");
    require(!solid.texture || solid.planar(), "only planar solids carry a texture");
    Placed placed;
    // Stored without a translation: world points first have origin subtracted and are then
    // rotated.
    placed.local_from_world = FlatRotation::of(rotation.transpose());
    for (int k = 0; k < 3; ++k) placed.origin[k] = solid.world_from_local.translation()[k];
    // Has to come before solid is moved into the list below.
    placed.bound_radius = bound_radius(solid);
    // The new mesh stays unseen by rays until build() runs.
    meshes_pending_ |= solid.shape == Shape::Mesh;
    // The two lists grow together, and one index addresses both.
    solids_.push_back(std::move(solid));
    placed_.push_back(placed);
    return solids_.size() - 1;
}

// Needs a unit direction, because the sphere test treats tc as a distance. It is not meant for
// meshes, whose sphere is not centred on the stored origin.
bool Scene::meets(std::size_t i, const Ray& ray, double t_min, double t_max, Meeting& meeting) const {
    const Placed& p = placed_[i];
    const double offset[3] = {ray.origin.x() - p.origin[0], ray.origin.y() - p.origin[1], ray.origin.z() - p.origin[2]};
    const double direction[3] = {ray.direction.x(), ray.direction.y(), ray.direction.z()};
    if (std::isfinite(p.bound_radius)) {
        // Cheap rejection by the bounding sphere before the exact test.
        double tc = -(offset[0] * direction[0] + offset[1] * direction[1] + offset[2] * direction[2]);
        // Pythagoras gives the squared distance between the sphere's centre and the ray's line. An
        // offset of (-5, 2, 0) along (1, 0, 0) has tc = 5 and 29 - 25 = 4, so a sphere of radius 1
        // is missed.
        double off_axis = offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2] - tc * tc;
        if (off_axis > p.bound_radius * p.bound_radius) return false;
        // The sphere spans tc - r to tc + r along the ray, so a span wholly outside the interval
        // cannot hold a hit.
        if (tc + p.bound_radius <= t_min || tc - p.bound_radius >= t_max) return false;
    }
    LocalRay local;
    p.local_from_world.apply(offset, local.o);
    p.local_from_world.apply(direction, local.d);
    return meets_local(i, local, t_min, t_max, meeting);
}

// Takes a ray already in the solid's frame, of any direction length. The meeting it writes is in
// that frame too, and stays unchanged on a miss.
bool Scene::meets_local(std::size_t i, const LocalRay& ray, double t_min, double t_max, Meeting& meeting) const {
    LocalHit hit;
    if (!hit_local(solids_[i], ray.o, ray.d, t_min, t_max, hit)) return false;
    meeting.t = hit.t;
    for (int k = 0; k < 3; ++k) {
        meeting.normal[k] = hit.n[k];
        meeting.local[k] = ray.o[k] + hit.t * ray.d[k];
    }
    return true;
}

// Converts a meeting into world terms but leaves hit.t to the caller, since Viewpoint measures t
// in other units than Scene::intersect does.
Hit Scene::make_hit(std::size_t i, const Vec3& point, const Meeting& meeting) const {
    Hit hit;
    hit.point = point;
    // The local rotation's transpose takes local directions into the world.
    double normal[3];
    placed_[i].local_from_world.apply_inverse(meeting.normal, normal);
    hit.normal = Vec3(normal[0], normal[1], normal[2]);
    hit.plane_xy = Vec2(meeting.local[0], meeting.local[1]);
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
    // Points closer than two offsets leave no usable segment, and a NaN distance ends here too.
    if (!(distance > 2.0 * kSurfaceOffset)) return std::nullopt;
    // Stopping one offset short keeps the surface that the target lies on from counting as an
    // obstacle.
    return Segment{{origin, delta / distance}, distance - kSurfaceOffset};
}

}  // namespace

// The direction must be of unit length, and solids are tried in index order before the meshes.
std::optional<Hit> Scene::intersect(const Ray& ray, double t_min, double t_max) const {
    std::size_t best = solids_.size();
    Meeting best_meeting{}, meeting{};
    double key = t_max;  // the best distance so far, patches counted a tie nearer
    for (std::size_t i = 0; i < solids_.size(); ++i) {
        if (solids_[i].shape == Shape::Mesh) continue;
        const double tie = solids_[i].texture ? kPatchTie : 0.0;
        // The search reaches tie past the best so far, so a patch slightly behind its carrier can
        // still win. With a table at t = 1, a patch at 1.0000005 lies within the limit of 1.000001
        // and its key of 0.9999995 is lower. Met in the other order, the table at 1 fails against
        // that key, so the order of adding does not matter.
        if (meets(i, ray, t_min, std::min(t_max, key + tie), meeting) && meeting.t - tie < key) {
            key = meeting.t - tie;
            best = i;
            best_meeting = meeting;
        }
    }
    MeshMeeting on_mesh;
    const double origin[3] = {ray.origin.x(), ray.origin.y(), ray.origin.z()};
    const double direction[3] = {ray.direction.x(), ray.direction.y(), ray.direction.z()};
    // Passing key as the far limit means that any mesh reported is nearer than the best analytic
    // solid, so no comparison follows.
    if (meshes_ && meshes_->intersect(origin, direction, t_min, key, on_mesh)) {
        Hit hit;
        hit.t = on_mesh.t;
        hit.point = ray.origin + on_mesh.t * ray.direction;
        hit.normal = on_mesh.normal;
        // Meshes have no plane coordinates to report.
        hit.plane_xy = Vec2::Zero();
        hit.solid = on_mesh.solid;
        return hit;
    }
    if (best == solids_.size()) return std::nullopt;
    Hit hit = make_hit(best, ray.origin + best_meeting.t * ray.direction, best_meeting);
    hit.t = best_meeting.t;
    return hit;
}

// from_normal should be a unit vector on the side the segment leaves from, because the start is
// moved along it.
bool Scene::occluded(const Vec3& from, const Vec3& from_normal, const Vec3& to) const {
    std::optional<Segment> s = segment(from, from_normal, to);
    // Too short a segment counts as unobstructed.
    if (!s) return false;
    Meeting meeting;
    // The origin already stands off the surface, so a much smaller lower limit is enough here.
    for (std::size_t i = 0; i < solids_.size(); ++i)
        if (solids_[i].shape != Shape::Mesh && meets(i, s->ray, kSurfaceOffset * 0.1, s->length, meeting)) return true;
    const double origin[3] = {s->ray.origin.x(), s->ray.origin.y(), s->ray.origin.z()};
    const double direction[3] = {s->ray.direction.x(), s->ray.direction.y(), s->ray.direction.z()};
    // Both ends give way by the larger mesh margin. On a segment shorter than about twice that
    // margin the interval is empty, and MeshLayer::occluded answers false.
    return meshes_ && meshes_->occluded(origin, direction, kMeshSurfaceOffset, s->length - kMeshSurfaceOffset);
}

// Ignores whatever else stands in the way. The index is not checked.
bool Scene::meets_alone(std::size_t index, const Ray& ray) const {
    if (solids_[index].shape != Shape::Mesh) {
        Meeting meeting;
        return meets(index, ray, 1e-9, kInfinity, meeting);
    }
    if (!meshes_) return false;
    const double origin[3] = {ray.origin.x(), ray.origin.y(), ray.origin.z()};
    const double direction[3] = {ray.direction.x(), ray.direction.y(), ray.direction.z()};
    const std::vector<MeshPlacement>& placements = meshes_->placements();
    // Placements are numbered among the meshes only, so the one for this solid has to be searched
    // for. A mesh added since the last build() is not found and counts as missed.
    for (std::size_t k = 0; k < placements.size(); ++k) {
        MeshMeeting meeting;
        if (placements[k].solid == index) return meshes_->intersect_one(k, origin, direction, 1e-9, kInfinity, meeting);
    }
    return false;
}

// Returns a world-space centre and radius; the radius is infinite for an unbounded plane.
std::pair<Vec3, double> Scene::bound(std::size_t index) const {
    const Solid& solid = solids_[index];
    if (solid.shape == Shape::Mesh)
        return {solid.world_from_local * (solid.size.x() * solid.mesh->bound_centre()),
                solid.size.x() * solid.mesh->bound_radius()};
    return {solid.world_from_local.translation(), placed_[index].bound_radius};
}

// Meets the endless z = 0 plane of the solid's frame, regardless of its extents, so the result may
// lie outside the solid. Planes behind the origin or parallel to the ray give nothing.
std::optional<Vec2> Scene::plane_xy(std::size_t index, const Ray& ray) const {
    const Placed& p = placed_[index];
    const double offset[3] = {ray.origin.x() - p.origin[0], ray.origin.y() - p.origin[1], ray.origin.z() - p.origin[2]};
    const double direction[3] = {ray.direction.x(), ray.direction.y(), ray.direction.z()};
    double o[3], d[3];
    p.local_from_world.apply(offset, o);
    p.local_from_world.apply(direction, d);
    if (d[2] == 0.0) return std::nullopt;
    double t = -o[2] / d[2];
    if (!(t > 0.0)) return std::nullopt;
    return Vec2(o[0] + t * d[0], o[1] + t * d[1]);
}

void check_material(const Material& m) {
    // Phrased as negated ranges so that NaN is refused as well.
    if (!(m.specular >= 0.0 && m.specular <= 1.0)) throw std::invalid_argument("material: specular must lie in [0, 1]");
    if (!(m.roughness >= 0.02 && m.roughness <= 1.0))
        throw std::invalid_argument("material: roughness must lie in [0.02, 1]");
}

void Scene::set_material(std::size_t index, const Material& material) {
    // Validated first, so a bad material changes nothing; at() then throws for an index out of
    // range.
    check_material(material);
    solids_.at(index).material = material;
}

Rgb Scene::albedo(std::size_t index, const Vec2& plane_xy) const {
    const Solid& solid = solids_[index];
    if (!solid.texture) return solid.albedo;
    // Textures are user code: keep whatever they return a reflectance.
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    Rgb c = solid.texture->albedo(plane_xy.x(), plane_xy.y());
    return {unit(c.r), unit(c.g), unit(c.b)};
}

// Prepares one View per solid, in the scene's order, so an index into views_ is also an index into
// solids_. Solids added afterwards have no View here and are not met through this viewpoint.
Viewpoint::Viewpoint(const Scene& scene, const Pose& world_from_frame)
    : scene_(scene), world_from_frame_(world_from_frame), frame_from_world_(world_from_frame.inverse()) {
    world_from_frame_rotation_ = FlatRotation::of(world_from_frame.linear());
    frame_from_world_rotation_ = FlatRotation::of(frame_from_world_.linear());
    const Vec3 centre = world_from_frame.translation();
    for (int k = 0; k < 3; ++k) centre_[k] = centre[k];
    for (std::size_t i = 0; i < scene.placed_.size(); ++i) {
        const Scene::Placed& p = scene.placed_[i];
        // Starts as a view that can never be skipped; the bounds below narrow it only where that
        // is possible.
        View v{true, 0.0, 0.0, 0.0, 0.0, -kInfinity, {}, {}, scene.solids_[i].planar(),
               scene.solids_[i].shape == Shape::Mesh};
        const Mat3 local_from_world = p.local_from_world.matrix();
        const Vec3 origin(p.origin[0], p.origin[1], p.origin[2]);
        const Vec3 centre_local = local_from_world * (centre - origin);
        // All rays share this centre, so their origin in each solid's frame is computed once and
        // only directions are rotated per ray.
        for (int k = 0; k < 3; ++k) v.origin[k] = centre_local[k];
        // Joins two rotations into one, taking a direction straight from the viewpoint's frame
        // into the solid's.
        v.local_from_frame = FlatRotation::of(local_from_world * world_from_frame.linear());
        if (std::isfinite(p.bound_radius)) {
            // The cube around the bounding sphere projects onto a region containing the
            // sphere's, as long as all of it lies in front of the viewpoint.
            Vec3 c = frame_from_world_ * origin;
            double radius = p.bound_radius;
            if (v.mesh) {
                // A mesh's sphere lies around its vertices' centre, not its frame's origin; a
                // margin covers the single precision of its placement in the caster.
                const auto [centre, r] = scene.bound(i);
                c = frame_from_world_ * centre;
                radius = r * (1.0 + 1e-5) + 1e-6;
            }
            v.nearest = c.z() - radius;
            // Dividing by depth is only meaningful if the whole cube is in front. Otherwise the
            // view stays everywhere and the solid is tested for each ray.
            if (v.nearest > 0.0) {
                v.everywhere = false;
                v.x0 = v.y0 = kInfinity;
                v.x1 = v.y1 = -kInfinity;
                for (int corner = 0; corner < 8; ++corner) {
                    // For a centre at (0, 0, 2) and radius 0.5, the corners lie at depths 1.5 and
                    // 2.5. The nearer ones set the region to about -0.333 to 0.333 on both axes,
                    // and nearest is 1.5.
                    Vec3 q = c + radius * Vec3(corner & 1 ? 1 : -1, corner & 2 ? 1 : -1, corner & 4 ? 1 : -1);
                    double x = q.x() / q.z(), y = q.y() / q.z();
                    v.x0 = std::min(v.x0, x), v.x1 = std::max(v.x1, x);
                    v.y0 = std::min(v.y0, y), v.y1 = std::max(v.y1, y);
                }
            }
        }
        views_.push_back(v);
    }
    View& u = meshes_view_;
    // Begins as an empty region and grows into the union of all mesh regions, so one test can
    // spare a ray the whole mesh layer.
    u = View{false, kInfinity, -kInfinity, kInfinity, -kInfinity, kInfinity, {}, {}, false, true};
    for (const View& v : views_) {
        if (!v.mesh) continue;
        // A single mesh without a usable region makes the union unusable for skipping as well.
        u.everywhere = u.everywhere || v.everywhere;
        u.x0 = std::min(u.x0, v.x0), u.x1 = std::max(u.x1, v.x1);
        u.y0 = std::min(u.y0, v.y0), u.y1 = std::max(u.y1, v.y1);
        u.nearest = std::min(u.nearest, v.nearest);
    }
}

// Subtracts the centre before rotating, so the plain products replace a full pose transform.
Vec3 Viewpoint::to_frame(const Vec3& world) const {
    const double offset[3] = {world.x() - centre_[0], world.y() - centre_[1], world.z() - centre_[2]};
    double local[3];
    frame_from_world_rotation_.apply(offset, local);
    return {local[0], local[1], local[2]};
}

// Inlined: each pixel's rays run through these.
[[gnu::always_inline]] inline std::size_t Viewpoint::nearest_solid(const double direction[3], Scene::Meeting& best_meeting, double& key) const {
    // The regions describe what lies in front of the centre, so rays going sideways or backwards
    // test every analytic solid. For them x and y may be infinite or NaN and are not used.
    const bool ahead = direction[2] > 0.0;
    const double inverse_z = 1.0 / direction[2];
    const double x = direction[0] * inverse_z, y = direction[1] * inverse_z;
    // Distances here are in units of the direction's length; the tie margin need not be exact.
    std::size_t best = views_.size();
    Scene::Meeting meeting{};
    // Stays infinite if nothing is met, which leaves the mesh query that follows unlimited. The
    // returned index is then views_.size().
    key = kInfinity;
    Scene::LocalRay local;
    for (std::size_t i = 0; i < views_.size(); ++i) {
        const View& v = views_[i];
        if (v.mesh || (ahead && !may_meet(v, x, y))) continue;
        const double tie = scene_.solids_[i].texture ? kPatchTie : 0.0;
        std::copy(v.origin, v.origin + 3, local.o);
        v.local_from_frame.apply(direction, local.d);
        // Applies the same tie rule as Scene::intersect, but goes straight to the local test: the
        // directions are not unit length, and the regions have already done the rejecting.
        if (scene_.meets_local(i, local, 1e-9, key + tie, meeting) && meeting.t - tie < key) {
            key = meeting.t - tie;
            best = i;
            best_meeting = meeting;
        }
    }
    return best;
}

// May answer true needlessly but must not answer false for a ray that meets a mesh. It also guards
// against a null layer, so it has to run before meshes_ is used.
[[gnu::always_inline]] inline bool Viewpoint::may_meet_meshes(const double direction[3]) const {
    if (!scene_.meshes_) return false;
    if (!(direction[2] > 0.0)) return true;
    return may_meet(meshes_view_, direction[0] / direction[2], direction[1] / direction[2]);
}

[[gnu::always_inline]] inline std::optional<Hit> Viewpoint::solid_hit(std::size_t best, const Scene::Meeting& meeting, const double along[3],
                                        double length) const {
    if (best == views_.size()) return std::nullopt;
    const double t = meeting.t;
    Hit hit = scene_.make_hit(
        best, Vec3(centre_[0] + t * along[0], centre_[1] + t * along[1], centre_[2] + t * along[2]), meeting);
    // t counts in lengths of the given direction, and the factor turns it into metres. For
    // direction (0, 0.75, 1) of length 1.25, t = 2 is a point at depth 2 and 2.5 m away.
    hit.t = t * length;
    return hit;
}

[[gnu::always_inline]] inline Hit Viewpoint::mesh_hit(const MeshMeeting& on_mesh, const double along[3], double length) const {
    const double t = on_mesh.t;
    Hit hit;
    hit.point = Vec3(centre_[0] + t * along[0], centre_[1] + t * along[1], centre_[2] + t * along[2]);
    hit.normal = on_mesh.normal;
    hit.plane_xy = Vec2::Zero();
    hit.solid = on_mesh.solid;
    hit.t = t * length;
    return hit;
}

// Accepts a direction of any non-zero length. The analytic solids go first because their key
// bounds the mesh query.
std::optional<Hit> Viewpoint::intersect(const Vec3& direction_in_frame) const {
    const double direction[3] = {direction_in_frame.x(), direction_in_frame.y(), direction_in_frame.z()};
    Scene::Meeting best_meeting{};
    double key;
    const std::size_t best = nearest_solid(direction, best_meeting, key);
    double along[3];
    world_from_frame_rotation_.apply(direction, along);
    // Rotation preserves length, so this is also the length of the direction passed in.
    const double length = std::sqrt(along[0] * along[0] + along[1] * along[1] + along[2] * along[2]);
    scene::MeshMeeting on_mesh;
    if (may_meet_meshes(direction) && scene_.meshes_->intersect(centre_, along, 1e-9, key, on_mesh))
        return mesh_hit(on_mesh, along, length);
    return solid_hit(best, best_meeting, along, length);
}

// Per-ray working memory of the calls for many rays, kept by each thread between calls.
struct Viewpoint::ManyRays {
    std::vector<double> along;  // 3 per ray, world frame
    std::vector<double> t_max;  // 0 for a ray the meshes need not answer
    std::vector<std::size_t> best;
    std::vector<Scene::Meeting> meetings;
    std::vector<double> lengths;
    std::vector<MeshMeeting> on_mesh;
    // A plain array, because vector<bool> packs its bits and cannot back a span of bool.
    std::unique_ptr<bool[]> met;
    std::size_t met_size = 0;

    void resize(std::size_t n) {
        // The vectors take exactly n entries, not just at least n: the mesh layer reads the number
        // of rays from the size of t_max.
        along.resize(3 * n), t_max.resize(n), best.resize(n), meetings.resize(n), lengths.resize(n), on_mesh.resize(n);
        // Only ever grows; flags() cuts the view down to the rays in use.
        if (met_size < n) met.reset(new bool[n]), met_size = n;
    }
    std::span<bool> flags(std::size_t n) { return {met.get(), n}; }
};

Viewpoint::ManyRays& Viewpoint::many_rays() {
    // Shared by all viewpoints on a thread, so its contents last only until the next call for many
    // rays there. Separate threads never touch each other's copy.
    thread_local ManyRays rays;
    return rays;
}

void Viewpoint::intersect_many(std::span<const Vec3> directions_in_frame, std::span<std::optional<Hit>> hits) const {
    const std::size_t n = directions_in_frame.size();
    // Packets only help with meshes, so without any the rays are answered one by one.
    if (!scene_.meshes_) {
        for (std::size_t i = 0; i < n; ++i) hits[i] = intersect(directions_in_frame[i]);
        return;
    }
    ManyRays& r = many_rays();
    r.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& d = directions_in_frame[i];
        const double direction[3] = {d.x(), d.y(), d.z()};
        double key;
        r.best[i] = nearest_solid(direction, r.meetings[i], key);
        double* along = &r.along[3 * i];
        world_from_frame_rotation_.apply(direction, along);
        r.lengths[i] = std::sqrt(along[0] * along[0] + along[1] * along[1] + along[2] * along[2]);
        // Zero lies below the lower limit of 1e-9, which makes the packet code skip the ray.
        r.t_max[i] = may_meet_meshes(direction) ? key : 0.0;
    }
    std::span<bool> met = r.flags(n);
    scene_.meshes_->intersect_from(centre_, r.along, 1e-9, r.t_max, r.on_mesh, met);
    // A mesh that was met lies nearer than the ray's key and wins outright; otherwise the analytic
    // result stands, which may be none.
    for (std::size_t i = 0; i < n; ++i)
        hits[i] = met[i] ? mesh_hit(r.on_mesh[i], &r.along[3 * i], r.lengths[i])
                         : solid_hit(r.best[i], r.meetings[i], &r.along[3 * i], r.lengths[i]);
}

// Three answers: 1 for blocked, 0 for clear of the analytic solids with the meshes still to ask,
// and -1 for a point so near the centre that it counts as unblocked outright.
[[gnu::always_inline]] inline int Viewpoint::blocked_by_solid(const double point[3]) const {
    const bool ahead = point[2] > 0.0;
    // Short of the point by at least the surface offset (its depth is at most its distance).
    const double scale = ahead ? point[2] : std::sqrt(point[0] * point[0] + point[1] * point[1] + point[2] * point[2]);
    if (!(scale > 2.0 * kSurfaceOffset)) return -1;
    const double inverse_scale = 1.0 / scale;
    // The ray runs from the centre at t = 0 to the point at t = 1, so the offset becomes a
    // fraction. At depth 2 the search ends at 1 - 5e-7, which is 1e-6 m of depth before the point.
    const double t_max = 1.0 - kSurfaceOffset * inverse_scale;
    const double x = point[0] * inverse_scale, y = point[1] * inverse_scale;
    Scene::Meeting meeting;
    Scene::LocalRay local;
    for (std::size_t i = 0; i < views_.size(); ++i) {
        const View& v = views_[i];
        // Anything in the way lies on the line to the centre, so inside the point's region,
        // and nearer to the centre than the point.
        if (v.mesh || (ahead && (!may_meet(v, x, y) || v.nearest > point[2]))) continue;
        // Rotates the vector from centre to point, so v.origin + local.d is the point itself in
        // the solid's frame.
        v.local_from_frame.apply(point, local.d);
        // A planar solid is in the way only when the point lies beyond its plane.
        if (v.planar && (v.origin[2] > 0.0) == (v.origin[2] + local.d[2] > 0.0)) continue;
        std::copy(v.origin, v.origin + 3, local.o);
        // Any obstacle settles the question, so the search ends at the first one.
        if (scene_.meets_local(i, local, 1e-9, t_max, meeting)) return 1;
    }
    return 0;
}

[[gnu::always_inline]] inline bool Viewpoint::meshes_may_block(const double point[3]) const {
    if (!scene_.meshes_) return false;
    if (!(point[2] > 0.0)) return true;
    // Besides missing the union's region, a point is cleared when every mesh starts deeper than
    // the point lies.
    return may_meet(meshes_view_, point[0] / point[2], point[1] / point[2]) && !(meshes_view_.nearest > point[2]);
}

bool Viewpoint::blocked(const Vec3& in_frame) const {
    const double point[3] = {in_frame.x(), in_frame.y(), in_frame.z()};
    const int solid = blocked_by_solid(point);
    // Covers both settled answers: 1 returns true and -1 returns false.
    if (solid != 0) return solid > 0;
    if (!meshes_may_block(point)) return false;
    const double distance = std::sqrt(point[0] * point[0] + point[1] * point[1] + point[2] * point[2]);
    double along[3];
    world_from_frame_rotation_.apply(point, along);
    // The margin is a length, so it is divided by the distance: at 0.5 m the ray ends at 1 - 4e-5.
    // Points nearer than the margin give a negative limit, which occluded() treats as an empty
    // interval.
    return scene_.meshes_->occluded(centre_, along, 1e-9, 1.0 - kMeshSurfaceOffset / distance);
}

void Viewpoint::blocked_many(std::span<const Vec3> in_frame, std::span<bool> blocked) const {
    const std::size_t n = in_frame.size();
    if (!scene_.meshes_) {
        // The output parameter hides the method of the same name, hence this->.
        for (std::size_t i = 0; i < n; ++i) blocked[i] = this->blocked(in_frame[i]);
        return;
    }
    ManyRays& r = many_rays();
    r.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double point[3] = {in_frame[i].x(), in_frame[i].y(), in_frame[i].z()};
        const int solid = blocked_by_solid(point);
        blocked[i] = solid > 0;
        // Set for each point first, so a point already settled is skipped in the packets and its
        // stale entry in along is not used.
        r.t_max[i] = 0.0;
        if (solid != 0 || !meshes_may_block(point)) continue;
        const double distance = std::sqrt(point[0] * point[0] + point[1] * point[1] + point[2] * point[2]);
        world_from_frame_rotation_.apply(point, &r.along[3 * i]);
        r.t_max[i] = 1.0 - kMeshSurfaceOffset / distance;
    }
    std::span<bool> on_mesh = r.flags(n);
    scene_.meshes_->occluded_from(centre_, r.along, 1e-9, r.t_max, on_mesh);
    // Joins the two answers; a point blocked by an analytic solid was never sent to the meshes, so
    // its flag there is false.
    for (std::size_t i = 0; i < n; ++i) blocked[i] = blocked[i] || on_mesh[i];
}

}  // namespace zoxsim::scene
