#pragma once
// A device that replays a recording: its description as the recording gives it.

#include <memory>

#include "devices/properties.hpp"
#include "replay/recording.hpp"

namespace zoxsim::replay {

// The recorded DeviceInfo, image size and colour; the scene is empty, since every capture comes
// from the recording, and the rig is derived (the recorded calibration is reported as it is).
DeviceDescription description_of(const std::shared_ptr<Recording>& recording);

}  // namespace zoxsim::replay
