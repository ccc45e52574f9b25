#pragma once
// Fixed line scanning on X2: a worker builds the point map of an object moving past the device,
// one line per scan period, readable while it runs and stopped from any thread.

#include <ZOX/ZOX.h>

namespace zoxsim::cameras {

// With the given options, which the camera then keeps, or with the options it keeps.
bool start_fixed_line_scan(const ZOX::X2& handle, const ZOX::X2::CaptureOptions& options);
bool start_fixed_line_scan(const ZOX::X2& handle);
// The scan's point map as it stands; the empty handle with the last error set before any scan.
ZOX::PointMap fixed_line_scan_point_map(const ZOX::X2& handle);
// Copies the scan's point map into `point_map` (which must have the scan's size), or, for the
// empty handle, makes a new map there.
bool fixed_line_scan_point_map(const ZOX::X2& handle, ZOX::PointMap& point_map);
bool stop_fixed_line_scan(const ZOX::X2& handle);

}  // namespace zoxsim::cameras
