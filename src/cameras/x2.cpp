// X2: both cameras of a device working with the projector. Methods are registered in the class's
// order; where two bindings share a name, the first registered is tried first.

#include <ZOX/X2.h>

#include <tuple>

#include "cameras/camera_calls.hpp"
#include "module/bindings.hpp"
#include "module/conventions.hpp"

namespace pyzox {
namespace {

using namespace cameras;
using Camera = ZOX::X2;
using Options = Camera::CaptureOptions;
using Transform = Camera::CustomTransformOptions;

// Each SDK name here is overloaded, so a bare `&Camera::Capture` is ambiguous as a template
// argument. The cast selects one signature, and constexpr makes the result usable in `method<...>`
// and `with_copy<...>`. A signature the SDK does not offer stops the build here instead of binding
// another overload.
constexpr auto capture_with = static_cast<bool (Camera::*)(const Options&)>(&Camera::Capture);
constexpr auto capture = static_cast<bool (Camera::*)()>(&Camera::Capture);
// The camera id comes before the options, and `method` keeps that parameter list as it is. The
// options stay a const reference all the way, so the SDK reads the object pybind11 holds for the
// argument or for the default, not a copy made by the wrapper.
constexpr auto capture_2d_with =
    static_cast<bool (Camera::*)(ZOX::CameraID, const Options&)>(&Camera::Capture2D);
constexpr auto capture_2d = static_cast<bool (Camera::*)(ZOX::CameraID)>(&Camera::Capture2D);
constexpr auto start_scan_with = static_cast<bool (Camera::*)(const Options&)>(&Camera::StartFixedLineScan);
constexpr auto start_scan = static_cast<bool (Camera::*)()>(&Camera::StartFixedLineScan);
// This overload hands back the map handle itself, with no status beside it, while the overload
// below returns only a bool. In Python the result type therefore depends on the argument:
// `GetFixedLineScanPointMap()` gives a new PointMap object, `GetFixedLineScanPointMap(map)` gives
// True or False.
constexpr auto new_scan_map = static_cast<ZOX::PointMap (Camera::*)()>(&Camera::GetFixedLineScanPointMap);
// Works on the handle inside the caller's PointMap object: whatever the SDK leaves there is what
// that object holds afterwards.
constexpr auto fill_scan_map = static_cast<bool (Camera::*)(ZOX::PointMap&)>(&Camera::GetFixedLineScanPointMap);

// The reference parameter makes pybind11 refuse None with a TypeError before the SDK is called.
// The camera is returned by value, so the new Python object holds its own Camera.
Camera create(const ZOX::Device& device) { return Camera::Create(device); }

// Python has no reference out-parameters, so the reading comes back in the result tuple: the SDK's
// status first, then the temperature.
std::tuple<bool, float> temperature_of(Camera& camera, ZOX::CameraID camid, ZOX::CameraTempSelector selector) {
    // `with_outs` supplies the address of a float already set to zero, and the lambda dereferences
    // it because the SDK call takes the float itself. If the SDK fails without writing, Python
    // gets (False, 0.0), so 0.0 counts as a reading only when the status is True.
    return with_outs<float>(
        [&](float* temperature) { return camera.GetCameraTemperature(camid, selector, *temperature); });
}

// Starts from zeros (X1 starts from the identity), so a call in which the SDK writes nothing
// returns 16 zeros.
std::tuple<bool, FloatList> extrinsic_matrix_of(Camera& camera, ZOX::CameraID camid) {
    // The lambda fixes the camera id and leaves the helper a call that needs just the float array.
    // It captures by reference, which holds because `camera` and `camid` live until this function
    // returns.
    return extrinsic_from(zero_extrinsic(), [&](float* matrix) { return camera.GetExtrinsicMatrix(camid, matrix); });
}

// The result is the status, then the camera matrix, then the distortion values. Callers unpack by
// position, so this order is part of the Python interface.
std::tuple<bool, FloatList, FloatList> intrinsic_parameters_of(Camera& camera, ZOX::CameraID camid) {
    // One SDK call fills both arrays, so the two lists belong to the same answer. Both pointers
    // are plain `float*`: swapping them would still compile and would exchange the lists without
    // any error.
    return intrinsics_from([&](float* camera_matrix, float* distortion) {
        return camera.GetIntrinsicParameters(camid, camera_matrix, distortion);
    });
}

}  // namespace

// Must run after the capture options and ROI classes are registered. pybind11 turns defaults such
// as `Options{}` and `ZOX::ROI{}` into Python objects while the method is being added, not when it
// is called, so an unregistered type would make the import fail.
void bind_X2(py::module_& m) {
    // The lock release is set per method, so a new entry needs its own `release_gil()` or it
    // blocks other Python threads for the length of the SDK call. Names given with `py::arg`, such
    // as `cid`, `opts` and `roi`, can be used as keywords, and renaming one breaks such callers;
    // entries without them take positional arguments only.
    py::class_<Camera>(m, "X2")
        .def(py::init<>(), release_gil())
        .def_static("Create", &create, py::arg("device"), release_gil())
        .def_static("Destroy", &Camera::Destroy, release_gil())
        .def("Open", method<&Camera::Open>, release_gil())
        .def("IsOpen", method<&Camera::IsOpen>, release_gil())
        .def("Close", method<&Camera::Close>, release_gil())
        .def("IsValid", method<&Camera::IsValid>, release_gil())
        .def("IsPhysicallyConnected", method<&Camera::IsPhysicallyConnected>, release_gil())
        .def("Capture", &with_copy<Camera, Options, capture_with>, release_gil())
        .def("Capture", method<capture>, release_gil())
        .def("StartFixedLineScan", &with_copy<Camera, Options, start_scan_with>, release_gil())
        .def("StartFixedLineScan", method<start_scan>, release_gil())
        .def("GetFixedLineScanPointMap", method<new_scan_map>, release_gil())
        .def("GetFixedLineScanPointMap", method<fill_scan_map>, release_gil())
        .def("StopFixedLineScan", method<&Camera::StopFixedLineScan>, release_gil())
        .def("Capture2D", method<capture_2d_with>, py::arg("cid"), py::arg("opts") = Options{}, release_gil())
        .def("Capture2D", method<capture_2d>, py::arg("cid"), release_gil())
        .def("SetBandwidth", method<&Camera::SetBandwidth>, release_gil())
        .def("SetCustomTransformation", &with_copy<Camera, Transform, &Camera::SetCustomTransformation>,
             release_gil())
        .def("GetCustomTransformation",
             &filled_from_defaults<Camera, Transform, &Camera::GetCustomTransformation>, release_gil())
        .def("GetCameraResolution", &filled_from_zeros<Camera, ZOX::Size, &Camera::GetCameraResolution>,
             release_gil())
        .def("GetImage", method<&Camera::GetImage>, release_gil())
        .def("GetPointMap", method<&Camera::GetPointMap>, release_gil())
        .def("GetConfidenceMap", method<&Camera::GetConfidenceMap>, release_gil())
        .def("GetCorrespondMap", method<&Camera::GetCorrespondMap>, release_gil())
        .def("SaveEncodedImagesData", method<&Camera::SaveEncodedImagesData>, release_gil())
        .def("GetDepthMap", method<&Camera::GetDepthMap>, release_gil())
        .def("AutoWhiteBalance", method<&Camera::AutoWhiteBalance>, release_gil())
        .def("GetExtrinsicMatrix", &extrinsic_matrix_of, release_gil())
        .def("GetIntrinsicParameters", &intrinsic_parameters_of, release_gil())
        .def("GetExposureTimeRange", &range_of<Camera, int, &Camera::GetExposureTimeRange>, release_gil())
        .def("GetGainRange", &range_of<Camera, float, &Camera::GetGainRange>, release_gil())
        .def("GetGammaRange", &range_of<Camera, float, &Camera::GetGammaRange>, release_gil())
        .def("GetCameraTemperature", &temperature_of, release_gil())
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
