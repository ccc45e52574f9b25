// X1_CaptureOptions: the X1 camera's capture settings, every scalar, enumeration and ROI field a
// read-write property, and the HDR tables reached through their accessors, all as the record's
// description (sdk/internal/zox_records.hpp) places them.

#include <ZOX/X1.h>

#include "module/bindings.hpp"
#include "module/described.hpp"

namespace pyzox {

void bind_X1_CaptureOptions(py::module_& m) {
    bound_class<ZOX::X1::CaptureOptions> options(m, "X1_CaptureOptions");
    options.def(py::init<>());
    bind_described_fields(options);
}

}  // namespace pyzox
