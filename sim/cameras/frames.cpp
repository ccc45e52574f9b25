/*
 * Reduces a camera's transform settings to one 4x4 matrix that takes points from the view camera's
 * frame to the output frame. transform_problem judges the user's matrix and output_from_view
 * builds the result without checking it again, so the check has to come first. A custom selection
 * outranks the capture option transform_to_camera, which counts only while the custom transform is
 * disabled.
 */
#include "cameras/frames.hpp"

#include <cmath>

#include "capture/optics.hpp"

namespace zoxsim::cameras {
namespace {

using scene::Mat4;

std::string matrix_problem(const double (&values)[16]) {
    const Mat4 m = capture::from_row_major(values);
    if (!m.allFinite()) return "the transform must be finite";
    // The comparison is exact, so a last row of 0 0 0 1.0001 is refused.
    if (m.row(3) != Eigen::RowVector4d(0.0, 0.0, 0.0, 1.0)) return "the transform's last row must be 0 0 0 1";
    // Negated so that a NaN determinant, which huge finite entries can produce, is refused too. A
    // uniform scale of 0.001 (metres to kilometres) has determinant 1e-9 and passes; 0.00005 gives
    // 1.25e-13 and fails.
    if (!(std::abs(m.topLeftCorner<3, 3>().determinant()) > 1e-12)) return "the transform must be invertible";
    return "";
}

// The world frame of the scene (the table, z up) serves as the calibration board's frame.
Mat4 world_from_view(const Camera& camera) {
    return camera.model().rig.cameras[camera.view()].world_from_camera.matrix();
}

}  // namespace

std::string transform_problem(const ZOX::X1::CustomTransformOptions& t) {
    using T = ZOX::X1::CustomTransformOptions;
    if (t.coordinate_select > T::CoordinateSelect_CaliBoard)
        return "coordinate_select must be Disabled, Camera or CaliBoard (got " +
               std::to_string(static_cast<unsigned>(t.coordinate_select)) + ")";
    // A disabled transform may hold anything, even all zeros, since its matrix is not read.
    return t.coordinate_select == T::CoordinateSelect_Disabled ? "" : matrix_problem(t.transform);
}

std::string transform_problem(const ZOX::X2::CustomTransformOptions& t) {
    using T = ZOX::X2::CustomTransformOptions;
    if (t.coordinate_select > T::CoordinateSelect_CaliBoard)
        return "coordinate_select must be Disabled, CameraLeft, CameraRight or CaliBoard (got " +
               std::to_string(static_cast<unsigned>(t.coordinate_select)) + ")";
    return t.coordinate_select == T::CoordinateSelect_Disabled ? "" : matrix_problem(t.transform);
}

capture::Problem output_from_view(const Camera& camera, const ZOX::X1::CaptureOptions& options,
                                  const ZOX::X1::CustomTransformOptions& transform, Mat4& result) {
    using T = ZOX::X1::CustomTransformOptions;
    const capture::Rig& rig = camera.model().rig;
    switch (transform.coordinate_select) {
        case T::CoordinateSelect_Camera:
            result = capture::from_row_major(transform.transform);
            return {};
        case T::CoordinateSelect_CaliBoard:
            // The right-hand factor applies first: view camera to world, then the user's matrix
            // from there.
            result = capture::from_row_major(transform.transform) * world_from_view(camera);
            return {};
        default:
            result = options.transform_to_camera ? Mat4::Identity() : rig.camera_to_projector(camera.view());
            return {};
    }
}

capture::Problem output_from_view(const Camera& camera, const ZOX::X2::CaptureOptions& options,
                                  const ZOX::X2::CustomTransformOptions& transform, Mat4& result) {
    using T = ZOX::X2::CustomTransformOptions;
    const capture::Rig& rig = camera.model().rig;
    switch (transform.coordinate_select) {
        case T::CoordinateSelect_CameraLeft:
            result = capture::from_row_major(transform.transform);
            return {};
        case T::CoordinateSelect_CameraRight:
            // The user's matrix is relative to the right camera, so points go from camera 0 to
            // camera 1 before it applies.
            result = capture::from_row_major(transform.transform) * rig.camera_to_camera(0, 1);
            return {};
        case T::CoordinateSelect_CaliBoard:
            result = capture::from_row_major(transform.transform) * world_from_view(camera);
            return {};
        default: break;
    }
    // Reached only with no custom frame selected, so a bad transform_to_camera goes unreported
    // while one is.
    switch (options.transform_to_camera) {
        case ZOX::CameraID_Left: result = Mat4::Identity(); return {};
        case ZOX::CameraID_Right: result = rig.camera_to_camera(0, 1); return {};
        default:
            return {ErrorCode::InvalidArgument, "transform_to_camera must be CameraID_Left or CameraID_Right (got " +
                                                    camera_id_text(options.transform_to_camera) + ")"};
    }
}

}  // namespace zoxsim::cameras
