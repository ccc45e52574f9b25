// DeviceInfo: the SDK's description of a device, read-only. Texts are read up to their first NUL
// and never past their 32 bytes; enumeration fields refer into the record and keep it alive.

#include <ZOX/Device.h>

#include "module/bindings.hpp"
#include "module/described.hpp"

namespace pyzox {

void bind_DeviceInfo(py::module_& m) {
    bound_class<ZOX::DeviceInfo> info(m, "DeviceInfo");
    bind_described_fields(info);
}

}  // namespace pyzox
