#include "module/constructed.hpp"

#include <string>

namespace pyzox {

void require_constructed(py::handle src, const std::type_info& type) {
    const py::detail::type_info* bound = py::detail::get_type_info(type);
    if (!bound || !src || !PyObject_TypeCheck(src.ptr(), bound->type)) return;
    auto* instance = reinterpret_cast<py::detail::instance*>(src.ptr());
    const py::detail::value_and_holder value = instance->get_value_and_holder(bound, false);
    // An object owns its value once __init__ has constructed it (with its holder); one that
    // refers into another object (a record's field) was given the value it refers to.
    if (value && (value.holder_constructed() || (!instance->owned && value.value_ptr()))) return;
    throw py::type_error(std::string(Py_TYPE(src.ptr())->tp_name) +
                         " object was never initialised: it was made by __new__ without __init__");
}

}  // namespace pyzox
