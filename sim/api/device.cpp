// The members of Device.

#include <ZOX/Device.h>

#include "core/entry.hpp"
#include "devices/operations.hpp"
#include "devices/system.hpp"

namespace ZOX {

void Device::Destroy(Device device) {
    zoxsim::entry<zoxsim::this_function()>(zoxsim::params(zoxsim::in(device)),
                                          [&] { zoxsim::destroy_device(device); });
}

bool Device::IsValid() const {
    return zoxsim::entry<zoxsim::this_function()>(zoxsim::params(zoxsim::in(*this)),
                                                 [&] { return zoxsim::is_live_device(*this); });
}

void Device::Print() const {
    zoxsim::entry<zoxsim::this_function()>(zoxsim::params(zoxsim::in(*this)),
                                        [&] { zoxsim::print_device(*this); });
}

bool Device::GetDeviceInfo(DeviceInfo* info) {
    return zoxsim::entry<zoxsim::this_function()>(zoxsim::params(zoxsim::in(*this), zoxsim::out(info)),
                                                       [&] { return zoxsim::get_device_info(*this, info); });
}

int Device::SetNetworkConfig(NetworkDevice unit, NetworkType type, const char* ip_address,
                             const char* subnet_mask, const char* gateway) {
    return zoxsim::entry<zoxsim::this_function()>(
        zoxsim::params(zoxsim::in(*this), zoxsim::in(unit), zoxsim::in(type), zoxsim::in(ip_address),
                       zoxsim::in(subnet_mask), zoxsim::in(gateway)),
        [&] { return zoxsim::set_network_config(*this, unit, type, ip_address, subnet_mask, gateway); });
}

int Device::GetNetworkConfig(NetworkDevice unit, NetworkType* type, char* ip_address, char* subnet_mask,
                             char* gateway, int* mtu) {
    constexpr std::size_t text_size = 16;  // the callers' buffers, NUL included
    return zoxsim::entry<zoxsim::this_function()>(
        zoxsim::params(zoxsim::in(*this), zoxsim::in(unit), zoxsim::out(type),
                       zoxsim::out_text(ip_address, text_size), zoxsim::out_text(subnet_mask, text_size),
                       zoxsim::out_text(gateway, text_size), zoxsim::out(mtu)),
        [&] { return zoxsim::get_network_config(*this, unit, type, ip_address, subnet_mask, gateway, mtu); });
}

}  // namespace ZOX
