#pragma once
// What a device stores for its cameras: capture-option parameters. SaveCaptureOptionParameters
// checks a record against the camera and keeps a copy on the device (X1 one per camera unit, X2
// one); Load gives that copy back exactly. Before any save the device holds the factory
// parameters, the record's defaults. They survive Close, Destroy and SystemShutdown, like the
// device's own memory.

#include <ZOX/ZOX.h>

#include <string>

#include "cameras/camera.hpp"
#include "cameras/kinds.hpp"

namespace zoxsim::cameras {

// Empty when the camera can capture with `options`, otherwise what is wrong, naming the field:
// every value in the device's ranges, a mode the device supports, the ROI inside the image.
template <CameraHandle H>
std::string options_problem(const Camera& camera, const OptionsOf<H>& options);

template <CameraHandle H>
bool save_capture_option_parameters(const H& handle, const OptionsOf<H>& options);
// Writes the stored record into `options` on success only.
template <CameraHandle H>
bool load_capture_option_parameters(const H& handle, OptionsOf<H>& options);

}  // namespace zoxsim::cameras
