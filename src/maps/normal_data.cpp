// NormalData: the normals of a point map, read from the stored snapshot without SDK calls.

#include "maps/normal_data.hpp"

#include "maps/views.hpp"
#include "module/bindings.hpp"
#include "module/conventions.hpp"

namespace pyzox {
namespace {

bool is_valid(const NormalData& normals) { return normals.valid; }

ZOX::Size size_of(const NormalData& normals) { return normals.size; }

}  // namespace

void bind_NormalData(py::module_& m) {
    bound_class<NormalData>(m, "NormalData", py::buffer_protocol())
        .def(py::init<>())
        .def("IsValid", &is_valid)
        .def("GetSize", &size_of)
        .def_buffer([](const NormalData& normals) { return grid_view(normals.data, normals.size, 3); });
}

}  // namespace pyzox
