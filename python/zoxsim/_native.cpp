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

namespace py = pybind11;
using zoxsim::Value;

namespace {

py::object to_python(const Value& value);

py::object list_to_python(const zoxsim::List& list) {
    py::list result;
    for (const Value& item : list) result.append(to_python(item));
    return std::move(result);
}

py::object to_python(const Value& value) {
    if (value.is_none()) return py::none();
    if (auto b = value.get<bool>()) return py::bool_(*b);
    if (auto i = value.get<std::int64_t>()) return py::int_(*i);
    if (auto u = value.get<std::uint64_t>()) return py::int_(*u);
    if (auto d = value.get<double>()) return py::float_(*d);
    if (auto bytes = value.get<zoxsim::Bytes>()) return py::bytes(bytes->data);
    if (auto words = value.get<zoxsim::Words>()) return py::make_tuple(words->first, words->second);
    if (auto list = value.get<zoxsim::List>()) return list_to_python(*list);
    py::dict result;
    for (const auto& [name, field] : *value.get<zoxsim::Fields>()) result[py::str(name)] = to_python(field);
    return std::move(result);
}

Value integer_from_python(const py::handle& object) {
    int overflow = 0;
    long long signed_value = PyLong_AsLongLongAndOverflow(object.ptr(), &overflow);
    if (overflow == 0 && !PyErr_Occurred()) return Value::integer(signed_value);
    PyErr_Clear();
    if (overflow > 0) {
        unsigned long long unsigned_value = PyLong_AsUnsignedLongLong(object.ptr());
        if (!PyErr_Occurred()) return Value::integer(unsigned_value);
        PyErr_Clear();
    }
    throw py::value_error("integer " + py::repr(object).cast<std::string>() +
                          " does not fit 64 bits");
}

Value from_python(const py::handle& object) {
    if (object.is_none()) return Value{};
    if (py::isinstance<py::bool_>(object)) return Value{object.cast<bool>()};
    if (py::isinstance<py::int_>(object)) return integer_from_python(object);
    if (py::isinstance<py::float_>(object)) return Value{object.cast<double>()};
    if (PyIndex_Check(object.ptr()))  // integers of other types, NumPy's among them
        return integer_from_python(py::reinterpret_steal<py::object>(PyNumber_Index(object.ptr())));
    if (py::isinstance<py::bytes>(object)) return Value{zoxsim::Bytes{object.cast<std::string>()}};
    if (py::isinstance<py::bytearray>(object))
        return Value{zoxsim::Bytes{py::reinterpret_borrow<py::bytearray>(object).operator std::string()}};
    if (py::isinstance<py::str>(object)) return Value{zoxsim::Bytes{object.cast<std::string>()}};
    if (py::isinstance<py::list>(object) || py::isinstance<py::tuple>(object)) {
        zoxsim::List list;
        for (const py::handle& item : object) list.push_back(from_python(item));
        return Value{std::move(list)};
    }
    if (py::isinstance<py::dict>(object)) {
        zoxsim::Fields fields;
        for (const auto& [key, item] : object.cast<py::dict>()) {
            if (!py::isinstance<py::str>(key))
                throw py::value_error("record field names must be str, not " +
                                      py::repr(key).cast<std::string>());
            fields.emplace_back(key.cast<std::string>(), from_python(item));
        }
        return Value{std::move(fields)};
    }
    throw py::value_error("cannot script a value of type " +
                          py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>());
}

py::list calls(const std::optional<std::string>& name) {
    py::list result;
    for (const auto& call : zoxsim::control::calls(name))
        result.append(py::make_tuple(call.name, py::tuple(list_to_python(call.args))));
    return result;
}

void script(const std::string& name, const py::object& returns, bool has_returns,
            const py::object& out, std::int64_t times) {
    std::optional<Value> scripted_returns;
    if (has_returns) scripted_returns = from_python(returns);
    std::optional<zoxsim::List> scripted_out;
    if (!out.is_none()) {
        if (!py::isinstance<py::list>(out) && !py::isinstance<py::tuple>(out))
            throw py::value_error("out= must be a list with one value per out-parameter, or None");
        scripted_out = *from_python(out).get<zoxsim::List>();
    }
    zoxsim::control::script(name, scripted_returns, scripted_out, times);
}

}  // namespace

PYBIND11_MODULE(_native, m) {
    m.def("enable_journal", &zoxsim::control::enable_journal);
    m.def("reset", &zoxsim::control::reset);
    m.def("calls", &calls, py::arg("name"));
    m.def("clear_calls", &zoxsim::control::clear_calls);
    m.def("script", &script, py::arg("name"), py::arg("returns"), py::arg("has_returns"),
          py::arg("out"), py::arg("times"));
    m.def("functions", &zoxsim::control::functions);
    zoxsim_native::bind_devices(m);
    zoxsim_native::bind_maps(m);
}
