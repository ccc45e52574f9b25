#pragma once
// The Device member functions of the SDK, on the virtual device behind a handle.

#include "devices/device.hpp"

namespace zoxsim {

bool get_device_info(const ZOX::Device& handle, ZOX::DeviceInfo* info);

// Writes the device's summary to C stdout and flushes it; writes nothing for an invalid handle.
void print_device(const ZOX::Device& handle);

// 0 on success, the nonzero error code with the last error set on failure. Only GigE devices
// have network settings; a unit is the light machine or a camera the device has.
int get_network_config(const ZOX::Device& handle, ZOX::NetworkDevice unit, ZOX::NetworkType* type,
                       char* ip_address, char* subnet_mask, char* gateway, int* mtu);

// STATIC takes the three texts after check_static_address; DHCP ignores them (null is fine) and
// the unit keeps the address it holds, as a DHCP server renewing its lease would give it. A
// refused setting changes nothing.
int set_network_config(const ZOX::Device& handle, ZOX::NetworkDevice unit, ZOX::NetworkType type,
                       const char* ip_address, const char* subnet_mask, const char* gateway);

// The text SystemListDeviceType::ToString returns, or null with the last error set.
const char* list_type_name(ZOX::SystemListDeviceType::Enum type);

}  // namespace zoxsim
