#pragma once
// A camera's parameters: resolution, ranges, temperatures, white balance, calibration and the
// custom transformation. Out-parameters are written only on success.

#include <ZOX/ZOX.h>

namespace zoxsim::cameras {

bool set_custom_transformation(const ZOX::X1& handle, const ZOX::X1::CustomTransformOptions& options);
bool set_custom_transformation(const ZOX::X2& handle, const ZOX::X2::CustomTransformOptions& options);
bool get_custom_transformation(const ZOX::X1& handle, ZOX::X1::CustomTransformOptions& options);
bool get_custom_transformation(const ZOX::X2& handle, ZOX::X2::CustomTransformOptions& options);

bool camera_resolution(const ZOX::X1& handle, ZOX::Size& resolution);
bool camera_resolution(const ZOX::X2& handle, ZOX::Size& resolution);
bool exposure_time_range(const ZOX::X1& handle, int* min_time, int* max_time);
bool exposure_time_range(const ZOX::X2& handle, int* min_time, int* max_time);
bool gain_range(const ZOX::X1& handle, float* min_gain, float* max_gain);
bool gain_range(const ZOX::X2& handle, float* min_gain, float* max_gain);
bool gamma_range(const ZOX::X1& handle, float* min_gamma, float* max_gamma);
bool gamma_range(const ZOX::X2& handle, float* min_gamma, float* max_gamma);
bool camera_temperature(const ZOX::X1& handle, ZOX::CameraTempSelector selector, float& temperature);
bool camera_temperature(const ZOX::X2& handle, ZOX::CameraID camera_id, ZOX::CameraTempSelector selector,
                        float& temperature);

bool set_balance_ratio(const ZOX::X1& handle, ZOX::BalanceSelector selector, float ratio);
bool get_balance_ratio(const ZOX::X1& handle, ZOX::BalanceSelector selector, float* ratio);
bool balance_range(const ZOX::X1& handle, ZOX::BalanceSelector selector, float* min_ratio, float* max_ratio);
bool auto_white_balance(const ZOX::X1& handle, int iterations, const ZOX::X1::CaptureOptions& options,
                        const ZOX::ROI& roi);
bool auto_white_balance(const ZOX::X2& handle, int iterations, const ZOX::X2::CaptureOptions& options,
                        const ZOX::ROI& roi);

// X1: 16 floats of the camera-to-projector matrix; X2: of camera camid's matrix (left: the
// identity, right: left-to-right). Row after row.
bool extrinsic_matrix(const ZOX::X1& handle, float* extrinsic);
bool extrinsic_matrix(const ZOX::X2& handle, ZOX::CameraID camera_id, float* extrinsic);
// 9 floats of the camera matrix, row after row, and k1 k2 p1 p2 k3.
bool intrinsic_parameters(const ZOX::X1& handle, float* camera_matrix, float* distortion);
bool intrinsic_parameters(const ZOX::X2& handle, ZOX::CameraID camera_id, float* camera_matrix,
                          float* distortion);

}  // namespace zoxsim::cameras
