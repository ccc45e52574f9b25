#pragma once
// A camera's parameters: resolution, ranges, temperatures, white balance, calibration and the
// custom transformation. Out-parameters are written only on success.

#include <ZOX/ZOX.h>

#include "cameras/kinds.hpp"

namespace zoxsim::cameras {

template <CameraHandle H>
bool set_custom_transformation(const H& handle, const TransformOf<H>& options);
template <CameraHandle H>
bool get_custom_transformation(const H& handle, TransformOf<H>& options);

template <CameraHandle H>
bool camera_resolution(const H& handle, ZOX::Size& resolution);
template <CameraHandle H>
bool exposure_time_range(const H& handle, int* min_time, int* max_time);
template <CameraHandle H>
bool gain_range(const H& handle, float* min_gain, float* max_gain);
template <CameraHandle H>
bool gamma_range(const H& handle, float* min_gamma, float* max_gamma);
bool camera_temperature(const ZOX::X1& handle, ZOX::CameraTempSelector selector, float& temperature);
bool camera_temperature(const ZOX::X2& handle, ZOX::CameraID camera_id, ZOX::CameraTempSelector selector,
                        float& temperature);

bool set_balance_ratio(const ZOX::X1& handle, ZOX::BalanceSelector selector, float ratio);
bool get_balance_ratio(const ZOX::X1& handle, ZOX::BalanceSelector selector, float* ratio);
bool balance_range(const ZOX::X1& handle, ZOX::BalanceSelector selector, float* min_ratio, float* max_ratio);
template <CameraHandle H>
bool auto_white_balance(const H& handle, int iterations, const OptionsOf<H>& options,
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
