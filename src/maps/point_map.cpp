// Point map types, PointMapCreate, PointMapDestroy and the PointMap class: files, normals and its
// array view.

#include <ZOX/Maps.h>

#include "maps/handles.hpp"
#include "maps/normal_data.hpp"
#include "maps/views.hpp"
#include "module/bindings.hpp"
#include "module/conventions.hpp"

namespace pyzox {
namespace {

// The SDK provides the point memory: no data of ours, copy true.
ZOX::PointMap create_point_map(ZOX::PointMapType::Enum type, const ZOX::Size& size) {
    return ZOX::PointMap::Create(type, size, nullptr, true);
}

// The pointer first, then the size, both taken now: the snapshot does not follow later changes.
NormalData normal_data_of(ZOX::PointMap& map) {
    NormalData normals;
    normals.data = map.GetNormalDataPtr();
    normals.valid = normals.data != nullptr;
    normals.size = map.GetSize();
    return normals;
}

// Points without colour: the SDK takes the empty image handle for that.
bool save(ZOX::PointMap& map, text_arg filename, ZOX::PointMapUnit::Enum unit, bool isBinary) {
    const ZOX::Image no_image;
    return map.Save(filename, unit, isBinary, no_image);
}

// Python takes the image second; the SDK takes it last.
bool save_with_image(ZOX::PointMap& map, text_arg filename, ZOX::Image image, ZOX::PointMapUnit::Enum unit,
                     bool isBinary) {
    return map.Save(filename, unit, isBinary, image);
}

}  // namespace

void bind_PointMapTypeToString(py::module_& m) {
    def(m, "PointMapTypeToString", &ZOX::PointMapType::ToString);
}

void bind_PointMapCreate(py::module_& m) { def(m, "PointMapCreate", &create_point_map); }

void bind_PointMapDestroy(py::module_& m) {
    def(m, "PointMapDestroy", &destroy_without_reuse<ZOX::PointMap>);
}

void bind_PointMap(py::module_& m) {
    bound_class<ZOX::PointMap>(m, "PointMap", py::buffer_protocol())
        .def(py::init<>())
        .def_static("CreateFromFile", &ZOX::PointMap::CreateFromFile)
        .def_static("Destroy", &destroy_without_reuse<ZOX::PointMap>)
        .def("IsValid", method<&ZOX::PointMap::IsValid>)
        .def("GetSize", method<&ZOX::PointMap::GetSize>)
        .def("Clone", method<&ZOX::PointMap::Clone>)
        .def("GetNormalDataPtr", &normal_data_of)
        .def("Save", &save, py::arg("filename"), py::arg("unit") = ZOX::PointMapUnit::Millimeter,
             py::arg("isBinary") = true)
        .def("SaveWithImage", &save_with_image, py::arg("filename"), py::arg("image"),
             py::arg("unit") = ZOX::PointMapUnit::Millimeter, py::arg("isBinary") = true)
        .def_buffer([](ZOX::PointMap& map) { return map_view(map, &ZOX::PointMap::GetPointDataPtr, 3); });
}

}  // namespace pyzox
