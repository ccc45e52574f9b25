#pragma once
// Where coded markers lie in space: found in an image, their centres taken from the point map
// captured with it.

#include <ZOX/Tools.h>

#include <map>
#include <vector>

#include "vision/surface.hpp"

namespace zoxsim::vision {

// Marker code -> 3-D centre (metres, the point map's frame) of every marker with a usable
// surface around it. A code seen more than once in the image is left out: it cannot be
// matched. Throws a Failure for stale handles, images of other types or sizes, and bad types.
std::map<int, Vec3> marker_positions(const ZOX::PointMap& pointmap, const ZOX::Image& image,
                                     const ZOX::CodedCircleMarkerType& type);

// The positions of the codes both maps hold, in code order.
struct MatchedPositions {
    std::vector<Vec3> first, second;
};
MatchedPositions match_codes(const std::map<int, Vec3>& first, const std::map<int, Vec3>& second);

}  // namespace zoxsim::vision
