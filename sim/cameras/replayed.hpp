#pragma once
// Captures of a device that replays a recording: the capture source beside the renderer. Each
// capture hands out the next recorded capture of its kind, read straight into the camera's
// results, with the options that act after acquisition applied as a live capture applies them.
// Calibration getters report the recorded values.

#include <ZOX/ZOX.h>

#include <string>

#include "cameras/camera.hpp"
#include "replay/recording.hpp"

namespace zoxsim::cameras {

// The recording of the camera's device, or null for a rendering device.
inline replay::Recording* recording_of(const Camera& camera) { return camera.model().recording.get(); }

// Empty when a camera on `camera_id` (of a kind working with both cameras, or not) can replay the
// recording, else what it lacks.
std::string replay_refusal(const replay::Recording& recording, bool both_cameras, ZOX::CameraID camera_id);

template <CameraHandle H>
bool replay_3d(Camera& camera, State& state, const OptionsOf<H>& options, const std::string& caller);
template <CameraHandle H>
bool replay_2d(Camera& camera, State& state, const OptionsOf<H>& options, int view, const std::string& caller);

// The recorded calibration of camera `index` (0 left, 1 right); false with the last error set
// when the recording does not hold it.
bool replayed_intrinsics(const Camera& camera, int index, float* matrix, float* distortion, const std::string& caller);
bool replayed_extrinsic(const Camera& camera, int index, float* matrix, const std::string& caller);

}  // namespace zoxsim::cameras
