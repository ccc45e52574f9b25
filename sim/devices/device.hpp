#pragma once
// A virtual device. Its DeviceInfo never changes; its properties (network settings, cover, ...)
// change through the device's own operations, under the device's lock, since listings, cameras
// and zoxsim may use one device from many threads at once.

#include <mutex>
#include <string>
#include <utility>

#include "core/locks.hpp"
#include "devices/properties.hpp"

namespace zoxsim {

class VirtualDevice {
public:
    explicit VirtualDevice(DeviceDescription description)
        : info_(description.info), properties_(std::move(description.properties)) {}

    const ZOX::DeviceInfo& info() const { return info_; }
    bool is_networked() const { return info_.type == ZOX::PortType_GIGE; }

    // A consistent snapshot of the whole description.
    DeviceDescription description() const {
        std::lock_guard lock(mutex_);
        return {info_, properties_};
    }

    // Runs `f` on the properties under the device's lock and returns what it returns. `f` must
    // not call back into this device.
    template <class F>
    auto with_properties(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(std::as_const(properties_));
    }
    template <class F>
    auto update_properties(F&& f) {
        std::lock_guard lock(mutex_);
        return f(properties_);
    }

private:
    const ZOX::DeviceInfo info_;
    mutable ObjectMutex mutex_;
    DeviceProperties properties_;
};

// The readable multi-line summary Device::Print writes.
std::string device_summary(const DeviceDescription& device);

}  // namespace zoxsim
