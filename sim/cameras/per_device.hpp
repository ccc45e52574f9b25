#pragma once
// One T per virtual device (its unit, its cover, its stored parameters), made on first use and
// gone with the device: a device replaced by zoxsim.set_devices() or reset starts afresh, as new
// hardware would.

#include <iterator>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/locks.hpp"
#include "devices/device.hpp"

namespace zoxsim::cameras {

// One T per live virtual device. Thread-safe; entries of devices that are gone are dropped as
// new ones are made, so the table stays as small as the device set.
template <class T>
class PerDevice {
public:
    // The device's T, made by make() on its first use.
    template <class Make>
    std::shared_ptr<T> of(const std::shared_ptr<VirtualDevice>& device, Make&& make) {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(device.get());
        if (found != entries_.end() && found->second.device.lock() == device) return found->second.value;
        drop_expired();
        auto value = std::shared_ptr<T>(make());
        entries_[device.get()] = {device, value};
        return value;
    }

    void clear() {
        std::unordered_map<const VirtualDevice*, Entry> doomed;  // freed after the lock
        std::lock_guard lock(mutex_);
        doomed.swap(entries_);
    }

private:
    struct Entry {
        std::weak_ptr<VirtualDevice> device;
        std::shared_ptr<T> value;
    };

    void drop_expired() {
        for (auto it = entries_.begin(); it != entries_.end();)
            it = it->second.device.expired() ? entries_.erase(it) : std::next(it);
    }

    ObjectMutex mutex_;
    std::unordered_map<const VirtualDevice*, Entry> entries_;
};

}  // namespace zoxsim::cameras
