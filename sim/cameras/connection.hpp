#pragma once
// Whether a camera still reaches its device.

#include <string>

#include "cameras/camera.hpp"

namespace zoxsim::cameras {

// True while the device system runs and still has the camera's very device (not one that
// replaced it under the same serial number). False with the last error set otherwise.
bool connected(const Camera& camera, const std::string& caller);

}  // namespace zoxsim::cameras
