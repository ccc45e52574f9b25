#pragma once
// Python objects to and from the virtual SDK's Values, for every part of zoxsim._native.

#include <pybind11/pybind11.h>

#include <string>

#include "core/value.hpp"

namespace zoxsim_native {

namespace py = pybind11;

py::object to_python(const zoxsim::Value& value);

// Raises ValueError for an object no Value can hold; `where` begins every message, naming the
// object's place ("device 0: field 'width': ").
zoxsim::Value from_python(const py::handle& object, const std::string& where = "");

}  // namespace zoxsim_native
