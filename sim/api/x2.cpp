// The members of X2: lifecycle, capture, fixed line scan, results and parameters. The
// automatic settings, ROI, cover and file members are in x2_settings.cpp.

#include <ZOX/X2.h>

#include "cameras/capture.hpp"
#include "cameras/lifecycle.hpp"
#include "cameras/line_scan.hpp"
#include "cameras/parameters.hpp"
#include "core/entry.hpp"

namespace ZOX {

namespace cameras = zoxsim::cameras;
using zoxsim::in;
using zoxsim::inout;
using zoxsim::out;
using zoxsim::out_array;
using zoxsim::params;

X2 X2::Create(const Device& device) { ZOX_ENTRY(params(in(device)), cameras::create_x2(device)); }

void X2::Destroy(X2& camera) { ZOX_ENTRY(params(inout(camera)), cameras::destroy(camera)); }

bool X2::Open() { ZOX_ENTRY(params(in(*this)), cameras::open(*this)); }

bool X2::IsOpen() { ZOX_ENTRY(params(in(*this)), cameras::is_open(*this)); }

void X2::Close() { ZOX_ENTRY(params(in(*this)), cameras::close(*this)); }

bool X2::IsValid() { ZOX_ENTRY(params(in(*this)), cameras::is_valid(*this)); }

bool X2::IsPhysicallyConnected() { ZOX_ENTRY(params(in(*this)), cameras::is_physically_connected(*this)); }

bool X2::Capture(const CaptureOptions& options) {
    ZOX_ENTRY(params(in(*this), in(options)), cameras::capture(*this, options));
}

bool X2::Capture() { ZOX_ENTRY(params(in(*this)), cameras::capture(*this)); }

bool X2::Capture2D(CameraID cid, const CaptureOptions& options) {
    ZOX_ENTRY(params(in(*this), in(cid), in(options)), cameras::capture_2d(*this, cid, options));
}

bool X2::Capture2D(CameraID cid) { ZOX_ENTRY(params(in(*this), in(cid)), cameras::capture_2d(*this, cid)); }

bool X2::SetBandwidth(float bandwidth) {
    ZOX_ENTRY(params(in(*this), in(bandwidth)), cameras::set_bandwidth(*this, bandwidth));
}

bool X2::StartFixedLineScan(const CaptureOptions& options) {
    ZOX_ENTRY(params(in(*this), in(options)), cameras::start_fixed_line_scan(*this, options));
}

bool X2::StartFixedLineScan() { ZOX_ENTRY(params(in(*this)), cameras::start_fixed_line_scan(*this)); }

PointMap X2::GetFixedLineScanPointMap() { ZOX_ENTRY(params(in(*this)), cameras::fixed_line_scan_point_map(*this)); }

bool X2::GetFixedLineScanPointMap(PointMap& pointmap) {
    ZOX_ENTRY(params(in(*this), inout(pointmap)), cameras::fixed_line_scan_point_map(*this, pointmap));
}

bool X2::StopFixedLineScan() { ZOX_ENTRY(params(in(*this)), cameras::stop_fixed_line_scan(*this)); }

Image X2::GetImage(CameraID camid) { ZOX_ENTRY(params(in(*this), in(camid)), cameras::image_of(*this, camid)); }

PointMap X2::GetPointMap() { ZOX_ENTRY(params(in(*this)), cameras::point_map_of(*this)); }

DepthMap X2::GetDepthMap() { ZOX_ENTRY(params(in(*this)), cameras::depth_map_of(*this)); }

ConfidenceMap X2::GetConfidenceMap() { ZOX_ENTRY(params(in(*this)), cameras::confidence_map_of(*this)); }

CorrespondMap X2::GetCorrespondMap() { ZOX_ENTRY(params(in(*this)), cameras::correspond_map_of(*this)); }

bool X2::SetCustomTransformation(const CustomTransformOptions& options) {
    ZOX_ENTRY(params(in(*this), in(options)), cameras::set_custom_transformation(*this, options));
}

bool X2::GetCustomTransformation(CustomTransformOptions& options) {
    ZOX_ENTRY(params(in(*this), out(&options)), cameras::get_custom_transformation(*this, options));
}

bool X2::GetCameraResolution(Size& resolution) {
    ZOX_ENTRY(params(in(*this), out(&resolution)), cameras::camera_resolution(*this, resolution));
}

bool X2::GetExposureTimeRange(int* min_time, int* max_time) {
    ZOX_ENTRY(params(in(*this), out(min_time), out(max_time)), cameras::exposure_time_range(*this, min_time, max_time));
}

bool X2::GetGainRange(float* min_gain, float* max_gain) {
    ZOX_ENTRY(params(in(*this), out(min_gain), out(max_gain)), cameras::gain_range(*this, min_gain, max_gain));
}

bool X2::GetGammaRange(float* min_gamma, float* max_gamma) {
    ZOX_ENTRY(params(in(*this), out(min_gamma), out(max_gamma)), cameras::gamma_range(*this, min_gamma, max_gamma));
}

bool X2::GetCameraTemperature(CameraID camid, CameraTempSelector selector, float& temperature) {
    ZOX_ENTRY(params(in(*this), in(camid), in(selector), out(&temperature)),
              cameras::camera_temperature(*this, camid, selector, temperature));
}

bool X2::AutoWhiteBalance(int iterations, const CaptureOptions& options, const ROI& roi) {
    ZOX_ENTRY(params(in(*this), in(iterations), in(options), in(roi)),
              cameras::auto_white_balance(*this, iterations, options, roi));
}

bool X2::GetExtrinsicMatrix(CameraID camid, float* extrinsic) {
    ZOX_ENTRY(params(in(*this), in(camid), out_array(extrinsic, 16)),
              cameras::extrinsic_matrix(*this, camid, extrinsic));
}

bool X2::GetIntrinsicParameters(CameraID camid, float* camera_matrix, float* distortion) {
    ZOX_ENTRY(params(in(*this), in(camid), out_array(camera_matrix, 9), out_array(distortion, 5)),
              cameras::intrinsic_parameters(*this, camid, camera_matrix, distortion));
}

}  // namespace ZOX
