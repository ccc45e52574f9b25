// The device system: start, stop, list and find devices.

#include <ZOX/Device.h>

#include "core/entry.hpp"
#include "devices/operations.hpp"
#include "devices/system.hpp"

namespace ZOX {

bool SystemInit() {
    return zoxsim::entry<zoxsim::this_function()>(zoxsim::params(), [] { return zoxsim::system_init(); });
}

bool SystemIsInited() {
    return zoxsim::entry<zoxsim::this_function()>(zoxsim::params(), [] { return zoxsim::system_is_inited(); });
}

void SystemShutdown() {
    zoxsim::entry<zoxsim::this_function()>(zoxsim::params(), [] { zoxsim::system_shutdown(); });
}

int SystemListDevices(Device* devices, unsigned long capacity, unsigned long* count,
                      SystemListDeviceType::Enum type) {
    return zoxsim::entry<zoxsim::this_function()>(
        zoxsim::params(zoxsim::out_array(devices, capacity), zoxsim::in(capacity), zoxsim::out(count),
                       zoxsim::in(type)),
        [&] { return zoxsim::list_devices(devices, capacity, count, type); });
}

Device SystemFindDevice(const char* serialNumber) {
    return zoxsim::entry<zoxsim::this_function()>(zoxsim::params(zoxsim::in(serialNumber)),
                                                  [&] { return zoxsim::find_device(serialNumber); });
}

namespace SystemListDeviceType {

const char* ToString(Enum type) {
    return zoxsim::entry<zoxsim::this_function()>(zoxsim::params(zoxsim::in(type)),
                                                                 [&] { return zoxsim::list_type_name(type); });
}

}  // namespace SystemListDeviceType
}  // namespace ZOX
