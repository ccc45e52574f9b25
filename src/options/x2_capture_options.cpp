// X2_CaptureOptions: the X2 camera's capture settings, every scalar, enumeration and ROI field a
// read-write property, and the HDR tables reached through their accessors, all as the record's
// description (sdk/internal/zox_records.hpp) places them.

#include <ZOX/X2.h>

#include "module/bindings.hpp"
#include "module/described.hpp"

namespace pyzox {

// The two scan-count accessors keep the interpreter lock (module/registration.hpp lists them).
void bind_X2_CaptureOptions(py::module_& m) {
    bound_class<ZOX::X2::CaptureOptions> options(m, "X2_CaptureOptions");
    options.def(py::init<>());
    bind_described_fields(options);
}

}  // namespace pyzox
