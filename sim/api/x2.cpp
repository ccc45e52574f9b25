// The members of X2: lifecycle, capture, fixed line scan, results and parameters. The
// automatic settings, ROI, cover and file members, shared with X1, are in camera_members.cpp.

#include <ZOX/X2.h>

#include "cameras/capture.hpp"
#include "cameras/lifecycle.hpp"
#include "cameras/line_scan.hpp"
#include "cameras/parameters.hpp"
#include "core/entry.hpp"

namespace ZOX {

namespace cameras = zoxsim::cameras;
using zoxsim::entry;
using zoxsim::in;
using zoxsim::inout;
using zoxsim::out;
using zoxsim::out_array;
using zoxsim::params;
using zoxsim::this_function;

// Each member marks its arguments for entry() and passes the work to one function in cameras, as
// the X1 members do. Create takes no CameraID: where a single camera of the device is meant, as in
// Capture2D, GetImage or the calibration getters, the caller names it in that call. Create returns
// the handle by value, Open comes before work that needs an open camera, and Destroy ends its use.
X2 X2::Create(const Device& device) {
    return entry<this_function()>(params(in(device)), [&] { return cameras::create_x2(device); });
}

// The handle is inout because the caller's own object may change, so it must be an lvalue; a
// temporary does not bind to this reference.
void X2::Destroy(X2& camera) {
    return entry<this_function()>(params(inout(camera)), [&] { return cameras::destroy(camera); });
}

bool X2::Open() { return entry<this_function()>(params(in(*this)), [&] { return cameras::open(*this); }); }

bool X2::IsOpen() { return entry<this_function()>(params(in(*this)), [&] { return cameras::is_open(*this); }); }

void X2::Close() { return entry<this_function()>(params(in(*this)), [&] { return cameras::close(*this); }); }

bool X2::IsValid() { return entry<this_function()>(params(in(*this)), [&] { return cameras::is_valid(*this); }); }

bool X2::IsPhysicallyConnected() {
    return entry<this_function()>(params(in(*this)), [&] { return cameras::is_physically_connected(*this); });
}

// No CameraID here, in contrast to Capture2D: the 3-D capture is asked of the device as a whole.
// Its maps are then read with getters that take no CameraID either.
bool X2::Capture(const CaptureOptions& options) {
    return entry<this_function()>(params(in(*this), in(options)),
                                  [&] { return cameras::capture(*this, options); });
}

// Leaves the choice of options to the cameras::capture overload that takes none, so a change of
// defaults does not belong here.
bool X2::Capture() { return entry<this_function()>(params(in(*this)), [&] { return cameras::capture(*this); }); }

bool X2::Capture2D(CameraID cid, const CaptureOptions& options) {
    return entry<this_function()>(params(in(*this), in(cid), in(options)),
                                  [&] { return cameras::capture_2d(*this, cid, options); });
}

// The camera must still be named when the options are left out; only the options have a fallback.
bool X2::Capture2D(CameraID cid) {
    return entry<this_function()>(params(in(*this), in(cid)), [&] { return cameras::capture_2d(*this, cid); });
}

bool X2::SetBandwidth(float bandwidth) {
    return entry<this_function()>(params(in(*this), in(bandwidth)),
                                  [&] { return cameras::set_bandwidth(*this, bandwidth); });
}

// The scan has its own start, read and stop calls, apart from Capture. Its points are read with
// GetFixedLineScanPointMap, not with GetPointMap, which goes to a different function.
bool X2::StartFixedLineScan(const CaptureOptions& options) {
    return entry<this_function()>(params(in(*this), in(options)),
                                  [&] { return cameras::start_fixed_line_scan(*this, options); });
}

bool X2::StartFixedLineScan() {
    return entry<this_function()>(params(in(*this)), [&] { return cameras::start_fixed_line_scan(*this); });
}

// Returns a new map by value. With no bool beside it, a caller who needs an explicit success flag
// should use the overload below.
PointMap X2::GetFixedLineScanPointMap() {
    return entry<this_function()>(params(in(*this)), [&] { return cameras::fixed_line_scan_point_map(*this); });
}

// The map is inout, not out as in the other getters with a reference argument, because the object
// passed in is handed over as it stands and its present contents count as input. The bool reports
// the outcome.
bool X2::GetFixedLineScanPointMap(PointMap& pointmap) {
    return entry<this_function()>(params(in(*this), inout(pointmap)),
                                  [&] { return cameras::fixed_line_scan_point_map(*this, pointmap); });
}

bool X2::StopFixedLineScan() {
    return entry<this_function()>(params(in(*this)), [&] { return cameras::stop_fixed_line_scan(*this); });
}

// Images belong to one camera, so the CameraID is part of the request. The point, depth and
// confidence maps are asked for without one.
Image X2::GetImage(CameraID camid) {
    return entry<this_function()>(params(in(*this), in(camid)), [&] { return cameras::image_of(*this, camid); });
}

PointMap X2::GetPointMap() {
    return entry<this_function()>(params(in(*this)), [&] { return cameras::point_map_of(*this); });
}

DepthMap X2::GetDepthMap() {
    return entry<this_function()>(params(in(*this)), [&] { return cameras::depth_map_of(*this); });
}

ConfidenceMap X2::GetConfidenceMap() {
    return entry<this_function()>(params(in(*this)), [&] { return cameras::confidence_map_of(*this); });
}

// Only X2 has this getter among the members shown; X1 offers no correspondence map.
CorrespondMap X2::GetCorrespondMap() {
    return entry<this_function()>(params(in(*this)), [&] { return cameras::correspond_map_of(*this); });
}

bool X2::SetCustomTransformation(const CustomTransformOptions& options) {
    return entry<this_function()>(params(in(*this), in(options)),
                                  [&] { return cameras::set_custom_transformation(*this, options); });
}

// Marked out, so the record need not be filled in beforehand. SetCustomTransformation takes the
// same type as const input.
bool X2::GetCustomTransformation(CustomTransformOptions& options) {
    return entry<this_function()>(params(in(*this), out(&options)),
                                  [&] { return cameras::get_custom_transformation(*this, options); });
}

bool X2::GetCameraResolution(Size& resolution) {
    return entry<this_function()>(params(in(*this), out(&resolution)),
                                  [&] { return cameras::camera_resolution(*this, resolution); });
}

// Minimum and maximum come back through two pointers in that order. Both have the same type, so
// swapping them in the lambda would still compile.
bool X2::GetExposureTimeRange(int* min_time, int* max_time) {
    return entry<this_function()>(params(in(*this), out(min_time), out(max_time)),
                                  [&] { return cameras::exposure_time_range(*this, min_time, max_time); });
}

bool X2::GetGainRange(float* min_gain, float* max_gain) {
    return entry<this_function()>(params(in(*this), out(min_gain), out(max_gain)),
                                  [&] { return cameras::gain_range(*this, min_gain, max_gain); });
}

bool X2::GetGammaRange(float* min_gamma, float* max_gamma) {
    return entry<this_function()>(params(in(*this), out(min_gamma), out(max_gamma)),
                                  [&] { return cameras::gamma_range(*this, min_gamma, max_gamma); });
}

// Two inputs choose the reading: the camera first, then the selector for the place within it. X1
// needs only the selector.
bool X2::GetCameraTemperature(CameraID camid, CameraTempSelector selector, float& temperature) {
    return entry<this_function()>(params(in(*this), in(camid), in(selector), out(&temperature)),
                                  [&] { return cameras::camera_temperature(*this, camid, selector, temperature); });
}

// Takes no CameraID and leaves the options unchanged. The test renders of GetAutoCaptureSetting
// copy the stored white balance for X1 only, so on X2 they do not take it into account.
bool X2::AutoWhiteBalance(int iterations, const CaptureOptions& options, const ROI& roi) {
    return entry<this_function()>(params(in(*this), in(iterations), in(options), in(roi)),
                                  [&] { return cameras::auto_white_balance(*this, iterations, options, roi); });
}

// The matrix is that of the named camera. The caller provides 16 floats, and the count given to
// out_array has to match what is written.
bool X2::GetExtrinsicMatrix(CameraID camid, float* extrinsic) {
    return entry<this_function()>(params(in(*this), in(camid), out_array(extrinsic, 16)),
                                  [&] { return cameras::extrinsic_matrix(*this, camid, extrinsic); });
}

// The buffers need 9 and 5 floats, as for X1, but the values belong to the camera named by camid,
// so they should be paired with that camera's image.
bool X2::GetIntrinsicParameters(CameraID camid, float* camera_matrix, float* distortion) {
    return entry<this_function()>(
        params(in(*this), in(camid), out_array(camera_matrix, 9), out_array(distortion, 5)),
        [&] { return cameras::intrinsic_parameters(*this, camid, camera_matrix, distortion); });
}

}  // namespace ZOX
