#pragma once
// Coded circle markers: a disc of radius r0 and, around it after a plain gap, a ring from r1 to
// r2 cut into N equal sectors, each filled in the disc's tone (bit 1) or left plain (bit 0).
// Dark markers on a bright ground and bright ones on a dark ground are both found.
//
// The code: sector bits read in the direction of increasing image angle (clockwise on the
// screen, x right and y down), sector k giving bit k, turned to the smallest of the N cyclic
// rotations, so it does not depend on how the marker lies. A ring with no filled sector is
// not a marker (any dot would be one).

#include <ZOX/Tools.h>

#include <vector>

#include "vision/ellipse.hpp"
#include "vision/gray_image.hpp"

namespace zoxsim::vision {

struct FoundMarker {
    Vec2 centre;    // the centre of the ellipse fitted to the disc's edge, pixels
    int code = 0;
    Ellipse disc;   // the disc's edge (radius r0)
};

// Throws a Failure (invalid argument) for a type that describes no marker: N from 3 to 31,
// 1 < r1/r0 < r2/r0 <= 20.
void check_marker_type(const ZOX::CodedCircleMarkerType& type);

// The markers of the type, ordered by their centre's y, then x. Throws as check_marker_type.
std::vector<FoundMarker> find_markers(const GrayImage& image, const ZOX::CodedCircleMarkerType& type);

// The smallest of the n cyclic rotations of the n-bit word `bits`.
unsigned smallest_rotation(unsigned bits, int n);

}  // namespace zoxsim::vision
