#pragma once
// The frame a camera gives its points in: the view camera's, the projector's (X1 with
// transform_to_camera false), the other camera's (X2), or a user's (the custom transformation,
// relative to a camera or to the calibration board, which is the table's world frame).

#include <ZOX/ZOX.h>

#include <string>

#include "cameras/camera.hpp"
#include "capture/settings.hpp"
#include "scene/geometry.hpp"

namespace zoxsim::cameras {

// Empty when the transformation can be used, else what is wrong with it: a selection the
// enumeration lacks, or (when enabled) a matrix that is not finite, affine and invertible.
std::string transform_problem(const ZOX::X1::CustomTransformOptions& transform);
std::string transform_problem(const ZOX::X2::CustomTransformOptions& transform);

// Maps the view camera's points into the output frame; a problem for an X2 transform_to_camera
// other than Left or Right.
capture::Problem output_from_view(const Camera& camera, const ZOX::X1::CaptureOptions& options,
                                  const ZOX::X1::CustomTransformOptions& transform, scene::Mat4& result);
capture::Problem output_from_view(const Camera& camera, const ZOX::X2::CaptureOptions& options,
                                  const ZOX::X2::CustomTransformOptions& transform, scene::Mat4& result);

}  // namespace zoxsim::cameras
