// Moving a point map by a rotation and translation, and the accuracy test on a board of circles.

#include <ZOX/Maps.h>
#include <ZOX/Tools.h>

#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

#include "module/bindings.hpp"
#include "module/conventions.hpp"
#include "tools/arguments.hpp"

namespace pyzox {
namespace {

constexpr std::size_t kRotationValues = 9;  // 3 x 3, row after row
constexpr std::size_t kTranslationValues = 3;

// The point map is the argument's own, so the SDK moves the points of that handle.
void transform_point_cloud(const double_array& rotation, const double_array& translation, ZOX::PointMap& pointmap) {
    const double* r = values_of(rotation, kRotationValues, "TransformPointCloud: rotation");
    const double* t = values_of(translation, kTranslationValues, "TransformPointCloud: translation");
    ZOX::TransformPointCloud(r, t, pointmap);
}

// The floats the SDK writes for a rows x cols board, `per_point` for each point.
std::size_t board_values(int rows, int cols, int per_point) { return grid_values(rows, cols, per_point); }

float* storage_of(std::vector<float>& values) { return values.empty() ? nullptr : values.data(); }

using AccuracyResult = std::tuple<int, std::vector<float>, std::vector<float>, float, float>;

// (status, 2-D centres, 3-D centres, the two figures), the lists always of their full length.
AccuracyResult test_accuracy(const ZOX::Image& image, const ZOX::PointMap& pointmap, const float* intrinsic,
                             const float* distortion, int rows, int cols, float spacing) {
    std::vector<float> image_points(board_values(rows, cols, 2));
    std::vector<float> board_points(board_values(rows, cols, 3));
    float mean_error = 0.0f;
    float max_error = 0.0f;
    const int status = ZOX::TestAccuracy(image, pointmap, intrinsic, distortion, rows, cols, spacing,
                                         storage_of(image_points), storage_of(board_points), mean_error, max_error);
    return {status, std::move(image_points), std::move(board_points), mean_error, max_error};
}

// The camera's own calibration: no intrinsic and no distortion.
AccuracyResult accuracy_with_camera_calibration(const ZOX::Image& image, const ZOX::PointMap& pointmap, int rows,
                                                int cols, float spacing) {
    return test_accuracy(image, pointmap, nullptr, nullptr, rows, cols, spacing);
}

// Empty lists pass null, as the camera's own calibration does.
AccuracyResult accuracy_with_given_calibration(const ZOX::Image& image, const ZOX::PointMap& pointmap,
                                               const std::vector<float>& intrinsic,
                                               const std::vector<float>& distortion, int rows, int cols,
                                               float spacing) {
    return test_accuracy(image, pointmap, values_of(intrinsic, kIntrinsicValues, "TestAccuracy: intrinsic"),
                         values_of(distortion, kDistortionValues, "TestAccuracy: distortion"), rows, cols, spacing);
}

}  // namespace

void bind_TransformPointCloud(py::module_& m) { def(m, "TransformPointCloud", &transform_point_cloud); }

void bind_TestAccuracy_camera_calibration(py::module_& m) {
    def(m, "TestAccuracy", &accuracy_with_camera_calibration);
}

void bind_TestAccuracy_given_calibration(py::module_& m) {
    def(m, "TestAccuracy", &accuracy_with_given_calibration);
}

}  // namespace pyzox
