#pragma once
// Captures through the engine into a camera's result objects, and the result getters.
// Options are null for the argument-free forms, which use the settings the camera holds.

#include <ZOX/ZOX.h>

namespace zoxsim::cameras {

bool capture(const ZOX::X1& handle, const ZOX::X1::CaptureOptions* options);
bool capture(const ZOX::X2& handle, const ZOX::X2::CaptureOptions* options);
bool capture_2d(const ZOX::X1& handle, const ZOX::X1::CaptureOptions* options);
bool capture_2d(const ZOX::X2& handle, ZOX::CameraID camera_id, const ZOX::X2::CaptureOptions* options);

// The results of the latest capture: the same handles capture after capture while the size
// stays; the empty handle with the last error set before any capture.
ZOX::Image image_of(const ZOX::X1& handle);
ZOX::Image image_of(const ZOX::X2& handle, ZOX::CameraID camera_id);
ZOX::PointMap point_map_of(const ZOX::X1& handle);
ZOX::PointMap point_map_of(const ZOX::X2& handle);
ZOX::DepthMap depth_map_of(const ZOX::X1& handle);
ZOX::DepthMap depth_map_of(const ZOX::X2& handle);
ZOX::ConfidenceMap confidence_map_of(const ZOX::X1& handle);
ZOX::ConfidenceMap confidence_map_of(const ZOX::X2& handle);
ZOX::CorrespondMap correspond_map_of(const ZOX::X2& handle);

}  // namespace zoxsim::cameras
