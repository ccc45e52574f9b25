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
    py::class_<ZOX::Device>(m, "Device")
        .def_static("Destroy", &ZOX::Device::Destroy, release_gil())
        .def("IsValid", method<&ZOX::Device::IsValid>, release_gil())
        .def("Print", method<&ZOX::Device::Print>, release_gil())
        .def("GetDeviceInfo", &device_info_of, release_gil())
        .def("SetNetworkConfig", &set_network_config, release_gil())
        .def("GetNetworkConfig", &get_network_config);
}

}  // namespace pyzox
