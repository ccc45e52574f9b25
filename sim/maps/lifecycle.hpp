#pragma once
// What the SDK's image and map functions do, for every kind (H is ZOX::Image, ZOX::PointMap,
// ZOX::DepthMap, ZOX::ConfidenceMap or ZOX::CorrespondMap). Each function reports failures
// through the last error and returns the failure value (false, the empty handle, a 0 x 0
// size, a null pointer); none throws a Failure.

#include <ZOX/Maps.h>

#include <cstddef>

#include "maps/kinds.hpp"

namespace zoxsim::maps {

template <class H>
using ElementOf = typename Kind<H>::Element;
template <class H>
using FormatOf = typename Kind<H>::Format;

// With copy false and a data pointer, the object uses the caller's memory in place. Otherwise
// it gets memory of its own, copied from data, or blank when data is null (images zero,
// point maps invalid points).
template <class H>
H create(FormatOf<H> format, ZOX::Size size, ElementOf<H>* data, bool copy);

// no_reuse false lets the memory serve a later object of the same byte size. False, with the
// last error set, when the handle is not live.
template <class H>
bool destroy(const H& handle, bool no_reuse);

template <class H>
bool is_valid(const H& handle);
template <class H>
ZOX::Size size_of(const H& handle);
template <class H>
ElementOf<H>* data_of(const H& handle);
template <class H>
H clone(const H& handle);

ZOX::ImageType::Enum image_type(const ZOX::Image& image);
// Null, without an error, for a point map that carries no normals.
double* normal_data(const ZOX::PointMap& point_map);

// The texts of the type enumerations; null, with the last error set, for an unknown value.
const char* image_type_name(ZOX::ImageType::Enum type);
const char* point_map_type_name(ZOX::PointMapType::Enum type);
// 0 for None; 0 with the last error set for an unknown value.
std::size_t pixel_size(ZOX::ImageType::Enum type);

}  // namespace zoxsim::maps
