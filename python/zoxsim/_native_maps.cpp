// Result maps made in the virtual SDK from a script's values. _maps.py checks and converts the
// values; the handles come back as PyZOX's own DepthMap, ConfidenceMap and CorrespondMap,
// found through pybind11's shared type registry.

#include <pybind11/numpy.h>

#include <limits>

#include "maps/control.hpp"
#include "native.hpp"

namespace zoxsim_native {
namespace {

using Values = py::array_t<double, py::array::c_style>;

// The map's size from the values' shape: (height, width), then `channels` unless it is 1.
ZOX::Size size_of(const Values& values, py::ssize_t channels) {
    const py::ssize_t dimensions = channels == 1 ? 2 : 3;
    if (values.ndim() != dimensions || (channels != 1 && values.shape(2) != channels))
        throw py::value_error("the values have the wrong shape");
    for (py::ssize_t axis = 0; axis < 2; ++axis)
        if (values.shape(axis) < 1 || values.shape(axis) > std::numeric_limits<int>::max())
            throw py::value_error("the map's width and height must be from 1 to 2147483647");
    return {static_cast<int>(values.shape(1)), static_cast<int>(values.shape(0))};
}

template <class H>
py::object make(H (*maker)(ZOX::Size, const double*), const Values& values, py::ssize_t channels) {
    return py::cast(maker(size_of(values, channels), values.data()));
}

}  // namespace

void bind_maps(py::module_& m) {
    m.def("make_depth_map", [](const Values& values) { return make(&zoxsim::control::make_depth_map, values, 1); });
    m.def("make_confidence_map",
          [](const Values& values) { return make(&zoxsim::control::make_confidence_map, values, 1); });
    m.def("make_correspond_map",
          [](const Values& values) { return make(&zoxsim::control::make_correspond_map, values, 2); });
}

}  // namespace zoxsim_native
