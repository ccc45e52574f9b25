// The transform between two cameras that see the same coded circle markers.

#include <ZOX/Maps.h>
#include <ZOX/Tools.h>

#include <array>
#include <tuple>

#include "module/arrays.hpp"
#include "module/bindings.hpp"
#include "module/conventions.hpp"

namespace pyzox {
namespace {

using Rotation = std::array<double, 9>;  // row after row
using Translation = std::array<double, 3>;

// The arrays are new and own their values: zeros where the SDK wrote nothing, whatever its status.
std::tuple<int, double_array_result, double_array_result> two_camera_transform(
    const ZOX::PointMap& pointmap1, const ZOX::Image& image1, const ZOX::PointMap& pointmap2,
    const ZOX::Image& image2, const ZOX::CodedCircleMarkerType& type) {
    auto [status, rotation, translation] = with_outs<Rotation, Translation>([&](Rotation* r, Translation* t) {
        return ZOX::GetTwoCameraTransformByCodedCircleMarker(pointmap1, image1, pointmap2, image2, type, r->data(),
                                                             t->data());
    });
    return {status, {{3, 3}, {rotation.begin(), rotation.end()}}, {{3}, {translation.begin(), translation.end()}}};
}

}  // namespace

void bind_GetTwoCameraTransformByCodedCircleMarker(py::module_& m) {
    def(m, "GetTwoCameraTransformByCodedCircleMarker", &two_camera_transform);
}

}  // namespace pyzox
