#pragma once
// What a device stores for its cameras.
//
// - PerDevice<T> keeps one T per virtual device (its cover, its stored parameters), made on
//   first use and gone with the device: a device replaced by zoxsim.set_devices() or reset
//   starts afresh, as new hardware would.
// - Stored capture-option parameters: SaveCaptureOptionParameters checks a record against the
//   camera and keeps a copy on the device (X1 one per camera unit, X2 one); Load gives that copy
//   back exactly. Before any save the device holds the factory parameters, the record's
//   defaults. They survive Close, Destroy and SystemShutdown, like the device's own memory.

#include <ZOX/ZOX.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "cameras/camera.hpp"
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

    std::mutex mutex_;
    std::unordered_map<const VirtualDevice*, Entry> entries_;
};

// Empty when the camera can capture with `options`, otherwise what is wrong, naming the field:
// every value in the device's ranges, a mode the device supports, the ROI inside the image.
std::string options_problem(const Camera& camera, const ZOX::X1::CaptureOptions& options);
std::string options_problem(const Camera& camera, const ZOX::X2::CaptureOptions& options);

bool save_capture_option_parameters(const ZOX::X1& handle, const ZOX::X1::CaptureOptions& options);
bool save_capture_option_parameters(const ZOX::X2& handle, const ZOX::X2::CaptureOptions& options);
// Writes the stored record into `options` on success only.
bool load_capture_option_parameters(const ZOX::X1& handle, ZOX::X1::CaptureOptions& options);
bool load_capture_option_parameters(const ZOX::X2& handle, ZOX::X2::CaptureOptions& options);

}  // namespace zoxsim::cameras
