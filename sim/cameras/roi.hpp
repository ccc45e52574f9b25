#pragma once
// Regions of interest as the sensor's readout allows them.
//
// A sensor reads out windows whose corner and size come in steps: x in steps of 4 pixels, y of
// 2, the width in steps of 16 and the height of 4, at least 64 x 32 pixels and at most the
// whole image rounded down to those steps. A side shorter than its nominal step uses steps of
// 1, and a side shorter than the least size has that one size. The all-zero ROI stands for
// "no ROI", the whole image, and is always acceptable.

#include <ZOX/ZOX.h>

#include "cameras/kinds.hpp"

#include <string>

namespace zoxsim::cameras {

class Camera;

// The pixel size of the images the camera's results follow.
ZOX::Size image_size(const Camera& camera);

ZOX::ROIRange roi_range(ZOX::Size image);

// Empty when `roi` is the whole image or lies inside it; what capture options need.
std::string roi_placement_problem(ZOX::Size image, const ZOX::ROI& roi);
// Empty when `roi` also keeps the steps and limits of roi_range(image).
std::string roi_problem(ZOX::Size image, const ZOX::ROI& roi);

// The valid ROI nearest to `roi`: its part inside the image, with corner and size rounded to
// the nearest steps and the size limited to the range, moved back inside the image if the
// rounding took it out. A valid ROI comes back unchanged; the all-zero ROI too.
ZOX::ROI adjust_roi(ZOX::Size image, const ZOX::ROI& roi);

// The SDK functions. Each needs an open camera.
template <CameraHandle H>
bool check_roi(const H& handle, const ZOX::ROI& roi);
// The all-zero ROI with the last error set when the camera is not usable.
template <CameraHandle H>
ZOX::ROI auto_adjust_roi(const H& handle, const ZOX::ROI& roi);
template <CameraHandle H>
bool get_roi_range(const H& handle, ZOX::ROIRange& range);

}  // namespace zoxsim::cameras
