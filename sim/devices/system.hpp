#pragma once
// The device system: whether it is initialised, the set of virtual devices, and the handles
// handed out for them.
//
// Each device has at most one live handle per system session: listing and finding return the
// same handle again, so memory stays bounded however often a script lists devices.
// Device::Destroy ends that handle (a later listing hands out a fresh one); SystemShutdown and
// replacing the device set end all of them.
//
// Other areas (cameras) reach a device through device_of(): it resolves a handle to the
// virtual device with shared ownership, so the device stays alive for a caller that holds it
// while another thread destroys the handle or replaces the set.

#include <memory>
#include <string>
#include <vector>

#include "devices/device.hpp"

namespace zoxsim {

bool system_init();
bool system_is_inited();
void system_shutdown();

// The SDK's SystemListDevices: 0 on success, the nonzero error code with the last error set on
// failure (*count then 0).
int list_devices(ZOX::Device* devices, unsigned long capacity, unsigned long* count,
                 ZOX::SystemListDeviceType::Enum type);

// The device with that serial number, or the empty handle with the last error set.
ZOX::Device find_device(const char* serial_number);

// Ends the handle; false with the last error set when it was not live.
bool destroy_device(const ZOX::Device& handle);

// True when the handle is live in this session. Sets no error: the answer is not a failure, and
// the last error keeps explaining why an empty handle was returned.
bool is_live_device(const ZOX::Device& handle);

// The virtual device behind a live handle, or null with the last error set: NotInitialized
// before SystemInit and after SystemShutdown, InvalidHandle for an empty or stale handle. The
// message begins with `caller`, the SDK function asking (e.g. "X1::Create").
std::shared_ptr<VirtualDevice> device_of(const ZOX::Device& handle, const char* caller);

// The device of the current set with that serial number, or null; whether the system is
// initialised or not (zoxsim asks for ground truth at any time).
std::shared_ptr<VirtualDevice> device_with_serial(const std::string& serial);

// The current set, in listing order, as zoxsim.devices() shows it.
std::vector<DeviceDescription> device_descriptions();

// Replaces the set; every device handle goes stale. The descriptions are already checked.
void replace_devices(const std::vector<DeviceDescription>& devices);

// Default device set, system not initialised, no live handles.
void reset_device_system();

}  // namespace zoxsim
