#pragma once
// Making, opening, closing and destroying cameras, and their state queries. Each function
// reports failures through the last error and the SDK's failure value.

#include <ZOX/ZOX.h>

namespace zoxsim::cameras {

// The empty handle with the last error set when the device is stale, cannot open as that kind,
// or lacks the camera (X1: Left or Right only).
ZOX::X1 create_x1(const ZOX::Device& device, ZOX::CameraID camera_id);
ZOX::X2 create_x2(const ZOX::Device& device);

// Closes the camera (stopping a line scan), releases its results and clears the caller's handle.
void destroy(ZOX::X1& handle);
void destroy(ZOX::X2& handle);

bool open(const ZOX::X1& handle);
bool open(const ZOX::X2& handle);
bool is_open(const ZOX::X1& handle);
bool is_open(const ZOX::X2& handle);
void close(const ZOX::X1& handle);
void close(const ZOX::X2& handle);
bool is_valid(const ZOX::X1& handle);
bool is_valid(const ZOX::X2& handle);
bool is_physically_connected(const ZOX::X1& handle);
bool is_physically_connected(const ZOX::X2& handle);
bool set_bandwidth(const ZOX::X1& handle, float bandwidth);
bool set_bandwidth(const ZOX::X2& handle, float bandwidth);

}  // namespace zoxsim::cameras
