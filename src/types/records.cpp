// Size, ROI, ROIRange: plain records whose fields are read-write properties, as their
// descriptions (sdk/internal/zox_records.hpp) give them.

#include <ZOX/Types.h>

#include "module/bindings.hpp"
#include "module/described.hpp"

namespace pyzox {

void bind_Size(py::module_& m) {
    bound_class<ZOX::Size> size(m, "Size");
    size.def(py::init<>()).def(py::init<int, int>());
    bind_described_fields(size)
        .def_readwrite("cols", &ZOX::Size::width)  // cols and rows name the same fields
        .def_readwrite("rows", &ZOX::Size::height);
}

void bind_ROI(py::module_& m) {
    bound_class<ZOX::ROI> roi(m, "ROI");
    roi.def(py::init<>()).def(py::init<int, int, int, int>());
    bind_described_fields(roi);
}

void bind_ROIRange(py::module_& m) {
    bound_class<ZOX::ROIRange> range(m, "ROIRange");
    range.def(py::init<>());
    bind_described_fields(range);
}

}  // namespace pyzox
