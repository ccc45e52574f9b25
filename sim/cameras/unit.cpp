#include "cameras/unit.hpp"

#include <cmath>
#include <memory>

#include "cameras/per_device.hpp"
#include "core/reset.hpp"

namespace zoxsim::cameras {
namespace {

// Cooling down when closed takes longer than warming up (the model's warm_up_s) while open.
constexpr double kCoolDownPerWarmUp = 1.5;
// The share of the remaining warm-up one capture brings, plus more for long acquisitions.
constexpr double kWarmthPerCapture = 0.002;
constexpr double kWarmthPerAcquisitionSecond = 0.01;
constexpr double kAmbientCelsius = 24.0;

struct PartWarmth {
    double idle;     // above ambient when cold (the electronics run as soon as power is on)
    double working;  // further rise once warm
};

PartWarmth part_warmth(ZOX::CameraTempSelector selector) {
    switch (selector) {
        case ZOX::CameraTempSelector_Camera: return {8.0, 10.0};
        case ZOX::CameraTempSelector_CoreBoard: return {14.0, 12.0};
        case ZOX::CameraTempSelector_FpgaCore: return {22.0, 16.0};
        case ZOX::CameraTempSelector_Framegrabberboard: return {12.0, 11.0};
        case ZOX::CameraTempSelector_Sensor: return {10.0, 9.0};
        case ZOX::CameraTempSelector_SensorBoard: return {11.0, 10.0};
    }
    return {0.0, 0.0};
}

bool has(unsigned bits, int camera) { return bits & (camera == 0 ? ZOX::CameraID_Left : ZOX::CameraID_Right); }

PerDevice<DeviceUnit>& registry() {
    static PerDevice<DeviceUnit>& units = *new PerDevice<DeviceUnit>;
    return units;
}

[[maybe_unused]] const bool registered = (on_reset([] { registry().clear(); }), true);

}  // namespace

DeviceUnit::DeviceUnit(std::shared_ptr<const DeviceModel> model) : model_(std::move(model)) {}

bool DeviceUnit::claim(ZOX::CameraID cameras) {
    std::lock_guard lock(mutex_);
    if (open_ & cameras) return false;
    advance(Clock::now());
    open_ |= cameras;
    return true;
}

void DeviceUnit::release(ZOX::CameraID cameras) {
    std::lock_guard lock(mutex_);
    advance(Clock::now());
    open_ &= ~static_cast<unsigned>(cameras);
}

void DeviceUnit::note_capture(ZOX::CameraID cameras, double acquisition_ms) {
    std::lock_guard lock(mutex_);
    advance(Clock::now());
    const double share = kWarmthPerCapture + kWarmthPerAcquisitionSecond * acquisition_ms / 1000.0;
    for (int camera = 0; camera < 2; ++camera)
        if (has(cameras, camera)) heat_[camera] += (1.0 - heat_[camera]) * std::min(share, 1.0);
}

float DeviceUnit::temperature(int camera, ZOX::CameraTempSelector selector) {
    std::lock_guard lock(mutex_);
    advance(Clock::now());
    const PartWarmth part = part_warmth(selector);
    // The right camera sits nearer the projector's electronics.
    const double placement = camera == 1 ? 0.4 : 0.0;
    return static_cast<float>(kAmbientCelsius + part.idle + placement + part.working * heat_[camera]);
}

double DeviceUnit::warmth(int camera) {
    std::lock_guard lock(mutex_);
    advance(Clock::now());
    return heat_[camera == 1 ? 1 : 0];
}

void DeviceUnit::advance(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - updated_).count();
    updated_ = now;
    if (!(seconds > 0.0)) return;
    const double warm = 1.0 - std::exp(-seconds / model_->warm_up_s);
    const double cool = std::exp(-seconds / (kCoolDownPerWarmUp * model_->warm_up_s));
    for (int camera = 0; camera < 2; ++camera)
        heat_[camera] = has(open_, camera) ? heat_[camera] + (1.0 - heat_[camera]) * warm : heat_[camera] * cool;
}

std::shared_ptr<DeviceUnit> unit_of(const std::shared_ptr<VirtualDevice>& device) {
    // The description is a snapshot: the model is built under no lock of the device's.
    return registry().of(device, [&] { return std::make_shared<DeviceUnit>(make_model(device->description())); });
}

void DeviceUnit::note_objects(std::shared_ptr<const control::ObjectIndexMap> map) {
    std::lock_guard lock(mutex_);
    last_objects_.swap(map);  // the old map is freed after the lock
}

std::shared_ptr<const control::ObjectIndexMap> DeviceUnit::last_objects() {
    std::lock_guard lock(mutex_);
    return last_objects_;
}

}  // namespace zoxsim::cameras
