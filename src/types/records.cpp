// Size, ROI, ROIRange: plain records whose fields are read-write properties.

#include <ZOX/Types.h>

#include "module/bindings.hpp"
#include "module/conventions.hpp"

namespace pyzox {

void bind_Size(py::module_& m) {
    bound_class<ZOX::Size>(m, "Size")
        .def(py::init<>())
        .def(py::init<int, int>())
        .def_readwrite("width", &ZOX::Size::width)
        .def_readwrite("height", &ZOX::Size::height)
        .def_readwrite("cols", &ZOX::Size::width)  // cols and rows name the same fields
        .def_readwrite("rows", &ZOX::Size::height);
}

void bind_ROI(py::module_& m) {
    bound_class<ZOX::ROI>(m, "ROI")
        .def(py::init<>())
        .def(py::init<int, int, int, int>())
        .def_readwrite("x", &ZOX::ROI::x)
        .def_readwrite("y", &ZOX::ROI::y)
        .def_readwrite("width", &ZOX::ROI::width)
        .def_readwrite("height", &ZOX::ROI::height);
}

void bind_ROIRange(py::module_& m) {
    bound_class<ZOX::ROIRange>(m, "ROIRange")
        .def(py::init<>())
        .def_readwrite("x_step", &ZOX::ROIRange::x_step)
        .def_readwrite("y_step", &ZOX::ROIRange::y_step)
        .def_readwrite("width_step", &ZOX::ROIRange::width_step)
        .def_readwrite("height_step", &ZOX::ROIRange::height_step)
        .def_readwrite("width_min", &ZOX::ROIRange::width_min)
        .def_readwrite("height_min", &ZOX::ROIRange::height_min)
        .def_readwrite("width_max", &ZOX::ROIRange::width_max)
        .def_readwrite("height_max", &ZOX::ROIRange::height_max);
}

}  // namespace pyzox
