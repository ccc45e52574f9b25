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
    py::class_<NormalData>(m, "NormalData", py::buffer_protocol())
        .def(py::init<>(), release_gil())
        .def("IsValid", &is_valid, release_gil())
        .def("GetSize", &size_of, release_gil())
        .def_buffer([](const NormalData& normals) { return grid_view(normals.data, normals.size, 3); });
}

}  // namespace pyzox
