// The device system: start, state, stop, listing and finding devices.

#include <ZOX/Device.h>

#include <new>
#include <tuple>
#include <vector>

#include "module/bindings.hpp"
#include "module/conventions.hpp"

namespace pyzox {
namespace {

constexpr unsigned long kListCapacity = 16;

// The list has as many devices as the SDK counted: the slots it filled, cut to the count, or
// padded with empty handles when it counted more than the 16 it could write.
std::tuple<int, std::vector<ZOX::Device>> list_devices(ZOX::SystemListDeviceType::Enum type) {
    std::vector<ZOX::Device> devices(kListCapacity);
    unsigned long count = 0;
    const int status = ZOX::SystemListDevices(devices.data(), kListCapacity, &count, type);
    // A count no vector can hold is an allocation failure like any other too large for memory.
    if (count > devices.max_size()) throw std::bad_alloc();
    devices.resize(count);
    return {status, std::move(devices)};
}

}  // namespace

void bind_SystemListDeviceTypeToString(py::module_& m) {
    def(m, "SystemListDeviceTypeToString", &ZOX::SystemListDeviceType::ToString);
}

void bind_SystemListDevices(py::module_& m) { def(m, "SystemListDevices", &list_devices); }

void bind_SystemInit(py::module_& m) { def(m, "SystemInit", &ZOX::SystemInit, "Initialize system."); }

void bind_SystemIsInited(py::module_& m) {
    def(m, "SystemIsInited", &ZOX::SystemIsInited, "System Is Inited?");
}

void bind_SystemShutdown(py::module_& m) {
    def(m, "SystemShutdown", &ZOX::SystemShutdown, "Shut down the system.");
}

void bind_SystemFindDevice(py::module_& m) {
    def(m, "SystemFindDevice", &ZOX::SystemFindDevice, "Find the device with serial number.",
          py::arg("serialNumber"));
}

}  // namespace pyzox
