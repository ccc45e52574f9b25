// An external 2-D camera used beside the 3-D camera: its pose from three views of a board, and a
// point map as that camera sees it.

#include <ZOX/Maps.h>
#include <ZOX/Tools.h>

#include <array>
#include <cstddef>
#include <tuple>
#include <vector>

#include "module/bindings.hpp"
#include "module/conventions.hpp"
#include "tools/arguments.hpp"

namespace pyzox {
namespace {

constexpr std::size_t kExtrinsicValues = 16;  // 4 x 4, row after row

using Extrinsic = std::array<float, kExtrinsicValues>;

// One byte per pixel of the external camera; a size without pixels needs none.
std::size_t external_image_bytes(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// The matrix and the error are returned whatever the status, zeros where the SDK wrote nothing.
std::tuple<bool, std::vector<float>, double> extrinsic_matrix(
    const ZOX::Image& image1, const ZOX::PointMap& pointmap1, const byte_array& external1,
    const ZOX::Image& image2, const ZOX::PointMap& pointmap2, const byte_array& external2,
    const ZOX::Image& image3, const ZOX::PointMap& pointmap3, const byte_array& external3, int width, int height,
    const std::vector<float>& intrinsic, const std::vector<float>& distortion) {
    const std::size_t bytes = external_image_bytes(width, height);
    const unsigned char* pixels1 = values_of(external1, bytes, "GetExternalCameraExtrinsicMatrix: external image 1");
    const unsigned char* pixels2 = values_of(external2, bytes, "GetExternalCameraExtrinsicMatrix: external image 2");
    const unsigned char* pixels3 = values_of(external3, bytes, "GetExternalCameraExtrinsicMatrix: external image 3");
    const float* camera = values_of(intrinsic, kIntrinsicValues, "GetExternalCameraExtrinsicMatrix: intrinsic");
    const float* lens = values_of(distortion, kDistortionValues, "GetExternalCameraExtrinsicMatrix: distortion");

    auto [status, matrix, error] = with_outs<Extrinsic, double>([&](Extrinsic* extrinsic, double* residual) {
        return ZOX::GetExternalCameraExtrinsicMatrix(image1, pointmap1, pixels1, image2, pointmap2, pixels2, image3,
                                                     pointmap3, pixels3, width, height, camera, lens,
                                                     extrinsic->data(), *residual) != 0;
    });
    return {status, std::vector<float>(matrix.begin(), matrix.end()), error};
}

ZOX::PointMap external_point_map(const ZOX::PointMap& pointmap, int width, int height,
                                 const std::vector<float>& intrinsic, const std::vector<float>& distortion,
                                 const std::vector<float>& extrinsic) {
    const float* camera = values_of(intrinsic, kIntrinsicValues, "GetExternalCameraPointMap: intrinsic");
    const float* lens = values_of(distortion, kDistortionValues, "GetExternalCameraPointMap: distortion");
    const float* pose = values_of(extrinsic, kExtrinsicValues, "GetExternalCameraPointMap: extrinsic");
    return ZOX::GetExternalCameraPointMap(pointmap, width, height, camera, lens, pose);
}

}  // namespace

void bind_GetExternalCameraExtrinsicMatrix(py::module_& m) {
    def(m, "GetExternalCameraExtrinsicMatrix", &extrinsic_matrix);
}

void bind_GetExternalCameraPointMap(py::module_& m) {
    def(m, "GetExternalCameraPointMap", &external_point_map);
}

}  // namespace pyzox
