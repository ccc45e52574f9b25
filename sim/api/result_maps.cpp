// The per-pixel result maps of a capture: depth, confidence and correspondence.

#include <ZOX/Maps.h>

#include "core/entry.hpp"
#include "maps/files.hpp"
#include "maps/lifecycle.hpp"

namespace ZOX {

namespace maps = zoxsim::maps;
using zoxsim::in;
using zoxsim::params;

bool DepthMap::IsValid() {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::is_valid(*this); });
}

Size DepthMap::GetSize() {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::size_of(*this); });
}

double* DepthMap::GetDataPtr() {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::data_of(*this); });
}

bool DepthMap::SaveDepthMap(const char* filename, bool isBinary) {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this), in(filename), in(isBinary)),
                                                        [&] { return maps::save_depth_map(*this, filename, isBinary); });
}

bool ConfidenceMap::IsValid() {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::is_valid(*this); });
}

Size ConfidenceMap::GetSize() {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::size_of(*this); });
}

double* ConfidenceMap::GetDataPtr() {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::data_of(*this); });
}

bool CorrespondMap::IsValid() {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::is_valid(*this); });
}

Size CorrespondMap::GetSize() {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::size_of(*this); });
}

double* CorrespondMap::GetDataPtr() {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::data_of(*this); });
}

}  // namespace ZOX
