// DepthMap, ConfidenceMap, CorrespondMap: per-pixel results of a capture, with their array views.
// Only the depth map releases the interpreter lock; the confidence and correspondence maps keep
// it for their constructor and queries.

#include <ZOX/Maps.h>

#include "maps/views.hpp"
#include "module/bindings.hpp"
#include "module/conventions.hpp"

namespace pyzox {

void bind_DepthMap(py::module_& m) {
    py::class_<ZOX::DepthMap>(m, "DepthMap", py::buffer_protocol())
        .def(py::init<>(), release_gil())
        .def("IsValid", method<&ZOX::DepthMap::IsValid>, release_gil())
        .def("GetSize", method<&ZOX::DepthMap::GetSize>, release_gil())
        .def("SaveDepthMap", method<&ZOX::DepthMap::SaveDepthMap>, release_gil())
        .def_buffer([](ZOX::DepthMap& map) { return map_view(map, &ZOX::DepthMap::GetDataPtr, 1); });
}

void bind_ConfidenceMap(py::module_& m) {
    py::class_<ZOX::ConfidenceMap>(m, "ConfidenceMap", py::buffer_protocol())
        .def(py::init<>())
        .def("IsValid", method<&ZOX::ConfidenceMap::IsValid>)
        .def("GetSize", method<&ZOX::ConfidenceMap::GetSize>)
        .def_buffer([](ZOX::ConfidenceMap& map) { return map_view(map, &ZOX::ConfidenceMap::GetDataPtr, 1); });
}

void bind_CorrespondMap(py::module_& m) {
    py::class_<ZOX::CorrespondMap>(m, "CorrespondMap", py::buffer_protocol())
        .def(py::init<>())
        .def("IsValid", method<&ZOX::CorrespondMap::IsValid>)
        .def("GetSize", method<&ZOX::CorrespondMap::GetSize>)
        .def_buffer([](ZOX::CorrespondMap& map) { return map_view(map, &ZOX::CorrespondMap::GetDataPtr, 2); });
}

}  // namespace pyzox
