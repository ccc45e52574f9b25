#pragma once
// Captures through the engine into a camera's result objects, and the result getters, for every
// camera kind (cameras/kinds.hpp). A capture given options keeps them for the argument-free
// forms, which capture with the options the camera keeps.

#include <ZOX/ZOX.h>

#include "cameras/kinds.hpp"

namespace zoxsim::cameras {

template <CameraHandle H>
bool capture(const H& handle, const OptionsOf<H>& options);
template <CameraHandle H>
bool capture(const H& handle);

// A 2-D image by one camera: a one-camera kind's own, or the named camera of a kind that works
// with both.
template <CameraHandle H>
bool capture_2d(const H& handle, const OptionsOf<H>& options);
template <CameraHandle H>
bool capture_2d(const H& handle);
template <CameraHandle H>
bool capture_2d(const H& handle, ZOX::CameraID camera_id, const OptionsOf<H>& options);
template <CameraHandle H>
bool capture_2d(const H& handle, ZOX::CameraID camera_id);

// The results of the latest capture: the same handles capture after capture while the size
// stays; the empty handle with the last error set before any capture. A kind that works with
// both cameras has an image per camera and a correspondence map.
template <CameraHandle H>
ZOX::Image image_of(const H& handle);
template <CameraHandle H>
ZOX::Image image_of(const H& handle, ZOX::CameraID camera_id);
template <CameraHandle H>
ZOX::PointMap point_map_of(const H& handle);
template <CameraHandle H>
ZOX::DepthMap depth_map_of(const H& handle);
template <CameraHandle H>
ZOX::ConfidenceMap confidence_map_of(const H& handle);
template <CameraHandle H>
ZOX::CorrespondMap correspond_map_of(const H& handle);

}  // namespace zoxsim::cameras
