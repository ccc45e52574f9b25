// Point maps: creation, files, clones and destruction.

#include <ZOX/Maps.h>

#include "core/entry.hpp"
#include "maps/files.hpp"
#include "maps/lifecycle.hpp"

namespace ZOX {

namespace maps = zoxsim::maps;
using zoxsim::in;
using zoxsim::params;

PointMap PointMap::Create(PointMapType::Enum type, Size size, double* data, bool copy) {
    return zoxsim::entry<zoxsim::this_function()>(params(in(type), in(size), zoxsim::data(data), in(copy)),
                                                  [&] { return maps::create<PointMap>(type, size, data, copy); });
}

PointMap PointMap::CreateFromFile(const char* filename, Size size, PointMapUnit::Enum unit) {
    return zoxsim::entry<zoxsim::this_function()>(params(in(filename), in(size), in(unit)),
                                                          [&] { return maps::load_point_map(filename, size, unit); });
}

void PointMap::Destroy(PointMap pointmap, bool no_reuse) {
    zoxsim::entry<zoxsim::this_function()>(params(in(pointmap), in(no_reuse)),
                                            [&] { maps::destroy(pointmap, no_reuse); });
}

bool PointMap::IsValid() const {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::is_valid(*this); });
}

Size PointMap::GetSize() const {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::size_of(*this); });
}

PointMap PointMap::Clone() const {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::clone(*this); });
}

double* PointMap::GetPointDataPtr() {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)), [&] { return maps::data_of(*this); });
}

double* PointMap::GetNormalDataPtr() {
    return zoxsim::entry<zoxsim::this_function()>(params(in(*this)),
                                                            [&] { return maps::normal_data(*this); });
}

bool PointMap::Save(const char* filename, PointMapUnit::Enum unit, bool isBinary, const Image& image) {
    return zoxsim::entry<zoxsim::this_function()>(
        params(in(*this), in(filename), in(unit), in(isBinary), in(image)),
        [&] { return maps::save_point_map(*this, filename, unit, isBinary, image); });
}

}  // namespace ZOX
