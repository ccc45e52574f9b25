// zoxsim's control of the virtual device set: device dicts to and from the SDK's Values.

#include <pybind11/pybind11.h>

#include <string>

#include "devices/control.hpp"
#include "native.hpp"
#include "values.hpp"

namespace zoxsim_native {
namespace {

using zoxsim::Value;

py::list devices() { return to_python(Value{zoxsim::control::devices()}); }

void set_devices(const py::list& devices) {
    zoxsim::List list;
    for (std::size_t k = 0; k < devices.size(); ++k)
        list.push_back(from_python(devices[k], "device " + std::to_string(k) + ": "));
    zoxsim::control::set_devices(list);
}

}  // namespace

void bind_devices(py::module_& m) {
    m.def("devices", &devices);
    m.def("set_devices", &set_devices, py::arg("devices"));
}

}  // namespace zoxsim_native
