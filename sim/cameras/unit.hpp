#pragma once
// What the cameras opened on one device share: the device's model, which of its cameras are
// open (a camera can be open in one X1 or X2 at a time), and how warm each camera has become.

#include <ZOX/Types.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "cameras/model.hpp"
#include "core/locks.hpp"
#include "devices/device.hpp"
#include "scene/control.hpp"

namespace zoxsim::cameras {

class DeviceUnit {
public:
    using Clock = std::chrono::steady_clock;

    explicit DeviceUnit(std::shared_ptr<const DeviceModel> model);

    const DeviceModel& model() const { return *model_; }
    // Shared ownership, for work that outlives a call on a camera.
    const std::shared_ptr<const DeviceModel>& shared_model() const { return model_; }

    // Claims the cameras `cameras` (CameraID bits) for one opening; false when one of them is
    // already open elsewhere.
    bool claim(ZOX::CameraID cameras);
    void release(ZOX::CameraID cameras);

    // Warmth: open cameras warm towards their working temperature over minutes, each capture
    // adds a little, closed cameras cool back down.
    void note_capture(ZOX::CameraID cameras, double acquisition_ms);
    // Degrees Celsius of a part of camera `camera` (0 left, 1 right).
    float temperature(int camera, ZOX::CameraTempSelector selector);
    // How far camera `camera` has warmed: 0 cold, 1 at working temperature.
    double warmth(int camera);

    // The object index map of the device's latest 3-D capture (null before any), for ground truth.
    void note_objects(std::shared_ptr<const control::ObjectIndexMap> map);
    std::shared_ptr<const control::ObjectIndexMap> last_objects();

private:
    void advance(Clock::time_point now);  // called with the lock held

    const std::shared_ptr<const DeviceModel> model_;
    ObjectMutex mutex_;
    unsigned open_ = 0;                // CameraID bits of the open cameras
    double heat_[2] = {0.0, 0.0};      // 0 cold, 1 at working temperature
    Clock::time_point updated_ = Clock::now();
    std::shared_ptr<const control::ObjectIndexMap> last_objects_;
};

// The unit of a virtual device, made on first use; every camera of the device shares it.
// Throws std::invalid_argument when the device gives no usable model.
std::shared_ptr<DeviceUnit> unit_of(const std::shared_ptr<VirtualDevice>& device);

}  // namespace zoxsim::cameras
