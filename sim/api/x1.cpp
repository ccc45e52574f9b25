// The members of X1: lifecycle, capture, results and parameters. The automatic settings, ROI,
// cover and file members, shared with X2, are in camera_members.cpp.

#include <ZOX/X1.h>

#include "cameras/capture.hpp"
#include "cameras/lifecycle.hpp"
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

// Each member describes its arguments with params(), then gives entry() a lambda that makes a
// single call into cameras and whose result goes back to the caller. The marks in, out, inout and
// out_array separate inputs from results, so a change of signature has to be made in both the
// marks and the lambda. Create returns the handle by value. Calls such as GetAutoCaptureSetting
// need the camera opened with Open first, and Destroy takes the handle back at the end.
X1 X1::Create(const Device& device, CameraID camid) {
    return entry<this_function()>(params(in(device), in(camid)),
                                  [&] { return cameras::create_x1(device, camid); });
}

// Takes the caller's own handle by reference and marks it inout, since destroying may change that
// object; the other members pass *this as in. Returning the call is legal in a void function only
// while the call itself yields void.
void X1::Destroy(X1& camera) {
    return entry<this_function()>(params(inout(camera)), [&] { return cameras::destroy(camera); });
}

bool X1::Open() { return entry<this_function()>(params(in(*this)), [&] { return cameras::open(*this); }); }

bool X1::IsOpen() { return entry<this_function()>(params(in(*this)), [&] { return cameras::is_open(*this); }); }

void X1::Close() { return entry<this_function()>(params(in(*this)), [&] { return cameras::close(*this); }); }

bool X1::IsValid() { return entry<this_function()>(params(in(*this)), [&] { return cameras::is_valid(*this); }); }

// A separate question from IsOpen and IsValid: each goes to its own function in cameras, so one
// answer must not be used in place of another.
bool X1::IsPhysicallyConnected() {
    return entry<this_function()>(params(in(*this)), [&] { return cameras::is_physically_connected(*this); });
}

// The options are const and marked in, so nothing comes back through them. The bool tells only the
// outcome; images and maps are fetched afterwards with the getters below.
bool X1::Capture(const CaptureOptions& options) {
    return entry<this_function()>(params(in(*this), in(options)),
                                  [&] { return cameras::capture(*this, options); });
}

// Builds no default options here. It calls the overload of cameras::capture without options, so
// which settings apply is decided there.
bool X1::Capture() { return entry<this_function()>(params(in(*this)), [&] { return cameras::capture(*this); }); }

// Takes no CameraID, unlike the X2 member of the same name.
bool X1::Capture2D(const CaptureOptions& options) {
    return entry<this_function()>(params(in(*this), in(options)),
                                  [&] { return cameras::capture_2d(*this, options); });
}

bool X1::Capture2D() {
    return entry<this_function()>(params(in(*this)), [&] { return cameras::capture_2d(*this); });
}

bool X1::SetBandwidth(float bandwidth) {
    return entry<this_function()>(params(in(*this), in(bandwidth)),
                                  [&] { return cameras::set_bandwidth(*this, bandwidth); });
}

// Like the map getters that follow, it returns its result by value and takes no options: it
// depends on what the camera behind the handle holds at the time of the call.
Image X1::GetImage() {
    return entry<this_function()>(params(in(*this)), [&] { return cameras::image_of(*this); });
}

DepthMap X1::GetDepthMap() {
    return entry<this_function()>(params(in(*this)), [&] { return cameras::depth_map_of(*this); });
}

PointMap X1::GetPointMap() {
    return entry<this_function()>(params(in(*this)), [&] { return cameras::point_map_of(*this); });
}

ConfidenceMap X1::GetConfidenceMap() {
    return entry<this_function()>(params(in(*this)), [&] { return cameras::confidence_map_of(*this); });
}

bool X1::SetCustomTransformation(const CustomTransformOptions& options) {
    return entry<this_function()>(params(in(*this), in(options)),
                                  [&] { return cameras::set_custom_transformation(*this, options); });
}

// The record is a reference, so its address is taken to mark it as an output. Its earlier contents
// are not declared as input.
bool X1::GetCustomTransformation(CustomTransformOptions& options) {
    return entry<this_function()>(params(in(*this), out(&options)),
                                  [&] { return cameras::get_custom_transformation(*this, options); });
}

bool X1::GetCameraResolution(Size& resolution) {
    return entry<this_function()>(params(in(*this), out(&resolution)),
                                  [&] { return cameras::camera_resolution(*this, resolution); });
}

// The limits are int because the options hold exposure times in whole milliseconds; gain and gamma
// limits are float. Both pointers are handed on as given, without a null check at this level.
bool X1::GetExposureTimeRange(int* min_time, int* max_time) {
    return entry<this_function()>(params(in(*this), out(min_time), out(max_time)),
                                  [&] { return cameras::exposure_time_range(*this, min_time, max_time); });
}

bool X1::GetGainRange(float* min_gain, float* max_gain) {
    return entry<this_function()>(params(in(*this), out(min_gain), out(max_gain)),
                                  [&] { return cameras::gain_range(*this, min_gain, max_gain); });
}

bool X1::GetGammaRange(float* min_gamma, float* max_gamma) {
    return entry<this_function()>(params(in(*this), out(min_gamma), out(max_gamma)),
                                  [&] { return cameras::gamma_range(*this, min_gamma, max_gamma); });
}

// The temperature is a reference, so unlike the pointers of the range getters it cannot be left
// out by passing null.
bool X1::GetCameraTemperature(CameraTempSelector selector, float& temperature) {
    return entry<this_function()>(params(in(*this), in(selector), out(&temperature)),
                                  [&] { return cameras::camera_temperature(*this, selector, temperature); });
}

bool X1::SetBalanceRatio(BalanceSelector selector, float ratio) {
    return entry<this_function()>(params(in(*this), in(selector), in(ratio)),
                                  [&] { return cameras::set_balance_ratio(*this, selector, ratio); });
}

// Reads one channel at a time: the selector is an input and only the ratio is an output, so a full
// reading takes one call for each selector value.
bool X1::GetBalanceRatio(BalanceSelector selector, float* ratio) {
    return entry<this_function()>(params(in(*this), in(selector), out(ratio)),
                                  [&] { return cameras::get_balance_ratio(*this, selector, ratio); });
}

bool X1::GetBalanceRange(BalanceSelector selector, float* min_ratio, float* max_ratio) {
    return entry<this_function()>(params(in(*this), in(selector), out(min_ratio), out(max_ratio)),
                                  [&] { return cameras::balance_range(*this, selector, min_ratio, max_ratio); });
}

// The options are const here, unlike in GetAutoCaptureSetting, so the caller's record is not
// adjusted and only success or failure is returned.
bool X1::AutoWhiteBalance(int iterations, const CaptureOptions& options, const ROI& roi) {
    return entry<this_function()>(params(in(*this), in(iterations), in(options), in(roi)),
                                  [&] { return cameras::auto_white_balance(*this, iterations, options, roi); });
}

// A bare float pointer carries no length, so the count is stated by hand. The caller must provide
// room for 16 floats, enough for a 4 x 4 matrix.
bool X1::GetExtrinsicMatrix(float* extrinsic) {
    return entry<this_function()>(params(in(*this), out_array(extrinsic, 16)),
                                  [&] { return cameras::extrinsic_matrix(*this, extrinsic); });
}

// Two separate buffers: 9 floats for the 3 x 3 camera matrix and 5 for the distortion
// coefficients. The counts must agree with what cameras::intrinsic_parameters writes.
bool X1::GetIntrinsicParameters(float* camera_matrix, float* distortion) {
    return entry<this_function()>(params(in(*this), out_array(camera_matrix, 9), out_array(distortion, 5)),
                                  [&] { return cameras::intrinsic_parameters(*this, camera_matrix, distortion); });
}

}  // namespace ZOX
