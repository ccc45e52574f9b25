#pragma once

// Every handle class of the library (Device, X1, X2, Image, PointMap, DepthMap, ConfidenceMap,
// CorrespondMap) is an opaque 8-byte value: two 32-bit words whose meaning belongs to the
// library, all zero for the empty handle. Copies are byte copies and refer to the same object;
// an object ends only through its class's Destroy function, never when a copy goes away.
//
// The words are private. The library reaches them through zoxsim::HandleAccess, the one friend
// every handle class names.

#include <cstdint>
#include <type_traits>

#include "ZOX/Platform.h"

namespace zoxsim {
struct HandleAccess;
}  // namespace zoxsim
