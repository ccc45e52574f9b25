// zoxsim's control of the virtual scenes: scenes of objects built from NumPy arrays, handed to
// devices, and their ground truth.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/control.hpp"
#include "native.hpp"
#include "scene/control.hpp"
#include "values.hpp"

namespace zoxsim_native {
namespace {

using zoxsim::Value;
using Vertices = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Triangles = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

using BuiltScene = std::shared_ptr<const zoxsim::scene::Scene>;
// A built scene travels through Python as an opaque capsule handed back to set_devices().
constexpr const char* kSceneCapsule = "zoxsim scene";

// N is deduced from the destination array, so the spec's own field sizes set how many numbers each
// key needs. With N = 3, a two-number "size" raises "size: expected 3 numbers, got 2". A missing
// key raises KeyError.
template <std::size_t N>
void copy_numbers(const py::dict& object, const char* key, double (&to)[N]) {
    const auto values = object[key].cast<std::vector<double>>();
    // The copy below has no bound of its own: a longer list would run past the array.
    if (values.size() != N)
        throw py::value_error(std::string(key) + ": expected " + std::to_string(N) + " numbers, got " +
                              std::to_string(values.size()));
    std::copy(values.begin(), values.end(), to);
}

zoxsim::control::ObjectSpec object_spec(const py::dict& object) {
    zoxsim::control::ObjectSpec spec;
    spec.name = object["name"].cast<std::string>();
    spec.shape = object["shape"].cast<std::string>();
    copy_numbers(object, "world_from_object", spec.world_from_object);
    copy_numbers(object, "size", spec.size);
    copy_numbers(object, "albedo", spec.albedo);
    copy_numbers(object, "material", spec.material);
    spec.scale = object["scale"].cast<double>();
    spec.mesh = object["mesh"].cast<std::int64_t>();
    return spec;
}

// Each mesh entry holds pointers into the NumPy arrays, which meshes keeps alive until this
// function returns. The lengths count single numbers, not rows: a 4 x 3 vertex array gives 12.
py::capsule make_scene(const std::vector<std::pair<Vertices, Triangles>>& meshes, const py::list& objects) {
    std::vector<zoxsim::control::MeshArrays> arrays;
    for (const auto& [vertices, triangles] : meshes)
        arrays.push_back({{vertices.data(), static_cast<std::size_t>(vertices.size())},
                          {triangles.data(), static_cast<std::size_t>(triangles.size())}});
    std::vector<zoxsim::control::ObjectSpec> specs;
    // The dicts are read here because Python objects may not be touched once the GIL is released
    // below.
    for (const py::handle& object : objects) specs.push_back(object_spec(object.cast<py::dict>()));
    BuiltScene scene;
    {
        py::gil_scoped_release unlocked;  // building a large mesh's hierarchy takes a while
        scene = zoxsim::control::make_scene(arrays, specs);
    }
    // The capsule owns a heap-allocated shared_ptr, and its destructor drops only that reference,
    // so a scene still held elsewhere survives the capsule.
    return py::capsule(new BuiltScene(std::move(scene)), kSceneCapsule,
                       [](PyObject* capsule) { delete static_cast<BuiltScene*>(PyCapsule_GetPointer(capsule, kSceneCapsule)); });
}

// None becomes a null pointer. Otherwise the capsule's name is checked first, since the cast from
// its untyped pointer relies on it. Returning a copy of the shared_ptr adds an owner.
BuiltScene built_scene(const py::handle& object) {
    if (object.is_none()) return nullptr;
    if (!PyCapsule_CheckExact(object.ptr()) || !PyCapsule_IsValid(object.ptr(), kSceneCapsule))
        throw py::value_error("a scene must come from make_scene()");
    return *static_cast<BuiltScene*>(PyCapsule_GetPointer(object.ptr(), kSceneCapsule));
}

// Everything is converted before the SDK is called, so a bad device or scene raises with the call
// not yet made. A None keeps its place: [None, s] becomes {null, s}.
void set_devices(const py::list& devices, const py::list& scenes) {
    zoxsim::List list;
    for (std::size_t k = 0; k < devices.size(); ++k)
        list.push_back(from_python(devices[k], "device " + std::to_string(k) + ": "));
    std::vector<std::shared_ptr<const zoxsim::scene::Scene>> built;
    for (const py::handle& scene : scenes) built.push_back(built_scene(scene));
    zoxsim::control::set_devices(list, built);
}

py::object scene_truth(const std::string& serial) {
    Value truth;
    {
        // The block ends before to_python runs, because creating Python objects needs the GIL
        // again.
        py::gil_scoped_release unlocked;  // counts pixels over the whole image for unbounded solids
        truth = zoxsim::control::scene_truth(serial);
    }
    return to_python(truth);
}

// (view, index map of shape (height, width)), or None before any 3-D capture.
py::object object_index(const std::string& serial) {
    // Holding the shared_ptr keeps the map alive while it is copied.
    std::shared_ptr<const zoxsim::control::ObjectIndexMap> map = zoxsim::control::object_index(serial);
    if (!map) return py::none();
    // Height comes first, and the new array is in row order: for width 4 and height 3, entry 6
    // lands at [1, 2]. The copy relies on index holding no more than height x width entries.
    py::array_t<std::int32_t> index({map->height, map->width});
    std::copy(map->index.begin(), map->index.end(), index.mutable_data());
    return py::make_tuple(map->view, index);
}

}  // namespace

void bind_scenes(py::module_& m) {
    m.def("make_scene", &make_scene, py::arg("meshes"), py::arg("objects"));
    // The separate name keeps this from becoming an overload of the set_devices that bind_devices
    // registers on the same module.
    m.def("set_devices_with_scenes", &set_devices, py::arg("devices"), py::arg("scenes"));
    m.def("scene_truth", &scene_truth, py::arg("serial"));
    m.def("object_index", &object_index, py::arg("serial"));
}

}  // namespace zoxsim_native
