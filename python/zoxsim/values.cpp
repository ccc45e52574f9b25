// Python objects to and from the virtual SDK's Values.

#include "values.hpp"

#include <cstdint>

namespace zoxsim_native {
namespace {

using zoxsim::Value;

// Gives the short class name for from_python's closing message, so a set is reported as "set".
std::string type_name(const py::handle& object) {
    return py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>();
}

// Tries signed 64 bits first and unsigned only above that range: 2^63 - 1 is stored signed, 2^63
// up to 2^64 - 1 unsigned. Anything outside raises ValueError.
Value integer_from_python(const py::handle& object, const std::string& where) {
    int overflow = 0;
    long long signed_value = PyLong_AsLongLongAndOverflow(object.ptr(), &overflow);
    if (overflow == 0 && !PyErr_Occurred()) return Value::integer(signed_value);
    PyErr_Clear();
    // A negative overflow skips this branch, since no unsigned value could hold it either.
    if (overflow > 0) {
        unsigned long long unsigned_value = PyLong_AsUnsignedLongLong(object.ptr());
        if (!PyErr_Occurred()) return Value::integer(unsigned_value);
        // The failed conversion leaves a Python error pending; it must be gone before repr runs
        // below.
        PyErr_Clear();
    }
    throw py::value_error(where + "integer " + py::repr(object).cast<std::string>() + " does not fit 64 bits");
}

}  // namespace

// Tries each alternative in turn. Fields is what remains and is dereferenced unchecked, so a new
// alternative needs its own branch above it. Words become a tuple, which from_python would read
// back as a List.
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

Value from_python(const py::handle& object, const std::string& where) {
    if (object.is_none()) return Value{};
    // Must come before the int test: Python's bool derives from int, so True would otherwise
    // become the integer 1.
    if (py::isinstance<py::bool_>(object)) return Value{object.cast<bool>()};
    if (py::isinstance<py::int_>(object)) return integer_from_python(object, where);
    if (py::isinstance<py::float_>(object)) return Value{object.cast<double>()};
    // PyNumber_Index returns a new reference, which reinterpret_steal takes over; borrowing it
    // would leak.
    if (PyIndex_Check(object.ptr()))  // integers of other types, NumPy's among them
        return integer_from_python(py::reinterpret_steal<py::object>(PyNumber_Index(object.ptr())), where);
    if (py::isinstance<py::bytes>(object)) return Value{zoxsim::Bytes{object.cast<std::string>()}};
    if (py::isinstance<py::bytearray>(object))
        return Value{zoxsim::Bytes{py::reinterpret_borrow<py::bytearray>(object).operator std::string()}};
    // Text is stored as its UTF-8 bytes, so "ab" and b"ab" give equal contents and to_python
    // returns bytes for both.
    if (py::isinstance<py::str>(object)) return Value{zoxsim::Bytes{object.cast<std::string>()}};
    if (py::isinstance<py::list>(object) || py::isinstance<py::tuple>(object)) {
        zoxsim::List list;
        // Items inherit the same prefix, so a message does not tell which item failed.
        for (const py::handle& item : object) list.push_back(from_python(item, where));
        return Value{std::move(list)};
    }
    if (py::isinstance<py::dict>(object)) {
        zoxsim::Fields fields;
        for (const auto& [key, item] : object.cast<py::dict>()) {
            if (!py::isinstance<py::str>(key))
                throw py::value_error(where + "dict keys must be str, not " + py::repr(key).cast<std::string>());
            std::string name = key.cast<std::string>();
            // The prefix grows with each nested dict, as in "field 'a': field 'b': ".
            fields.emplace_back(name, from_python(item, where + "field '" + name + "': "));
        }
        return Value{std::move(fields)};
    }
    throw py::value_error(where + "cannot use a value of type " + type_name(object));
}

}  // namespace zoxsim_native
