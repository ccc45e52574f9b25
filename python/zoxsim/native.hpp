#pragma once
// The parts of zoxsim._native, one per area of the virtual SDK it controls.

#include <pybind11/pybind11.h>

namespace zoxsim_native {

namespace py = pybind11;

// _native_devices.cpp: the virtual device set.
void bind_devices(py::module_& m);
// _native_maps.cpp: result maps made from arrays.
void bind_maps(py::module_& m);
// _native_scenes.cpp: scenes of objects and their ground truth.
void bind_scenes(py::module_& m);

}  // namespace zoxsim_native
