#pragma once
// The engine's request for a capture by a camera: its device's scene, rig and sensor, the
// settings of the options with the camera's white balance and the colour its projector shows,
// and noise that differs from capture to capture.

#include <ZOX/ZOX.h>

#include "cameras/camera.hpp"
#include "capture/engine.hpp"

namespace zoxsim::cameras {

// The request for the camera's view (X2: the left camera, without partner; callers add it).
// A problem when the options ask for a projector colour the device does not offer.
capture::Problem request_for(const Camera& camera, const State& state, const ZOX::X1::CaptureOptions& options,
                             capture::CaptureRequest& request);
capture::Problem request_for(const Camera& camera, const State& state, const ZOX::X2::CaptureOptions& options,
                             capture::CaptureRequest& request);

}  // namespace zoxsim::cameras
