#pragma once
// The physics of a virtual device: the scene it looks at, its rig (cameras, projector,
// calibration) and its sensor, built once from the device's description.

#include <memory>

#include "capture/optics.hpp"
#include "capture/sensor.hpp"
#include "capture/trueness.hpp"
#include "devices/properties.hpp"
#include "scene/scene.hpp"

namespace zoxsim::cameras {

struct DeviceModel {
    scene::Scene scene;
    capture::Rig rig;
    capture::SensorModel sensor;
    std::uint64_t seed = 0;             // noise of successive captures derives from it
    bool emulate_acquisition_time = false;  // captures take as long as a real device's
    // A replayed device's recording: captures and calibration come from it (cameras/replayed.hpp).
    std::shared_ptr<replay::Recording> recording;
    capture::CalibrationError factory_error;  // the true calibration against the reported one, cold
    double thermal_drift_m = 0.0;            // further error at the table distance once warm
    double warm_up_s = 600.0;                // time constant of the warm-up while open
};

// Throws std::invalid_argument naming the problem when the description gives no usable model
// (a calibration that does not fit the image, say).
std::shared_ptr<const DeviceModel> make_model(const DeviceDescription& device);

// Empty when the device's scene of objects suits its rig, else the problem naming the object
// (one wholly behind the left camera). Devices whose calibration gives no rig pass: creating a
// camera on them reports that.
std::string objects_problem(const DeviceDescription& device);

}  // namespace zoxsim::cameras
