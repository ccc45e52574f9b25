// The members of X1: lifecycle, capture, results and parameters. The automatic settings, ROI,
// cover and file members are in x1_settings.cpp.

#include <ZOX/X1.h>

#include "cameras/capture.hpp"
#include "cameras/lifecycle.hpp"
#include "cameras/parameters.hpp"
#include "core/entry.hpp"

namespace ZOX {

namespace cameras = zoxsim::cameras;
using zoxsim::in;
using zoxsim::inout;
using zoxsim::out;
using zoxsim::out_array;
using zoxsim::params;

X1 X1::Create(const Device& device, CameraID camid) {
    ZOX_ENTRY(params(in(device), in(camid)), cameras::create_x1(device, camid));
}

void X1::Destroy(X1& camera) { ZOX_ENTRY(params(inout(camera)), cameras::destroy(camera)); }

bool X1::Open() { ZOX_ENTRY(params(in(*this)), cameras::open(*this)); }

bool X1::IsOpen() { ZOX_ENTRY(params(in(*this)), cameras::is_open(*this)); }

void X1::Close() { ZOX_ENTRY(params(in(*this)), cameras::close(*this)); }

bool X1::IsValid() { ZOX_ENTRY(params(in(*this)), cameras::is_valid(*this)); }

bool X1::IsPhysicallyConnected() { ZOX_ENTRY(params(in(*this)), cameras::is_physically_connected(*this)); }

bool X1::Capture(const CaptureOptions& options) {
    ZOX_ENTRY(params(in(*this), in(options)), cameras::capture(*this, options));
}

bool X1::Capture() { ZOX_ENTRY(params(in(*this)), cameras::capture(*this)); }

bool X1::Capture2D(const CaptureOptions& options) {
    ZOX_ENTRY(params(in(*this), in(options)), cameras::capture_2d(*this, options));
}

bool X1::Capture2D() { ZOX_ENTRY(params(in(*this)), cameras::capture_2d(*this)); }

bool X1::SetBandwidth(float bandwidth) {
    ZOX_ENTRY(params(in(*this), in(bandwidth)), cameras::set_bandwidth(*this, bandwidth));
}

Image X1::GetImage() { ZOX_ENTRY(params(in(*this)), cameras::image_of(*this)); }

DepthMap X1::GetDepthMap() { ZOX_ENTRY(params(in(*this)), cameras::depth_map_of(*this)); }

PointMap X1::GetPointMap() { ZOX_ENTRY(params(in(*this)), cameras::point_map_of(*this)); }

ConfidenceMap X1::GetConfidenceMap() { ZOX_ENTRY(params(in(*this)), cameras::confidence_map_of(*this)); }

bool X1::SetCustomTransformation(const CustomTransformOptions& options) {
    ZOX_ENTRY(params(in(*this), in(options)), cameras::set_custom_transformation(*this, options));
}

bool X1::GetCustomTransformation(CustomTransformOptions& options) {
    ZOX_ENTRY(params(in(*this), out(&options)), cameras::get_custom_transformation(*this, options));
}

bool X1::GetCameraResolution(Size& resolution) {
    ZOX_ENTRY(params(in(*this), out(&resolution)), cameras::camera_resolution(*this, resolution));
}

bool X1::GetExposureTimeRange(int* min_time, int* max_time) {
    ZOX_ENTRY(params(in(*this), out(min_time), out(max_time)), cameras::exposure_time_range(*this, min_time, max_time));
}

bool X1::GetGainRange(float* min_gain, float* max_gain) {
    ZOX_ENTRY(params(in(*this), out(min_gain), out(max_gain)), cameras::gain_range(*this, min_gain, max_gain));
}

bool X1::GetGammaRange(float* min_gamma, float* max_gamma) {
    ZOX_ENTRY(params(in(*this), out(min_gamma), out(max_gamma)), cameras::gamma_range(*this, min_gamma, max_gamma));
}

bool X1::GetCameraTemperature(CameraTempSelector selector, float& temperature) {
    ZOX_ENTRY(params(in(*this), in(selector), out(&temperature)),
              cameras::camera_temperature(*this, selector, temperature));
}

bool X1::SetBalanceRatio(BalanceSelector selector, float ratio) {
    ZOX_ENTRY(params(in(*this), in(selector), in(ratio)), cameras::set_balance_ratio(*this, selector, ratio));
}

bool X1::GetBalanceRatio(BalanceSelector selector, float* ratio) {
    ZOX_ENTRY(params(in(*this), in(selector), out(ratio)), cameras::get_balance_ratio(*this, selector, ratio));
}

bool X1::GetBalanceRange(BalanceSelector selector, float* min_ratio, float* max_ratio) {
    ZOX_ENTRY(params(in(*this), in(selector), out(min_ratio), out(max_ratio)),
              cameras::balance_range(*this, selector, min_ratio, max_ratio));
}

bool X1::AutoWhiteBalance(int iterations, const CaptureOptions& options, const ROI& roi) {
    ZOX_ENTRY(params(in(*this), in(iterations), in(options), in(roi)),
              cameras::auto_white_balance(*this, iterations, options, roi));
}

bool X1::GetExtrinsicMatrix(float* extrinsic) {
    ZOX_ENTRY(params(in(*this), out_array(extrinsic, 16)), cameras::extrinsic_matrix(*this, extrinsic));
}

bool X1::GetIntrinsicParameters(float* camera_matrix, float* distortion) {
    ZOX_ENTRY(params(in(*this), out_array(camera_matrix, 9), out_array(distortion, 5)),
              cameras::intrinsic_parameters(*this, camera_matrix, distortion));
}

}  // namespace ZOX
