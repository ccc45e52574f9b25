// X1: one camera of a device working with the projector. Methods are registered in the class's
// order; where two bindings share a name, the first registered is tried first.

#include <ZOX/X1.h>

#include <tuple>

#include "cameras/camera_calls.hpp"
#include "module/bindings.hpp"
#include "module/conventions.hpp"

namespace pyzox {
namespace {

using namespace cameras;
using Camera = ZOX::X1;
using Options = Camera::CaptureOptions;
using Transform = Camera::CustomTransformOptions;

// Capture and Capture2D are overloaded, so their bare addresses name no single function; each cast
// picks one by its signature. The pointers are constexpr because with_copy and method take them as
// template arguments.
constexpr auto capture_with = static_cast<bool (Camera::*)(const Options&)>(&Camera::Capture);
constexpr auto capture = static_cast<bool (Camera::*)()>(&Camera::Capture);
constexpr auto capture_2d_with = static_cast<bool (Camera::*)(const Options&)>(&Camera::Capture2D);
constexpr auto capture_2d = static_cast<bool (Camera::*)()>(&Camera::Capture2D);

// Default arguments are not part of a function pointer, so the registration below names CameraID_0
// for camid itself; Python may then pass the device alone.
Camera create(const ZOX::Device& device, ZOX::CameraID camid) { return Camera::Create(device, camid); }

std::tuple<bool, float> temperature_of(Camera& camera, ZOX::CameraTempSelector selector) {
    // The SDK takes the temperature by reference while with_outs hands out a pointer, hence the
    // dereference. The balance calls below take pointers and pass them straight on.
    return with_outs<float>([&](float* temperature) { return camera.GetCameraTemperature(selector, *temperature); });
}

// The selector is an input next to the out-value, a shape the shared adapters have no template
// for, so the lambda captures it and leaves only the out-pointer to with_outs.
std::tuple<bool, float> balance_ratio_of(Camera& camera, ZOX::BalanceSelector selector) {
    return with_outs<float>([&](float* ratio) { return camera.GetBalanceRatio(selector, ratio); });
}

// range_of accepts only SDK calls whose sole parameters are the two bounds; the selector rules it
// out here. The result has the same form, (status, first, second), with the bounds in the order
// the SDK takes them.
std::tuple<bool, float, float> balance_range_of(Camera& camera, ZOX::BalanceSelector selector) {
    return with_outs<float, float>(
        [&](float* first, float* second) { return camera.GetBalanceRange(selector, first, second); });
}

// Starts from the identity, so a call in which the SDK writes nothing returns the identity.
std::tuple<bool, FloatList> extrinsic_matrix_of(Camera& camera) {
    // The 16 floats are returned whatever the status, so callers must look at the flag before
    // using them. An untouched buffer has ones at indices 0, 5, 10 and 15 and zeros elsewhere.
    return extrinsic_from(identity_extrinsic(), [&](float* matrix) { return camera.GetExtrinsicMatrix(matrix); });
}

// Unlike the extrinsic matrix, these buffers start from zeros: a call in which the SDK writes
// nothing returns nine zeros and five zeros beside the status, which cannot be mistaken for a
// usable camera matrix.
std::tuple<bool, FloatList, FloatList> intrinsic_parameters_of(Camera& camera) {
    // Both parameters are float*, so swapping them would still compile. The order must stay that
    // of intrinsics_from, which passes the 9-float buffer first and the 5-float one second; a swap
    // would send nine values into room for five.
    return intrinsics_from([&](float* camera_matrix, float* distortion) {
        return camera.GetIntrinsicParameters(camera_matrix, distortion);
    });
}

}  // namespace

// Registers the camera with Python, turning out-parameters into tuple items after the status.
// pybind11 converts default arguments to Python objects while this runs, so the types of
// CameraID_0, Options and ROI must be registered beforehand. Those default objects are then shared
// by later calls; the automatic settings, which change their options, therefore go through
// adjusted_with_roi, which works on a copy.
void bind_X1(py::module_& m) {
    // release_gil() stands on each registration so that a slow device call does not stall other
    // Python threads; a function bound this way must not touch Python objects while it runs. For
    // Capture, the overload taking options has no default, so Capture() fails to match it and
    // falls through to the one without arguments. A getter goes through filled_from_defaults where
    // an untouched record should still be meaningful, as with the transform, and through
    // filled_from_zeros for plain results such as the resolution.
    py::class_<Camera>(m, "X1")
        .def(py::init<>(), release_gil())
        .def_static("Create", &create, py::arg("device"), py::arg("camid") = ZOX::CameraID_0, release_gil())
        .def_static("Destroy", &Camera::Destroy, release_gil())
        .def("Open", method<&Camera::Open>, release_gil())
        .def("IsOpen", method<&Camera::IsOpen>, release_gil())
        .def("Close", method<&Camera::Close>, release_gil())
        .def("IsValid", method<&Camera::IsValid>, release_gil())
        .def("IsPhysicallyConnected", method<&Camera::IsPhysicallyConnected>, release_gil())
        .def("Capture", &with_copy<Camera, Options, capture_with>, release_gil())
        .def("Capture", method<capture>, release_gil())
        .def("Capture2D", method<capture_2d_with>, py::arg("opts") = Options{}, release_gil())
        .def("Capture2D", method<capture_2d>, release_gil())
        .def("SetBandwidth", method<&Camera::SetBandwidth>, release_gil())
        .def("SetCustomTransformation", &with_copy<Camera, Transform, &Camera::SetCustomTransformation>,
             release_gil())
        .def("GetCustomTransformation",
             &filled_from_defaults<Camera, Transform, &Camera::GetCustomTransformation>, release_gil())
        .def("GetCameraResolution", &filled_from_zeros<Camera, ZOX::Size, &Camera::GetCameraResolution>,
             release_gil())
        .def("GetImage", method<&Camera::GetImage>, release_gil())
        .def("GetExposureTimeRange", &range_of<Camera, int, &Camera::GetExposureTimeRange>, release_gil())
        .def("GetGainRange", &range_of<Camera, float, &Camera::GetGainRange>, release_gil())
        .def("GetGammaRange", &range_of<Camera, float, &Camera::GetGammaRange>, release_gil())
        .def("GetCameraTemperature", &temperature_of, release_gil())
        .def("GetDepthMap", method<&Camera::GetDepthMap>, release_gil())
        .def("GetPointMap", method<&Camera::GetPointMap>, release_gil())
        .def("GetConfidenceMap", method<&Camera::GetConfidenceMap>, release_gil())
        .def("SaveEncodedImagesData", method<&Camera::SaveEncodedImagesData>, release_gil())
        .def("SetBalanceRatio", method<&Camera::SetBalanceRatio>, release_gil())
        .def("GetBalanceRatio", &balance_ratio_of, release_gil())
        .def("GetBalanceRange", &balance_range_of, release_gil())
        .def("AutoWhiteBalance", method<&Camera::AutoWhiteBalance>, release_gil())
        .def("GetExtrinsicMatrix", &extrinsic_matrix_of, release_gil())
        .def("GetIntrinsicParameters", &intrinsic_parameters_of, release_gil())
        .def("SaveCaptureOptionParameters", method<&Camera::SaveCaptureOptionParameters>, release_gil())
        .def("LoadCaptureOptionParameters",
             &filled_from_defaults<Camera, Options, &Camera::LoadCaptureOptionParameters>, release_gil())
        .def("GetAutoCaptureSetting", &adjusted_with_roi<Camera, &Camera::GetAutoCaptureSetting>,
             py::arg("opts") = Options{}, py::arg("roi") = ZOX::ROI{}, release_gil())
        .def("GetAutoHdrCaptureSetting", &adjusted_with_roi<Camera, &Camera::GetAutoHdrCaptureSetting>,
             py::arg("opts") = Options{}, py::arg("roi") = ZOX::ROI{}, release_gil())
        .def("GetAutoNoiseRemovalSetting", &adjusted<Camera, &Camera::GetAutoNoiseRemovalSetting>, release_gil())
        .def("LoadSettingFromFile", method<&Camera::LoadSettingFromFile>, release_gil())
        .def("SaveSettingToFile", method<&Camera::SaveSettingToFile>, release_gil())
        .def("CheckRoi", method<&Camera::CheckRoi>, release_gil())
        .def("AutoAdjustRoi", method<&Camera::AutoAdjustRoi>, release_gil())
        .def("GetRoiRange", &filled_from_zeros<Camera, ZOX::ROIRange, &Camera::GetRoiRange>, release_gil())
        .def("OpenProtectiveCover", method<&Camera::OpenProtectiveCover>, release_gil())
        .def("CloseProtectiveCover", method<&Camera::CloseProtectiveCover>, release_gil())
        .def("ResetProtectiveCover", method<&Camera::ResetProtectiveCover>, release_gil())
        .def("OpenProtectiveCoverAsync", method<&Camera::OpenProtectiveCoverAsync>, release_gil())
        .def("CloseProtectiveCoverAsync", method<&Camera::CloseProtectiveCoverAsync>, release_gil())
        .def("GetProtectiveCoverStatus",
             &filled_from_zeros<Camera, ZOX::ProtectiveCoverStatus, &Camera::GetProtectiveCoverStatus>,
             release_gil());
}

}  // namespace pyzox
