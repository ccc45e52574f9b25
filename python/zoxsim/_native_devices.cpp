// zoxsim's control of the virtual device set: device dicts to and from the SDK's Values.

#include <pybind11/pybind11.h>

#include <string>

#include "devices/control.hpp"
#include "native.hpp"

namespace zoxsim_native {
namespace {

using zoxsim::Value;

py::object to_python(const Value& value) {
    if (value.is_none()) return py::none();
    if (auto b = value.get<bool>()) return py::bool_(*b);
    if (auto i = value.get<std::int64_t>()) return py::int_(*i);
    if (auto u = value.get<std::uint64_t>()) return py::int_(*u);
    if (auto d = value.get<double>()) return py::float_(*d);
    if (auto bytes = value.get<zoxsim::Bytes>()) return py::bytes(bytes->data);
    if (auto words = value.get<zoxsim::Words>()) return py::make_tuple(words->first, words->second);
    if (auto list = value.get<zoxsim::List>()) {
        py::list result;
        for (const Value& item : *list) result.append(to_python(item));
        return std::move(result);
    }
    py::dict result;
    for (const auto& [name, field] : *value.get<zoxsim::Fields>()) result[py::str(name)] = to_python(field);
    return std::move(result);
}

std::string type_name(const py::handle& object) {
    return py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>();
}

Value integer_from_python(const py::handle& object, const std::string& key) {
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(object.ptr(), &overflow);
    if (overflow != 0 || PyErr_Occurred()) {
        PyErr_Clear();
        // Device fields are at most 32 bits wide: a value beyond 64 bits is simply out of range.
        throw py::value_error(key + "integer " + py::repr(object).cast<std::string>() + " is out of range");
    }
    return Value::integer(value);
}

// The key names the value for messages, so a wrong shape is reported where it is.
Value from_python(const py::handle& object, const std::string& key) {
    if (object.is_none()) return Value{};
    if (py::isinstance<py::bool_>(object)) return Value{object.cast<bool>()};
    if (py::isinstance<py::int_>(object)) return integer_from_python(object, key);
    if (py::isinstance<py::float_>(object)) return Value{object.cast<double>()};
    if (PyIndex_Check(object.ptr()))  // integers of other types, NumPy's among them
        return integer_from_python(py::reinterpret_steal<py::object>(PyNumber_Index(object.ptr())), key);
    if (py::isinstance<py::bytes>(object)) return Value{zoxsim::Bytes{object.cast<std::string>()}};
    if (py::isinstance<py::bytearray>(object))
        return Value{zoxsim::Bytes{py::reinterpret_borrow<py::bytearray>(object).operator std::string()}};
    if (py::isinstance<py::str>(object)) return Value{zoxsim::Bytes{object.cast<std::string>()}};
    if (py::isinstance<py::list>(object) || py::isinstance<py::tuple>(object)) {
        zoxsim::List list;
        for (const py::handle& item : object) list.push_back(from_python(item, key));
        return Value{std::move(list)};
    }
    if (py::isinstance<py::dict>(object)) {
        zoxsim::Fields fields;
        for (const auto& [name, item] : object.cast<py::dict>()) {
            if (!py::isinstance<py::str>(name))
                throw py::value_error(key + "keys must be str, not " + py::repr(name).cast<std::string>());
            std::string field = name.cast<std::string>();
            fields.emplace_back(field, from_python(item, key + "field '" + field + "': "));
        }
        return Value{std::move(fields)};
    }
    throw py::value_error(key + "a value of type " + type_name(object) + " is not a device value");
}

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
