#pragma once
// Capture settings worked out from the scene, as a device's automatic functions do: a few
// quick test renders of what the camera sees, measured inside the ROI.
//
// - Capture: the exposure (and, where the longest exposure is not enough, the gain) that
//   brings the bright part of the ROI, the 99th percentile of its pattern level, to 90 % of what
//   the mode can take without overexposure; the projector is dimmed if even the shortest
//   exposure is too bright. The 2-D image's exposure and gain are set the same way from its
//   levels.
// - HDR: two or three exposures that span the ROI's bright (99.5th percentile) and dark (10th
//   percentile) parts, each brought to the same target, at least twice apart; three when they
//   lie more than 4 times apart, with the middle one at their geometric mean.
// - Noise removal: a neighbourhood radius of three point spacings (or three noise sigmas, if
//   larger) at the ROI's median depth, and the number of neighbours a surface gives within it,
//   of which a point must keep a quarter (as one in a corner of a surface does); automatic noise
//   removal is switched off so the values take effect.
//
// Each writes only the out-record, and only on success. The record must be one the camera
// can capture with; an ROI with zero width or height means the whole image.

#include <ZOX/ZOX.h>

#include "cameras/kinds.hpp"

namespace zoxsim::cameras {

template <CameraHandle H>
bool auto_capture_setting(const H& handle, OptionsOf<H>& options, const ZOX::ROI& roi);
template <CameraHandle H>
bool auto_hdr_capture_setting(const H& handle, OptionsOf<H>& options, const ZOX::ROI& roi);
template <CameraHandle H>
bool auto_noise_removal_setting(const H& handle, OptionsOf<H>& options);

}  // namespace zoxsim::cameras
