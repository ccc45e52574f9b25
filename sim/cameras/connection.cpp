/*
 * Decides whether a camera can still be used by looking its serial number up again and comparing
 * the device found with the one the camera holds, after first making sure that the device system
 * runs.
 */
#include "cameras/connection.hpp"

#include "core/errors.hpp"
#include "devices/system.hpp"

namespace zoxsim::cameras {

bool connected(const Camera& camera, const std::string& caller) {
    if (!system_is_inited())
        return fail<bool>(ErrorCode::NotInitialized,
                          caller + ": the device system is not initialised (call SystemInit first)");
    const ZOX::Device handle = find_device(camera.info().sn);
    std::shared_ptr<VirtualDevice> current = device_of(handle, caller.c_str());
    // Pointers are compared, not serial numbers, so a replacement device does not pass.
    if (current != camera.device())
        return fail<bool>(ErrorCode::NotFound, caller + ": device " + std::string(camera.info().sn) +
                                                   " is no longer connected (removed from the device set)");
    return true;
}

}  // namespace zoxsim::cameras
