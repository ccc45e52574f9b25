// Ground truth for zoxsim: where a device's objects stand, and how much of each its latest 3-D
// capture showed.

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "cameras/unit.hpp"
#include "devices/system.hpp"
#include "scene/control.hpp"
#include "scene/scene.hpp"

namespace zoxsim::control {
namespace {

using scene::Pose;
using scene::Vec2;
using scene::Vec3;

// With no default case, compilers can warn when a new shape is not handled. A value outside the
// enumeration gives an empty name.
const char* shape_name(scene::Shape shape) {
    switch (shape) {
        case scene::Shape::Plane: return "plane";
        case scene::Shape::Disc: return "disc";
        case scene::Shape::Box: return "box";
        case scene::Shape::Cylinder: return "cylinder";
        case scene::Shape::Sphere: return "sphere";
        case scene::Shape::Mesh: return "mesh";
    }
    return "";
}

// Flattens row by row, element (r, c) landing at 4r + c, so the translation is found at indexes 3,
// 7 and 11.
Value matrix_value(const Pose& pose) {
    List values;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) values.push_back(Value(pose.matrix()(r, c)));
    return Value{std::move(values)};
}

// Throws std::invalid_argument for an unknown serial number, so callers here can use the result
// without a null check.
std::shared_ptr<cameras::DeviceUnit> unit_with_serial(const std::string& serial) {
    std::shared_ptr<VirtualDevice> device = device_with_serial(serial);
    if (!device) throw std::invalid_argument("no virtual device has the serial number '" + serial + "'");
    return cameras::unit_of(device);
}

// Since x1 and y1 are excluded, equal bounds mean an empty rectangle and the pixel loops over it
// do nothing.
struct PixelRect {
    int x0, y0, x1, y1;  // half open
};

// The pixels of the view camera where solid `index` may show: its bounding sphere's box
// projected, or the whole image when some of it lies behind the camera.
PixelRect pixels_of(const scene::Scene& scene, std::size_t index, const capture::PinholeCamera& camera) {
    const capture::Intrinsics& k = camera.intrinsics;
    PixelRect whole{0, 0, k.width, k.height};
    const auto [centre, radius] = scene.bound(index);
    // A solid without a finite bound has no box to project, so the whole image must be searched.
    if (!std::isfinite(radius)) return whole;
    const Pose camera_from_world = camera.world_from_camera.inverse();
    // The limits start inside out, so the first projected corner replaces them.
    double x0 = k.width, y0 = k.height, x1 = 0.0, y1 = 0.0;
    for (int c = 0; c < 8; ++c) {
        // The three low bits of `c` choose the signs, so the loop visits all eight corners of the
        // cube around the sphere; c = 5 gives (+, -, +).
        const Vec3 corner = camera_from_world * (centre + radius * Vec3(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1));
        // Written as a negated comparison so that a NaN depth also falls back to the whole image.
        if (!(corner.z() > 0.0)) return whole;
        const Vec2 p = k.project(corner);
        if (!p.allFinite()) return whole;
        x0 = std::min(x0, p.x()), y0 = std::min(y0, p.y()), x1 = std::max(x1, p.x()), y1 = std::max(y1, p.y());
    }
    // A margin for the lens distortion bending the box's edges.
    auto clamp = [](double v, int hi) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(hi))); };
    // A box spanning 100 to 300 across and 100 pixels down gets a margin of 0.05 * 200 + 2 = 12,
    // giving columns 88 up to but excluding 313. Clamping happens before the conversion to int,
    // and a box wholly outside the image collapses to an empty rectangle.
    const double margin = 0.05 * std::max(x1 - x0, y1 - y0) + 2.0;
    return {clamp(std::floor(x0 - margin), k.width), clamp(std::floor(y0 - margin), k.height),
            clamp(std::ceil(x1 + margin) + 1, k.width), clamp(std::ceil(y1 + margin) + 1, k.height)};
}

// The view camera's pixels whose ray meets solid `index` when nothing else is there.
std::int64_t unoccluded_pixels(const scene::Scene& scene, std::size_t index, const capture::PinholeCamera& camera) {
    const PixelRect r = pixels_of(scene, index, camera);
    std::int64_t count = 0;
    for (int row = r.y0; row < r.y1; ++row)
        for (int col = r.x0; col < r.x1; ++col) {
            // Whole coordinates are passed as the pixel's position, without a half-pixel shift.
            // Pixels for which the lens model gives no finite ray are left out of the count.
            const Vec3 direction = camera.intrinsics.ray(Vec2(col, row));
            if (!direction.allFinite()) continue;
            // Only the linear part is applied, because a direction must not pick up the camera's
            // translation; that enters through the ray's origin.
            const scene::Ray ray{camera.centre(), (camera.world_from_camera.linear() * direction).normalized()};
            count += scene.meets_alone(index, ray);
        }
    return count;
}

// Gives an empty Value when there is no map. Otherwise visible[i] and unoccluded[i] both belong to
// solid i, so their ratio is the share of the object that the capture showed.
Value last_capture(const cameras::DeviceModel& model, const ObjectIndexMap* map) {
    if (!map) return Value{};
    const scene::Scene& scene = model.scene;
    const std::size_t n = scene.solids().size();
    std::vector<std::int64_t> visible(n, 0);
    // Indexes that are negative or beyond the scene's solids belong to no object here and are not
    // counted.
    for (std::int32_t i : map->index)
        if (i >= 0 && static_cast<std::size_t>(i) < n) ++visible[static_cast<std::size_t>(i)];
    List visible_list, unoccluded_list;
    // The rays must start from the camera the map was taken with, or the two counts would describe
    // different views.
    const capture::PinholeCamera& camera = model.rig.cameras[static_cast<std::size_t>(map->view)];
    for (std::size_t i = 0; i < n; ++i) {
        visible_list.push_back(Value::integer(visible[i]));
        unoccluded_list.push_back(Value::integer(unoccluded_pixels(scene, i, camera)));
    }
    return Value{Fields{{"view", Value::integer(map->view)},
                        {"width", Value::integer(map->width)},
                        {"height", Value::integer(map->height)},
                        {"visible", Value{std::move(visible_list)}},
                        {"unoccluded", Value{std::move(unoccluded_list)}},
                        {"exposure_ms", Value(map->exposure_ms)},
                        {"readout_ms", Value(map->readout_ms)},
                        {"processing_ms", Value(map->processing_ms)}}};
}

}  // namespace

// The objects are listed in the order of the scene's solids, which is also the order of the counts
// in "last_capture". Only meshes report their own scale; other shapes give 1.0.
Value scene_truth(const std::string& serial) {
    std::shared_ptr<cameras::DeviceUnit> unit = unit_with_serial(serial);
    const cameras::DeviceModel& model = unit->model();
    List objects;
    for (const scene::Solid& solid : model.scene.solids())
        objects.push_back(Value{Fields{{"name", Value{Bytes{solid.name}}},
                                       {"shape", Value{Bytes{shape_name(solid.shape)}}},
                                       {"world_from_object", matrix_value(solid.world_from_local)},
                                       {"scale", Value(solid.shape == scene::Shape::Mesh ? solid.size.x() : 1.0)}}});
    List cameras;
    for (const capture::PinholeCamera& camera : model.rig.cameras) cameras.push_back(matrix_value(camera.world_from_camera));
    // Holding the shared pointer keeps this map alive until the counts are done, even if a newer
    // capture replaces it meanwhile.
    std::shared_ptr<const ObjectIndexMap> map = unit->last_objects();
    return Value{Fields{{"objects", Value{std::move(objects)}},
                        {"world_from_camera", Value{std::move(cameras)}},
                        {"last_capture", last_capture(model, map.get())}}};
}

std::shared_ptr<const ObjectIndexMap> object_index(const std::string& serial) {
    return unit_with_serial(serial)->last_objects();
}

}  // namespace zoxsim::control
