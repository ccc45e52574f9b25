/*
 * Carries out the device calls of the SDK on the virtual device a handle refers to. Operations on
 * a handle take the calling function's name from running_function() for their messages, resolve
 * the handle, check what they were given and only then write outputs or change settings. Network
 * settings are read and changed under the device's lock, while DeviceInfo is read without it
 * because it never changes.
 */
#include "devices/operations.hpp"

#include <cstdio>
#include <cstring>

#include "core/errors.hpp"
#include "core/running.hpp"
#include "devices/network.hpp"
#include "devices/system.hpp"
#include "devices/text.hpp"

namespace zoxsim {
namespace {

// Fails for a value outside NetworkDevice, or a camera unit of a device without that camera.
int unit_failure(const char* what, ZOX::NetworkDevice unit) {
    // The cast makes a negative value huge, so one comparison covers both ends of the range.
    if (static_cast<unsigned>(unit) > ZOX::NetworkDevice_RightCamera)
        return fail<int>(ErrorCode::InvalidArgument, std::string(what) + ": unknown network unit " +
                                                           std::to_string(static_cast<unsigned>(unit)));
    return fail<int>(ErrorCode::NotSupported,
                       std::string(what) + ": the device has no " + network_unit_name(unit) + " unit");
}

// The device behind the handle if it has network settings, else null with `status` set.
std::shared_ptr<VirtualDevice> networked_device(const char* what, const ZOX::Device& handle, int& status) {
    std::shared_ptr<VirtualDevice> device = device_of(handle, what);
    if (!device) {
        // device_of has already recorded the error; its code is passed on as the status.
        status = last_error_code();
        return nullptr;
    }
    if (!device->is_networked()) {
        status = fail<int>(ErrorCode::NotSupported,
                             std::string(what) + ": device " + quoted_text(device->info().sn, 32) +
                                 " is a USB device and has no network settings");
        return nullptr;
    }
    return device;
}

void write_text(char* buffer, const char* text) {
    // Writes at most 15 characters and a NUL, so the caller's buffer needs up to 16 bytes, as for
    // 255.255.255.255.
    std::size_t length = strnlen(text, kMaxAddressLength);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}  // namespace

bool get_device_info(const ZOX::Device& handle, ZOX::DeviceInfo* info) {
    // A string_view need not end in a NUL, and device_of takes a C string; the copy supplies the
    // terminator.
    const std::string caller(running_function());
    if (!info) return fail<bool>(ErrorCode::InvalidArgument, caller + ": info is a null pointer");
    std::shared_ptr<VirtualDevice> device = device_of(handle, caller.c_str());
    if (!device) return false;
    *info = device->info();
    return true;
}

void print_device(const ZOX::Device& handle) {
    // The temporary string lives until the end of this statement, which covers the call to
    // device_of.
    std::shared_ptr<VirtualDevice> device = device_of(handle, std::string(running_function()).c_str());
    if (!device) return;
    // One write, so that lines of devices printed from several threads do not interleave.
    std::string text = device_summary(device->description());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int get_network_config(const ZOX::Device& handle, ZOX::NetworkDevice unit, ZOX::NetworkType* type,
                       char* ip_address, char* subnet_mask, char* gateway, int* mtu) {
    const std::string caller(running_function());
    const char* what = caller.c_str();
    // Checked before any output is written, so a failed call leaves all the caller's variables as
    // they were.
    if (!type || !ip_address || !subnet_mask || !gateway || !mtu)
        return fail<int>(ErrorCode::InvalidArgument,
                           std::string(what) + ": an out-parameter is a null pointer");
    int status = 0;
    std::shared_ptr<VirtualDevice> device = networked_device(what, handle, status);
    if (!device) return status;
    if (!has_network_unit(device->info().cameraid, unit)) return unit_failure(what, unit);
    // The settings are copied out under the lock, so the five outputs belong to one moment. The
    // dereference relies on has_network_unit having accepted the unit; info() takes no lock and
    // may be called inside.
    NetworkSettings settings = device->with_properties(
        [&](const DeviceProperties& p) { return *network_unit(p.network, device->info().cameraid, unit); });
    *type = settings.type;
    write_text(ip_address, settings.ip_address);
    write_text(subnet_mask, settings.subnet_mask);
    write_text(gateway, settings.gateway);
    *mtu = settings.mtu;
    return 0;
}

int set_network_config(const ZOX::Device& handle, ZOX::NetworkDevice unit, ZOX::NetworkType type,
                       const char* ip_address, const char* subnet_mask, const char* gateway) {
    const std::string caller(running_function());
    const char* what = caller.c_str();
    int status = 0;
    std::shared_ptr<VirtualDevice> device = networked_device(what, handle, status);
    if (!device) return status;
    if (!has_network_unit(device->info().cameraid, unit)) return unit_failure(what, unit);
    if (std::string problem = check_network_type(type); !problem.empty())
        return fail<int>(ErrorCode::InvalidArgument, std::string(what) + ": " + problem);
    if (type == ZOX::NetworkType_STATIC) {
        if (std::string problem = check_static_address(ip_address, subnet_mask, gateway); !problem.empty())
            return fail<int>(ErrorCode::InvalidArgument, std::string(what) + ": " + problem);
    }
    // The checks are done by now, so nothing is refused halfway. Type and texts change in one hold
    // of the lock, and a reader sees the old address or the new one, never a mix; the MTU is left
    // alone.
    device->update_properties([&](DeviceProperties& p) {
        NetworkSettings& s = *network_unit(p.network, device->info().cameraid, unit);
        s.type = type;
        if (type == ZOX::NetworkType_STATIC) {
            copy_text(s.ip_address, ip_address);
            copy_text(s.subnet_mask, subnet_mask);
            copy_text(s.gateway, gateway);
        }
    });
    return 0;
}

const char* list_type_name(ZOX::SystemListDeviceType::Enum type) {
    switch (type) {
        case ZOX::SystemListDeviceType::USB: return "USB";
        case ZOX::SystemListDeviceType::GigE: return "GigE";
        case ZOX::SystemListDeviceType::All: return "All";
    }
    // Reached for a value outside the enumeration, which a cast can produce; null goes back with
    // the error set.
    return fail<const char*>(ErrorCode::InvalidArgument,
                             std::string(running_function()) + ": unknown device type " +
                                 std::to_string(static_cast<unsigned>(type)));
}

}  // namespace zoxsim
