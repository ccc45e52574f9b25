#pragma once
// Triangle meshes in a scene, cast against with Embree.
//
// A TriangleMesh is one shape (vertices and triangles in its own frame), checked and turned into
// its own bounding volume hierarchy once; any number of placements may share it, as the copies of
// one part in a bin do. A MeshLayer places meshes in the world (each a rigid pose times a uniform
// scale) under one top-level hierarchy, built once and then only read: Embree's queries on a
// committed scene are safe from any number of threads.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "scene/geometry.hpp"

namespace zoxsim::scene {

class TriangleMesh {
public:
    // vertices: x, y, z after one another; triangles: three vertex indices each. Throws
    // std::invalid_argument for an empty mesh, a non-finite vertex, an index past the vertices
    // or a non-manifold mesh (an edge shared by more than two triangles).
    TriangleMesh(std::span<const double> vertices, std::span<const std::int64_t> triangles);
    ~TriangleMesh();
    TriangleMesh(const TriangleMesh&) = delete;
    TriangleMesh& operator=(const TriangleMesh&) = delete;

    std::size_t vertex_count() const { return vertices_.size() / 3; }
    std::size_t triangle_count() const { return triangles_.size() / 3; }
    const std::vector<float>& vertices() const { return vertices_; }
    // The centre and radius of a sphere holding every vertex, in the mesh's frame.
    const Vec3& bound_centre() const { return bound_centre_; }
    double bound_radius() const { return bound_radius_; }

private:
    friend class MeshLayer;
    std::vector<float> vertices_;
    std::vector<std::uint32_t> triangles_;
    Vec3 bound_centre_ = Vec3::Zero();
    double bound_radius_ = 0.0;
    void* bvh_ = nullptr;  // the mesh's own Embree scene
};

struct MeshPlacement {
    std::shared_ptr<const TriangleMesh> mesh;
    Pose world_from_mesh = Pose::Identity();
    double scale = 1.0;  // mesh units to metres, times any scale of the object
    std::size_t solid = 0;  // the scene's index of the solid standing for this placement
};

// What a ray meets on a mesh: its distance in units of the ray direction's length, the world
// normal (unit length, facing the ray's origin) and the solid.
struct MeshMeeting {
    double t = 0.0;
    Vec3 normal = Vec3::Zero();
    std::size_t solid = 0;
};

class MeshLayer {
public:
    // Throws std::invalid_argument for a scale that is not positive and finite.
    explicit MeshLayer(std::vector<MeshPlacement> placements);
    ~MeshLayer();
    MeshLayer(const MeshLayer&) = delete;
    MeshLayer& operator=(const MeshLayer&) = delete;

    const std::vector<MeshPlacement>& placements() const { return placements_; }

    // The nearest meeting with t in (t_min, t_max) of the ray origin + t * direction (any length).
    bool intersect(const double origin[3], const double direction[3], double t_min, double t_max,
                   MeshMeeting& meeting) const;
    // Whether some mesh lies on the ray at t in (t_min, t_max).
    bool occluded(const double origin[3], const double direction[3], double t_min, double t_max) const;
    // Many rays from one origin (a camera's or projector's centre, through the pixels of a row)
    // at once, traced in packets: the answers of intersect() and occluded() ray after ray.
    // directions: 3 per ray; a ray whose t_max is not above t_min meets nothing.
    void intersect_from(const double origin[3], std::span<const double> directions, double t_min,
                        std::span<const double> t_max, std::span<MeshMeeting> meetings, std::span<bool> met) const;
    void occluded_from(const double origin[3], std::span<const double> directions, double t_min,
                       std::span<const double> t_max, std::span<bool> blocked) const;
    // The same, against placement `k` alone.
    bool intersect_one(std::size_t k, const double origin[3], const double direction[3], double t_min, double t_max,
                       MeshMeeting& meeting) const;

    // World corners of placement k's box around its bounding sphere.
    std::vector<Vec3> bound_corners(std::size_t k) const;

private:
    std::vector<MeshPlacement> placements_;
    std::vector<Mat3> normal_to_world_;  // per placement: the rotation (normals of a uniform scale)
    void* bvh_ = nullptr;               // the top-level Embree scene of instances
};

}  // namespace zoxsim::scene
