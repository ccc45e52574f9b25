// DepthMap, ConfidenceMap, CorrespondMap: per-pixel results of a capture, with their array views.
// Only the depth map releases the interpreter lock; the confidence and correspondence maps keep
// it for their constructor and queries (module/registration.hpp lists them).

#include <ZOX/Maps.h>

#include "maps/views.hpp"
#include "module/bindings.hpp"
#include "module/conventions.hpp"

namespace pyzox {

void bind_DepthMap(py::module_& m) {
    bound_class<ZOX::DepthMap>(m, "DepthMap", py::buffer_protocol())
        .def(py::init<>())
        .def("IsValid", method<&ZOX::DepthMap::IsValid>)
        .def("GetSize", method<&ZOX::DepthMap::GetSize>)
        .def("SaveDepthMap", method<&ZOX::DepthMap::SaveDepthMap>)
        .def_buffer([](ZOX::DepthMap& map) { return map_view(map, &ZOX::DepthMap::GetDataPtr, 1); });
}

void bind_ConfidenceMap(py::module_& m) {
    bound_class<ZOX::ConfidenceMap>(m, "ConfidenceMap", py::buffer_protocol())
        .def(py::init<>())
        .def("IsValid", method<&ZOX::ConfidenceMap::IsValid>)
        .def("GetSize", method<&ZOX::ConfidenceMap::GetSize>)
        .def_buffer([](ZOX::ConfidenceMap& map) { return map_view(map, &ZOX::ConfidenceMap::GetDataPtr, 1); });
}

void bind_CorrespondMap(py::module_& m) {
    bound_class<ZOX::CorrespondMap>(m, "CorrespondMap", py::buffer_protocol())
        .def(py::init<>())
        .def("IsValid", method<&ZOX::CorrespondMap::IsValid>)
        .def("GetSize", method<&ZOX::CorrespondMap::GetSize>)
        .def_buffer([](ZOX::CorrespondMap& map) { return map_view(map, &ZOX::CorrespondMap::GetDataPtr, 2); });
}

}  // namespace pyzox
