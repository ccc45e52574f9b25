// Device: the SDK's device handle. No constructor: devices come only from the system functions.

#include <ZOX/Device.h>

#include <tuple>

#include "module/bindings.hpp"
#include "module/conventions.hpp"
#include "system/network_config.hpp"

namespace pyzox {
namespace {

// The record is returned whatever the status, zero-filled where the SDK wrote nothing.
std::tuple<bool, ZOX::DeviceInfo> device_info_of(ZOX::Device& device) {
    return with_outs<ZOX::DeviceInfo>([&](ZOX::DeviceInfo* info) { return device.GetDeviceInfo(info); });
}

}  // namespace

void bind_Device(py::module_& m) {
    bound_class<ZOX::Device>(m, "Device")
        .def_static("Destroy", &ZOX::Device::Destroy)
        .def("IsValid", method<&ZOX::Device::IsValid>)
        .def("Print", method<&ZOX::Device::Print>)
        .def("GetDeviceInfo", &device_info_of)
        .def("SetNetworkConfig", &set_network_config)
        .def("GetNetworkConfig", &get_network_config);
}

}  // namespace pyzox
