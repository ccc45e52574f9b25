#pragma once
// The control interface's result maps, used by zoxsim.depth_map() and its siblings: maps made
// from a script's values, living until zoxsim.reset(). Not part of the camera SDK.

#include <ZOX/Maps.h>
#include <ZOX/Platform.h>

namespace zoxsim::control {

// Copies `values` (width * height of them; twice that for the correspondence map, two per
// pixel), row after row. Throws std::invalid_argument for a size the map refuses.
ZOX_API ZOX::DepthMap make_depth_map(ZOX::Size size, const double* values);
ZOX_API ZOX::ConfidenceMap make_confidence_map(ZOX::Size size, const double* values);
ZOX_API ZOX::CorrespondMap make_correspond_map(ZOX::Size size, const double* values);

}  // namespace zoxsim::control
