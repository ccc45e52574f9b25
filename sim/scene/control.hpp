#pragma once
// zoxsim's control of the virtual scenes: scenes of objects (primitives and triangle meshes)
// built from plain arrays, and the ground truth of what a device looks at and of its latest
// capture. No Eigen here: zoxsim's native module includes this header alone.

#include <ZOX/Platform.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/value.hpp"

namespace zoxsim::scene {
class Scene;
}

namespace zoxsim::control {

// One mesh's arrays: x, y, z of each vertex after one another (metres once scaled), and three
// vertex indices per triangle. Read during make_scene() only.
struct MeshArrays {
    std::span<const double> vertices;
    std::span<const std::int64_t> triangles;
};

// One object of a scene. Lengths in metres; shapes and their sizes: "plane" (size x, y: full
// width and depth, infinite allowed), "disc" (size x: radius), "box" (size x, y, z: full
// extents), "cylinder" (size x: radius, z: height, along local z), "sphere" (size x: radius),
// "mesh" (mesh: index into the meshes, scaled by `scale`).
struct ObjectSpec {
    std::string name;
    std::string shape;
    double world_from_object[16] = {};  // row after row, a rotation and a translation
    double size[3] = {};
    double scale = 1.0;
    double albedo[3] = {0.6, 0.6, 0.6};
    double material[3] = {0.0, 0.3, 0.0};  // specular, roughness, metal (0 or 1); see scene::Material
    std::int64_t mesh = -1;
};

// Builds a scene with its meshes' hierarchy once. Throws std::invalid_argument naming the object
// and its problem (an unknown shape, a pose that is not finite or not rigid, a bad size, an
// albedo outside [0, 1], a mesh that is empty or not manifold); object names must be unique.
ZOX_API std::shared_ptr<const scene::Scene> make_scene(const std::vector<MeshArrays>& meshes,
                                                       const std::vector<ObjectSpec>& objects);

// What device `serial` looks at: {"objects": [{"name", "shape", "world_from_object" (16, row
// after row), "scale"}, ...], "world_from_camera": [left 16, right 16], "last_capture": None or
// {"view" (0 left, 1 right), "width", "height", "visible": [pixels per object],
// "unoccluded": [pixels per object], "exposure_ms", "readout_ms", "processing_ms"}}. The objects include the printed targets. Throws
// std::invalid_argument for an unknown serial or a device whose calibration gives no rig.
ZOX_API Value scene_truth(const std::string& serial);

// The latest 3-D capture's object index map of device `serial`: per pixel of the view camera
// (row after row), the index of the object its ray meets first, -1 for none; empty before any
// capture.
struct ObjectIndexMap {
    int view = 0;
    int width = 0;
    int height = 0;
    std::vector<std::int32_t> index;
    // How long the capture took on the device (emulated or not): exposing, reading out, processing.
    double exposure_ms = 0.0;
    double readout_ms = 0.0;
    double processing_ms = 0.0;
};
ZOX_API std::shared_ptr<const ObjectIndexMap> object_index(const std::string& serial);

}  // namespace zoxsim::control
