#pragma once
// Camera setting files: what a camera keeps (its capture options, custom transformation,
// white balance and bandwidth) as a JSON document written from the record descriptions.
//
//     {
//       "format": "ZOX camera settings",
//       "version": 1,
//       "camera": "X1",                        // or "X2"
//       "device": "ZOX Duo M", "serial_number": "ZXD2M2304001",   // for the reader; not checked
//       "settings": {
//         "capture_options": { every field of ZOX::X1::CaptureOptions, in record order },
//         "custom_transformation": { "coordinate_select": 0, "transform": [16 numbers, row after row] },
//         "white_balance": { "red": 1.0, "green": 1.0, "blue": 1.0 },   // X1 only
//         "bandwidth": 1000.0
//       }
//     }
//
// Enumerations are their numbers, floats the shortest decimal that reads back to the same
// value, so a file loads back exactly. Loading takes a file only whole: every field present,
// none unknown, each of its type and in the camera's ranges, for this camera kind and this
// format version; anything else fails with a file error naming the problem and changes nothing.
// Saving replaces an earlier file only once the new one is complete.

#include <ZOX/ZOX.h>

#include "cameras/kinds.hpp"

namespace zoxsim::cameras {

template <CameraHandle H>
bool save_setting_file(const H& handle, const char* path);
template <CameraHandle H>
bool load_setting_file(const H& handle, const char* path);

}  // namespace zoxsim::cameras
