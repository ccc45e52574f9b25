#pragma once
// Making, opening, closing and destroying cameras, and their state queries. Each function
// reports failures through the last error and the SDK's failure value.

#include <ZOX/ZOX.h>

#include "cameras/kinds.hpp"

namespace zoxsim::cameras {

// The empty handle with the last error set when the device is stale, cannot open as that kind,
// or lacks the camera (X1: Left or Right only).
ZOX::X1 create_x1(const ZOX::Device& device, ZOX::CameraID camera_id);
ZOX::X2 create_x2(const ZOX::Device& device);

// Closes the camera (stopping a line scan), releases its results and clears the caller's handle.
template <CameraHandle H>
void destroy(H& handle);

template <CameraHandle H>
bool open(const H& handle);
template <CameraHandle H>
bool is_open(const H& handle);
template <CameraHandle H>
void close(const H& handle);
template <CameraHandle H>
bool is_valid(const H& handle);
template <CameraHandle H>
bool is_physically_connected(const H& handle);
template <CameraHandle H>
bool set_bandwidth(const H& handle, float bandwidth);

}  // namespace zoxsim::cameras
