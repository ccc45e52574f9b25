// Python side of the virtual SDK's control interface: converts between Python objects and the
// SDK's Values. zoxsim/__init__.py makes sure the loaded libZOX.so.1 is the virtual SDK before
// this module is imported, so the control symbols below always resolve.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <limits>
#include <optional>
#include <string>

#include "core/control.hpp"
#include "native.hpp"
#include "values.hpp"

namespace py = pybind11;
using zoxsim::Value;
using zoxsim_native::from_python;
using zoxsim_native::to_python;

namespace {

// Each journal entry becomes a pair such as ("f", (1, 2)): the arguments are wrapped as one list
// Value, converted, then frozen into a tuple. A name of None arrives as an empty optional.
py::list calls(const std::optional<std::string>& name) {
    py::list result;
    for (const auto& call : zoxsim::control::calls(name))
        result.append(py::make_tuple(call.name, py::tuple(to_python(Value{call.args}))));
    return result;
}

// has_returns is what separates "no scripted return" from a scripted None, since returns alone
// cannot tell them apart. For out, None means nothing scripted, while an empty list is passed on
// as an engaged, empty list.
void script(const std::string& name, const py::object& returns, bool has_returns,
            const py::object& out, std::int64_t times) {
    std::optional<Value> scripted_returns;
    if (has_returns) scripted_returns = from_python(returns);
    std::optional<zoxsim::List> scripted_out;
    if (!out.is_none()) {
        // This test must come before the conversion, because the result of get below is
        // dereferenced without a check.
        if (!py::isinstance<py::list>(out) && !py::isinstance<py::tuple>(out))
            throw py::value_error("out= must be a list with one value per out-parameter, or None");
        // The temporary Value lives until the end of this statement, so the list is copied out
        // before its storage goes.
        scripted_out = *from_python(out).get<zoxsim::List>();
    }
    zoxsim::control::script(name, scripted_returns, scripted_out, times);
}

}  // namespace

PYBIND11_MODULE(_native, m) {
    m.def("enable_journal", &zoxsim::control::enable_journal);
    m.def("reset", &zoxsim::control::reset);
    // The argument has no default, so Python must pass None explicitly.
    m.def("calls", &calls, py::arg("name"));
    m.def("clear_calls", &zoxsim::control::clear_calls);
    m.def("script", &script, py::arg("name"), py::arg("returns"), py::arg("has_returns"),
          py::arg("out"), py::arg("times"));
    m.def("hold", &zoxsim::control::hold, py::arg("name"), py::arg("timeout"));
    m.def("release", &zoxsim::control::release, py::arg("name"));
    m.def("held", &zoxsim::control::held, py::arg("name"));
    m.def("functions", &zoxsim::control::functions);
    m.def("live_objects", &zoxsim::control::live_objects);
    m.def("set_capture_threads", &zoxsim::control::set_capture_threads, py::arg("threads"));
    m.def("capture_threads", &zoxsim::control::capture_threads);
    zoxsim_native::bind_devices(m);
    zoxsim_native::bind_maps(m);
    zoxsim_native::bind_scenes(m);
}
