#pragma once
// A scene: solids in a world frame, and the ray queries a capture needs (closest hit, and
// whether a segment is blocked). A Scene is built once and then only read, so any number of
// captures may cast rays into the same scene concurrently.

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "scene/flat.hpp"
#include "scene/geometry.hpp"
#include "scene/meshes.hpp"
#include "scene/texture.hpp"

namespace zoxsim::scene {

enum class Shape {
    Plane,     // local z = 0, within |x| <= size.x and |y| <= size.y (either may be infinite)
    Disc,      // local z = 0, within radius size.x of the origin
    Box,       // |x| <= size.x, |y| <= size.y, |z| <= size.z
    Cylinder,  // axis local z: radius size.x, |z| <= size.z
    Sphere,    // radius size.x around the origin
    Mesh,      // a triangle mesh scaled by size.x (see Scene::add_mesh)
};

// How a surface reflects beside its albedo (the diffuse reflectance): a glossy lobe of strength
// `specular` (the lobe's reflectance, 0 for matte) and `roughness` (0.02 mirror-like to 1 broad;
// a normalised Blinn-Phong lobe of exponent 2 / roughness^2 - 2). A metal reflects almost only
// through its lobe, tinted by its albedo; its diffuse part is a tenth of the albedo.
struct Material {
    double specular = 0.0;
    double roughness = 0.3;
    bool metal = false;

    bool matte() const { return specular == 0.0; }
};

// Throws std::invalid_argument unless specular lies in [0, 1] and roughness in [0.02, 1].
void check_material(const Material& material);

// One solid. Planar shapes are two-sided and may carry a texture (a patch); the others are
// closed and uniformly coloured. Make solids with the functions below, which check them.
struct Solid {
    Shape shape = Shape::Plane;
    Pose world_from_local = Pose::Identity();
    Vec3 size = Vec3::Zero();
    Rgb albedo;
    std::shared_ptr<const Texture> texture;  // planar shapes only; replaces albedo where set
    std::string name;  // what ground truth calls it
    std::shared_ptr<const TriangleMesh> mesh;  // Shape::Mesh only
    Material material;

    bool planar() const { return shape == Shape::Plane || shape == Shape::Disc; }
};

Solid plane(const Pose& world_from_local, double half_x, double half_y, Rgb albedo);
Solid disc(const Pose& world_from_local, double radius, Rgb albedo);
Solid box(const Pose& world_from_local, const Vec3& half_extents, Rgb albedo);
Solid cylinder(const Pose& world_from_local, double radius, double half_height, Rgb albedo);
Solid sphere(const Vec3& centre, double radius, Rgb albedo);
// A planar solid whose albedo is a texture over its local x, y (metres).
Solid patch(Solid planar, std::shared_ptr<const Texture> texture);

// Throws std::invalid_argument unless every channel lies in [0, 1].
void check_albedo(const Rgb& albedo);

struct Hit {
    double t = 0.0;          // distance along the ray
    Vec3 point;              // world frame
    Vec3 normal;             // world frame, unit length, facing the ray's origin
    Vec2 plane_xy;           // local x, y of the point (planar solids)
    std::size_t solid = 0;   // index in Scene::solids()
};

class Scene {
public:
    // Adds a solid and returns its index; throws std::invalid_argument for a solid that is not
    // well formed (non-finite or degenerate size or pose, albedo outside [0, 1], a texture on
    // a closed shape).
    std::size_t add(Solid solid);
    std::size_t add(Solid solid, std::string name);

    // Adds a placement of a triangle mesh (mesh coordinates times `scale` give metres in the
    // frame world_from_mesh) and returns its index. The meshes take part in the queries once
    // build() has made their hierarchy; a scene with meshes added since is not to be queried.
    // Throws std::invalid_argument like add().
    std::size_t add_mesh(std::shared_ptr<const TriangleMesh> mesh, const Pose& world_from_mesh, double scale,
                         Rgb albedo, std::string name = {});
    // Builds the hierarchy of the meshes added so far (nothing when there are none new). Copies
    // of a built scene share it.
    void build();
    bool built() const { return !meshes_pending_; }
    const MeshLayer* meshes() const { return meshes_.get(); }

    const std::vector<Solid>& solids() const { return solids_; }
    // Gives solid `index` its material; throws std::invalid_argument like check_material().
    void set_material(std::size_t index, const Material& material);
    const Material& material(std::size_t index) const { return solids_[index].material; }

    // The closest surface the ray meets at a distance in (t_min, t_max). Patches lying on
    // another surface win the tie, so printed patterns show.
    std::optional<Hit> intersect(const Ray& ray, double t_min = 1e-9,
                                 double t_max = std::numeric_limits<double>::infinity()) const;

    // True when some surface lies strictly between the surface point `from` (with its normal,
    // used to step off the surface) and the point `to`.
    bool occluded(const Vec3& from, const Vec3& from_normal, const Vec3& to) const;

    // Where the ray meets the plane of planar solid `index`, in its local x, y (no bounds);
    // empty when the ray runs parallel to the plane.
    std::optional<Vec2> plane_xy(std::size_t index, const Ray& ray) const;

    // Whether the ray meets solid `index` when it stands alone (at a distance in (1e-9, inf)).
    bool meets_alone(std::size_t index, const Ray& ray) const;
    // A sphere holding solid `index`: its world centre and radius (infinite for unbounded planes).
    std::pair<Vec3, double> bound(std::size_t index) const;

    // The albedo of solid `index` at a hit on it (its texture where it has one).
    Rgb albedo(std::size_t index, const Vec2& plane_xy) const;
    bool textured(std::size_t index) const { return static_cast<bool>(solids_[index].texture); }

private:
    friend class Viewpoint;
    // The per-ray tests work on plain coordinates: they run for every pixel and every shadow
    // ray, and unoptimised builds (the sanitizer runs of the tests) pay a hundredfold for
    // vector expressions there.
    struct LocalRay {
        double o[3];  // origin, local frame
        double d[3];  // direction, local frame, any length
    };
    // Where a ray meets a solid: its distance in units of the direction's length, the local
    // normal facing the ray, and the local point.
    struct Meeting {
        double t;
        double normal[3];
        double local[3];
    };
    bool meets(std::size_t index, const Ray& ray, double t_min, double t_max, Meeting& meeting) const;
    bool meets_local(std::size_t index, const LocalRay& ray, double t_min, double t_max, Meeting& meeting) const;
    Hit make_hit(std::size_t index, const Vec3& point, const Meeting& meeting) const;

    struct Placed {
        FlatRotation local_from_world;
        double origin[3];            // local origin in the world, also the bounding sphere's centre
        double bound_radius;         // infinite for unbounded planes
    };
    std::vector<Solid> solids_;
    std::vector<Placed> placed_;
    std::shared_ptr<const MeshLayer> meshes_;
    bool meshes_pending_ = false;
};

// The rays of a camera or projector all start at its centre, so each solid covers a fixed
// region of its view, and its local frame is a fixed transformation away. A viewpoint finds
// both once (the region as a rectangle of x / z, y / z in its frame, with the solid's least
// depth); each ray then tests only the solids whose region it crosses, without transforming
// its origin again. The answers are those of Scene::intersect and Scene::occluded.
class Viewpoint {
public:
    // world_from_frame: the viewpoint's frame, z along its viewing direction.
    Viewpoint(const Scene& scene, const Pose& world_from_frame);

    const Scene& scene() const { return scene_; }
    const Pose& frame_from_world() const { return frame_from_world_; }
    Vec3 centre() const { return world_from_frame_.translation(); }
    // A world point in the viewpoint's frame (frame_from_world() applied, on plain numbers).
    Vec3 to_frame(const Vec3& world) const;

    // The closest surface along the ray from the centre in direction (x, y, 1) of the frame.
    std::optional<Hit> intersect(const Vec3& direction_in_frame) const;
    // Whether a surface lies between the centre and a surface point, given in the frame: the
    // segment ends a micrometre short of the point, so the point's own surface does not count.
    bool blocked(const Vec3& in_frame) const;

    // The answers of intersect() and blocked() for many rays at once (the pixels of a row): the
    // meshes' rays go in packets.
    void intersect_many(std::span<const Vec3> directions_in_frame, std::span<std::optional<Hit>> hits) const;
    void blocked_many(std::span<const Vec3> in_frame, std::span<bool> blocked) const;

private:
    struct View {
        bool everywhere;  // unbounded, or reaching behind the viewpoint
        double x0, x1, y0, y1;
        double nearest;   // least depth of the solid's bounding sphere
        double origin[3];            // the viewpoint's centre in the solid's frame
        FlatRotation local_from_frame;
        bool planar;
        bool mesh;  // the scene's mesh layer answers for it
    };
    static bool may_meet(const View& v, double x, double y) {
        return v.everywhere || (x >= v.x0 && x <= v.x1 && y >= v.y0 && y <= v.y1);
    }
    // The nearest analytic solid along a direction of the frame: its index (views_.size() for
    // none), meeting and distance key; and whether the meshes may lie on the ray at all.
    std::size_t nearest_solid(const double direction[3], Scene::Meeting& meeting, double& key) const;
    bool may_meet_meshes(const double direction[3]) const;
    std::optional<Hit> solid_hit(std::size_t best, const Scene::Meeting& meeting, const double along[3],
                                 double length) const;
    Hit mesh_hit(const MeshMeeting& on_mesh, const double along[3], double length) const;
    // Whether an analytic solid blocks the segment to a point of the frame; -1 when the segment
    // is too short to be blocked at all, 1 when blocked, 0 otherwise.
    int blocked_by_solid(const double point[3]) const;
    bool meshes_may_block(const double point[3]) const;
    struct ManyRays;  // per-thread working memory of the calls for many rays
    static ManyRays& many_rays();

    const Scene& scene_;
    Pose world_from_frame_;
    Pose frame_from_world_;
    FlatRotation world_from_frame_rotation_;
    FlatRotation frame_from_world_rotation_;
    double centre_[3];
    std::vector<View> views_;
    View meshes_view_{};  // the union of the meshes' regions
};

}  // namespace zoxsim::scene
