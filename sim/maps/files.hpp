#pragma once
// Loading and saving images and maps (formats in sim/io). Like the functions of lifecycle.hpp,
// these report failures through the last error and the failure value, and never throw a
// Failure. A failed save leaves any earlier file at the path as it was.

#include <ZOX/Maps.h>

namespace zoxsim::maps {

// PNG: grey files give Mono8 images, colour files BGR8.
ZOX::Image load_image(const char* path);
bool save_image(const ZOX::Image& image, const char* path);

// PLY: an organised PointsOnly map of `size` (the file must hold width * height vertices),
// converted from `unit` to metres.
ZOX::PointMap load_point_map(const char* path, ZOX::Size size, ZOX::PointMapUnit::Enum unit);
// PLY in `unit`, binary little-endian or ASCII, coloured by `colours` unless that is the empty
// image handle; the image must be live and of the point map's size.
bool save_point_map(const ZOX::PointMap& point_map, const char* path, ZOX::PointMapUnit::Enum unit, bool binary,
                    const ZOX::Image& colours);

// A 32-bit float TIFF when binary, text otherwise.
bool save_depth_map(const ZOX::DepthMap& depth_map, const char* path, bool binary);

}  // namespace zoxsim::maps
