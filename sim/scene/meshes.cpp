/*
 * Checks triangle meshes, builds Embree hierarchies over them and casts rays, in two levels. Each
 * TriangleMesh owns a committed scene over its own float buffers, and a MeshLayer instances those
 * scenes under one top scene, where the instance number equals the placement's index. A query
 * narrows the ray from double to float, traces it alone or in packets of eight, and uses the
 * instance number to find the rotation and the solid of the placement it met. All hierarchies are
 * built on one shared device, whose error state is read after each commit. A mesh has to be fully
 * built before a layer can place it.
 */
#include "scene/meshes.hpp"

#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

#if defined(__SANITIZE_THREAD__)
// TBB, which Embree runs on, is not instrumented: ThreadSanitizer sees the memory its own threads
// touch but not how they synchronise, and reports races inside it that are none.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    // Each line of a suppression list is a kind and a pattern joined by a colon; this one drops
    // races in code called from a library of that file name.
    return "called_from_lib:libtbb.so.12\n";
}
#endif

namespace zoxsim::scene {

namespace {

// One Embree device for the library. Hierarchies are built on the calling thread
// ("threads=1"): a scene is built once when it is set, and the device's worker threads would
// compete with the captures' own threads for the cores and stay alive for good.
class EmbreeDevice {
public:
    // Throwing here leaves the static in embree() uninitialised, so the next call tries again to
    // start the device.
    EmbreeDevice() : device_(rtcNewDevice("threads=1,set_affinity=0")) {
        if (!device_) throw std::runtime_error("the ray caster (Embree) could not start");
    }
    ~EmbreeDevice() { rtcReleaseDevice(device_); }
    RTCDevice get() const { return device_; }

private:
    RTCDevice device_;
};

// Creates the device on first use, so a program that builds no mesh never starts Embree.
RTCDevice embree() {
    static EmbreeDevice device;  // thread-safe initialisation
    return device.get();
}

// The header stores hierarchies as void*, which spares its users the Embree headers; this turns
// them back into handles.
RTCScene as_scene(void* p) { return static_cast<RTCScene>(p); }

// A commit returns nothing, so failure has to be asked of the device. The query also clears the
// stored error, which means that an error left by the buffer or attach calls before the commit
// surfaces here as well.
void commit_or_throw(RTCScene scene) {
    rtcCommitScene(scene);
    const RTCError error = rtcGetDeviceError(embree());
    if (error == RTC_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
    if (error != RTC_ERROR_NONE)
        throw std::runtime_error("the ray caster (Embree) could not build a scene: error " +
                                 std::to_string(static_cast<int>(error)));
}

void require(bool condition, const std::string& message) {
    if (!condition) throw std::invalid_argument(message);
}

// An edge shared by more than two triangles makes the mesh non-manifold: no solid has it.
void require_manifold(const std::vector<std::uint32_t>& triangles) {
    // Finds edges used three times or more by sorting instead of hashing. Triangles (0,1,2),
    // (1,0,3) and (0,1,4) all yield the key of edge 0-1, and after sorting the three equal keys
    // stand side by side. An edge used only once passes, so open meshes are accepted.
    std::vector<std::uint64_t> edges;
    // Three indices make a triangle and a triangle has three edges, so the index count is also the
    // largest edge count.
    edges.reserve(triangles.size());
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const std::uint32_t v[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;  // degenerate: no area, no edges
        for (int k = 0; k < 3; ++k) {
            // Putting the smaller index first gives both directions of an edge the same key.
            const std::uint64_t a = std::min(v[k], v[(k + 1) % 3]), b = std::max(v[k], v[(k + 1) % 3]);
            // The indices were widened to 64 bits above, so the shift loses nothing: the smaller
            // index fills the high half and the larger the low half.
            edges.push_back(a << 32 | b);
        }
    }
    std::sort(edges.begin(), edges.end());
    // In sorted order, equal entries two apart mean three equal entries. Writing the bound as i +
    // 2 < size keeps it from wrapping when there are fewer than two edges.
    for (std::size_t i = 0; i + 2 < edges.size(); ++i)
        if (edges[i] == edges[i + 2])
            throw std::invalid_argument("the mesh is not manifold: the edge between vertices " +
                                        std::to_string(edges[i] >> 32) + " and " +
                                        std::to_string(edges[i] & 0xffffffffu) + " belongs to more than two triangles");
}

// Narrows a ray to Embree's floats. fill_packet does the same lane by lane, so a change to one
// belongs in the other too, or single rays and packets would disagree.
void init_ray(RTCRay& ray, const double origin[3], const double direction[3], double t_min, double t_max) {
    ray.org_x = static_cast<float>(origin[0]);
    ray.org_y = static_cast<float>(origin[1]);
    ray.org_z = static_cast<float>(origin[2]);
    ray.dir_x = static_cast<float>(direction[0]);
    ray.dir_y = static_cast<float>(direction[1]);
    ray.dir_z = static_cast<float>(direction[2]);
    // Embree wants a start distance that is not negative.
    ray.tnear = static_cast<float>(std::max(t_min, 0.0));
    // Converting a double beyond the float range is undefined, so such limits, an infinite one
    // included, become float infinity.
    ray.tfar = t_max >= static_cast<double>(std::numeric_limits<float>::max()) ? std::numeric_limits<float>::infinity()
                                                                                 : static_cast<float>(t_max);
    ray.time = 0.0f;
    // All bits set, so no geometry mask can hide a mesh from the ray.
    ray.mask = 0xffffffffu;
    ray.id = 0;
    ray.flags = 0;
}

// Finds the nearest hit. On success the ray's tfar has been shortened to the hit's distance, which
// is where meeting_from reads it.
bool cast(RTCScene scene, const double origin[3], const double direction[3], double t_min, double t_max,
          RTCRayHit& rayhit) {
    // Written as a negation so that a NaN limit also counts as an empty interval.
    if (!(t_max > t_min)) return false;
    init_ray(rayhit.ray, origin, direction, t_min, t_max);
    // Embree leaves these fields alone on a miss, so they must be invalid beforehand for the test
    // at the end to mean anything.
    rayhit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rayhit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    rtcIntersect1(scene, &context, &rayhit);
    return rayhit.hit.geomID != RTC_INVALID_GEOMETRY_ID;
}

}  // namespace

// Validates everything before any Embree object exists, so these early exceptions have nothing to
// release.
TriangleMesh::TriangleMesh(std::span<const double> vertices, std::span<const std::int64_t> triangles) {
    require(vertices.size() % 3 == 0 && triangles.size() % 3 == 0, "vertices and triangles come in threes");
    require(!triangles.empty() && !vertices.empty(), "the mesh is empty: it has no triangles");
    const std::size_t count = vertices.size() / 3;
    // Indices are stored in 32 bits, and require_manifold packs two of them into one 64-bit key.
    require(count <= 0xffffffffu && triangles.size() / 3 <= 0xffffffffu, "the mesh has too many vertices or triangles");
    vertices_.resize(vertices.size());
    // Starting from an inverted, infinite box lets the first vertex set both ends of each axis.
    Vec3 low = Vec3::Constant(std::numeric_limits<double>::infinity()), high = -low;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        // Magnitudes from 1e30 up are refused along with NaN and infinity, so the narrowing below
        // stays well inside the float range.
        require(std::isfinite(vertices[i]) && std::abs(vertices[i]) < 1e30, "the mesh has a vertex that is not finite");
        vertices_[i] = static_cast<float>(vertices[i]);
        low[i % 3] = std::min(low[i % 3], vertices[i]);
        high[i % 3] = std::max(high[i % 3], vertices[i]);
    }
    triangles_.resize(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        // Checked while the index is still signed: a negative one would turn into a large positive
        // number in the conversion below.
        require(triangles[i] >= 0 && static_cast<std::uint64_t>(triangles[i]) < count,
                "triangle " + std::to_string(i / 3) + " names vertex " + std::to_string(triangles[i]) + " of " +
                    std::to_string(count));
        triangles_[i] = static_cast<std::uint32_t>(triangles[i]);
    }
    require_manifold(triangles_);
    // The sphere is centred on the bounding box and reaches the farthest vertex. It holds every
    // vertex but need not be the smallest such sphere, and vertices that no triangle uses count
    // too.
    bound_centre_ = (low + high) / 2.0;
    for (std::size_t i = 0; i < count; ++i)
        bound_radius_ = std::max(bound_radius_, (Vec3(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]) -
                                                 bound_centre_).norm());

    // The order matters: the buffers are set, the geometry is committed and attached, and only
    // then is the scene committed.
    RTCScene scene = rtcNewScene(embree());
    RTCGeometry geometry = rtcNewGeometry(embree(), RTC_GEOMETRY_TYPE_TRIANGLE);
    // Embree reads the buffers in place; they live as long as the mesh does.
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, vertices_.data(), 0,
                               3 * sizeof(float), count);
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, triangles_.data(), 0,
                               3 * sizeof(std::uint32_t), triangles_.size() / 3);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    // The scene took its own reference when the geometry was attached, so only the local one is
    // dropped.
    rtcReleaseGeometry(geometry);
    bvh_ = scene;
    try {
        commit_or_throw(scene);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the scene has to
        // be released here.
        rtcReleaseScene(scene);
        throw;
    }
}

// Instances hold a reference to this scene but not to the vertex and index vectors it reads. Those
// stay alive through the shared_ptr in each placement.
TriangleMesh::~TriangleMesh() { rtcReleaseScene(as_scene(bvh_)); }

// An empty list is allowed: the top scene is then committed without instances, and the queries
// over the whole layer return early.
MeshLayer::MeshLayer(std::vector<MeshPlacement> placements) : placements_(std::move(placements)) {
    RTCScene top = rtcNewScene(embree());
    bvh_ = top;
    try {
        for (std::size_t k = 0; k < placements_.size(); ++k) {
            const MeshPlacement& p = placements_[k];
            require(p.mesh != nullptr, "a mesh placement needs a mesh");
            require(p.scale > 0.0 && std::isfinite(p.scale), "a mesh's scale must be positive and finite");
            require(p.world_from_mesh.matrix().allFinite(), "a mesh's pose must be finite");
            // Uniform scaling does not turn a normal, so the rotation alone is kept; meeting_from
            // restores the unit length.
            normal_to_world_.push_back(p.world_from_mesh.linear());
            // The scale acts before the pose, as world = R * (s * x) + t, and leaves the
            // translation alone. With a scale of 0.001, a vertex 200 units from the mesh's origin
            // lands 0.2 m from the pose's origin.
            const Eigen::Matrix<float, 3, 4> affine =
                (p.world_from_mesh.matrix().topRows<3>() * Eigen::Vector4d(p.scale, p.scale, p.scale, 1.0).asDiagonal())
                    .cast<float>();
            RTCGeometry instance = rtcNewGeometry(embree(), RTC_GEOMETRY_TYPE_INSTANCE);
            rtcSetGeometryInstancedScene(instance, as_scene(p.mesh->bvh_));
            // Eigen stores column after column: the column-major 3 x 4 form Embree reads.
            rtcSetGeometryTransform(instance, 0, RTC_FORMAT_FLOAT3X4_COLUMN_MAJOR, affine.data());
            rtcCommitGeometry(instance);
            // Fixing the instance number to k is what lets the queries use instID as an index into
            // placements_ and normal_to_world_.
            rtcAttachGeometryByID(top, instance, static_cast<unsigned>(k));
            rtcReleaseGeometry(instance);
        }
        commit_or_throw(top);
    } catch (...) {
        rtcReleaseScene(top);
        bvh_ = nullptr;
        throw;
    }
}

// The top scene goes first, in this body; the placements, and with them the meshes' buffers, are
// destroyed after it.
MeshLayer::~MeshLayer() {
    if (bvh_) rtcReleaseScene(as_scene(bvh_));
}

namespace {

// Embree gives the normal of an instanced triangle in the mesh's frame.
void meeting_from(const RTCRayHit& rayhit, const Mat3& normal_to_world, const double direction[3],
                  std::size_t solid, MeshMeeting& meeting) {
    // Embree's normal is not normalised, so its length depends on the triangle's size.
    Vec3 n = normal_to_world * Vec3(rayhit.hit.Ng_x, rayhit.hit.Ng_y, rayhit.hit.Ng_z);
    const double length = n.norm();
    // A normal of length zero has no direction to offer, so the reversed ray direction stands in
    // and the result is still a unit vector.
    n = length > 0.0 ? Vec3(n / length) : Vec3(-direction[0], -direction[1], -direction[2]).normalized();
    // The sign of Embree's normal follows the triangle's winding; flipping it makes both sides of
    // a surface answer alike.
    if (n.x() * direction[0] + n.y() * direction[1] + n.z() * direction[2] > 0.0) n = -n;
    meeting.t = rayhit.ray.tfar;
    meeting.normal = n;
    meeting.solid = solid;
}

}  // namespace

bool MeshLayer::intersect(const double origin[3], const double direction[3], double t_min, double t_max,
                          MeshMeeting& meeting) const {
    if (placements_.empty()) return false;
    RTCRayHit rayhit;
    if (!cast(as_scene(bvh_), origin, direction, t_min, t_max, rayhit)) return false;
    // The instance number is the placement's index, as attached in the constructor.
    const std::size_t k = rayhit.hit.instID[0];
    meeting_from(rayhit, normal_to_world_[k], direction, placements_[k].solid, meeting);
    return true;
}

// Casts against the mesh's own hierarchy and so bypasses the top one. k must be below
// placements().size(), and the inverse pose is worked out anew on each call.
bool MeshLayer::intersect_one(std::size_t k, const double origin[3], const double direction[3], double t_min,
                              double t_max, MeshMeeting& meeting) const {
    const MeshPlacement& p = placements_[k];
    // Into the mesh's own frame; t keeps its meaning under the affine map.
    const Pose mesh_from_world = p.world_from_mesh.inverse();
    // Undoes the pose and then the scale, for origin and direction alike. With a scale of 0.001, a
    // start 0.5 m away is 500 mesh units away and a unit direction becomes 1000 long, so the hit
    // is still at t = 0.5.
    const Vec3 o = mesh_from_world * Vec3(origin[0], origin[1], origin[2]) / p.scale;
    const Vec3 d = mesh_from_world.linear() * Vec3(direction[0], direction[1], direction[2]) / p.scale;
    const double local_origin[3] = {o.x(), o.y(), o.z()}, local_direction[3] = {d.x(), d.y(), d.z()};
    RTCRayHit rayhit;
    if (!cast(as_scene(p.mesh->bvh_), local_origin, local_direction, t_min, t_max, rayhit)) return false;
    meeting_from(rayhit, normal_to_world_[k], direction, p.solid, meeting);
    return true;
}

// Stops at whatever hit Embree finds first, which need not be the nearest. An interval emptied by
// the caller's margins counts as clear.
bool MeshLayer::occluded(const double origin[3], const double direction[3], double t_min, double t_max) const {
    if (placements_.empty() || !(t_max > t_min)) return false;
    RTCRay ray;
    init_ray(ray, origin, direction, t_min, t_max);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    rtcOccluded1(as_scene(bvh_), &context, &ray);
    // Embree reports an occluded ray by setting tfar to minus infinity.
    return ray.tfar == -std::numeric_limits<float>::infinity();
}

namespace {

// Rays go to Embree in packets of its widest native width on these machines (AVX2).
constexpr std::size_t kPacket = 8;

float float_t_max(double t_max) {
    return t_max >= static_cast<double>(std::numeric_limits<float>::max()) ? std::numeric_limits<float>::infinity()
                                                                            : static_cast<float>(t_max);
}

// Fills lanes [0, n) of a packet from rays first, first + 1, ... (the same conversions as
// init_ray); returns whether any lane is active. Inactive lanes keep valid = 0.
template <class Packet>
bool fill_packet(Packet& ray, int valid[kPacket], const double origin[3], std::span<const double> directions,
                 double t_min, std::span<const double> t_max, std::size_t first, std::size_t n) {
    bool any = false;
    for (std::size_t lane = 0; lane < kPacket; ++lane) {
        const std::size_t i = first + lane;
        // Embree takes -1 for an active lane and 0 for an idle one. With 10 rays the second packet
        // has n = 2, so lanes 2 to 7 are idle; testing lane < n first keeps t_max from being read
        // past its end.
        valid[lane] = lane < n && t_max[i] > t_min ? -1 : 0;
        if (!valid[lane]) continue;
        any = true;
        ray.org_x[lane] = static_cast<float>(origin[0]);
        ray.org_y[lane] = static_cast<float>(origin[1]);
        ray.org_z[lane] = static_cast<float>(origin[2]);
        ray.dir_x[lane] = static_cast<float>(directions[3 * i]);
        ray.dir_y[lane] = static_cast<float>(directions[3 * i + 1]);
        ray.dir_z[lane] = static_cast<float>(directions[3 * i + 2]);
        ray.tnear[lane] = static_cast<float>(std::max(t_min, 0.0));
        ray.tfar[lane] = float_t_max(t_max[i]);
        ray.time[lane] = 0.0f;
        ray.mask[lane] = 0xffffffffu;
        ray.id[lane] = static_cast<unsigned>(lane);
        ray.flags[lane] = 0;
    }
    return any;
}

RTCIntersectContext coherent_context() {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    // Rays that share an origin and point in similar directions traverse faster with this hint; it
    // does not change the hits.
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    return context;
}

}  // namespace

void MeshLayer::intersect_from(const double origin[3], std::span<const double> directions, double t_min,
                               std::span<const double> t_max, std::span<MeshMeeting> meetings,
                               std::span<bool> met) const {
    // The length of t_max decides how many rays are cast, so directions must hold three times as
    // many values and the outputs at least as many entries.
    const std::size_t count = t_max.size();
    // A ray that meets nothing leaves its entry in meetings untouched, so callers must look at met
    // first.
    std::fill(met.begin(), met.begin() + count, false);
    if (placements_.empty()) return;
    RTCIntersectContext context = coherent_context();
    alignas(32) RTCRayHit8 packet{};  // lanes left inactive hold zeros, never garbage
    alignas(32) int valid[kPacket];
    for (std::size_t first = 0; first < count; first += kPacket) {
        const std::size_t n = std::min(kPacket, count - first);
        if (!fill_packet(packet.ray, valid, origin, directions, t_min, t_max, first, n)) continue;
        for (std::size_t lane = 0; lane < kPacket; ++lane) {
            // The packet is reused, so hits from the previous eight rays have to be wiped before
            // each cast.
            packet.hit.geomID[lane] = RTC_INVALID_GEOMETRY_ID;
            packet.hit.instID[0][lane] = RTC_INVALID_GEOMETRY_ID;
        }
        rtcIntersect8(valid, as_scene(bvh_), &context, &packet);
        for (std::size_t lane = 0; lane < n; ++lane) {
            if (!valid[lane] || packet.hit.geomID[lane] == RTC_INVALID_GEOMETRY_ID) continue;
            const std::size_t i = first + lane, k = packet.hit.instID[0][lane];
            // Only the fields that meeting_from reads are filled in. If it ever reads another one,
            // that has to be copied here too.
            RTCRayHit one;
            one.ray.tfar = packet.ray.tfar[lane];
            one.hit.Ng_x = packet.hit.Ng_x[lane];
            one.hit.Ng_y = packet.hit.Ng_y[lane];
            one.hit.Ng_z = packet.hit.Ng_z[lane];
            meeting_from(one, normal_to_world_[k], &directions[3 * i], placements_[k].solid, meetings[i]);
            met[i] = true;
        }
    }
}

void MeshLayer::occluded_from(const double origin[3], std::span<const double> directions, double t_min,
                              std::span<const double> t_max, std::span<bool> blocked) const {
    const std::size_t count = t_max.size();
    std::fill(blocked.begin(), blocked.begin() + count, false);
    if (placements_.empty()) return;
    RTCIntersectContext context = coherent_context();
    alignas(32) RTCRay8 packet{};
    alignas(32) int valid[kPacket];
    for (std::size_t first = 0; first < count; first += kPacket) {
        const std::size_t n = std::min(kPacket, count - first);
        if (!fill_packet(packet, valid, origin, directions, t_min, t_max, first, n)) continue;
        rtcOccluded8(valid, as_scene(bvh_), &context, &packet);
        // valid must be tested as well: an idle lane can still hold the minus infinity of an
        // earlier packet.
        for (std::size_t lane = 0; lane < n; ++lane)
            blocked[first + lane] = valid[lane] && packet.tfar[lane] == -std::numeric_limits<float>::infinity();
    }
}

// Builds an axis-aligned cube of side 2r around the scaled and posed sphere. The bits of c choose
// the signs of x, y and z, so c = 5 gives (+1, -1, +1).
std::vector<Vec3> MeshLayer::bound_corners(std::size_t k) const {
    const MeshPlacement& p = placements_[k];
    const Vec3 centre = p.world_from_mesh * (p.scale * p.mesh->bound_centre());
    const double r = p.scale * p.mesh->bound_radius();
    std::vector<Vec3> corners;
    for (int c = 0; c < 8; ++c) corners.push_back(centre + r * Vec3(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1));
    return corners;
}

}  // namespace zoxsim::scene
