#pragma once
// Depth maps as files, values in metres and NaN where there is no point:
// - binary: a baseline TIFF, uncompressed, one 32-bit IEEE float sample per pixel, one strip;
// - text: one line per row, values separated by single spaces in the shortest form that reads
//   back to the same double, "nan" where there is no point.
// Both replace an earlier file only once complete, and throw a Failure.

#include <ZOX/Types.h>

#include <string>

namespace zoxsim::io {

void write_depth_tiff(const char* path, ZOX::Size size, const double* values);
void write_depth_text(const char* path, ZOX::Size size, const double* values);

}  // namespace zoxsim::io
