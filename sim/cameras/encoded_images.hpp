#pragma once
// The encoded images of a camera's latest 3-D capture (the camera frames of the projected
// pattern sequence) as one multi-page TIFF: baseline, uncompressed, 8-bit grey, one page per
// frame. X1 writes its camera's frames in sequence order; X2 the left camera's, then the right
// camera's. Each page's ImageDescription names it, e.g. "left camera, pattern 3 of 13: Gray code
// bit 2 of 7"; the sequence is the projector full, dark, the Gray code bits from the most
// significant one, then the phase steps.

#include <ZOX/ZOX.h>

#include "cameras/kinds.hpp"

#include "capture/patterns.hpp"

namespace zoxsim::cameras {

// Frame k of `encoded` is camera (first_camera + k) % 2's, 0 the left one. Throws a Failure;
// replaces an earlier file only once complete.
void write_encoded_images(const char* path, const capture::EncodedImages& encoded, int first_camera);

// Fails (InvalidState) before the camera's first 3-D capture.
template <CameraHandle H>
bool save_encoded_images(const H& handle, const char* path);

}  // namespace zoxsim::cameras
