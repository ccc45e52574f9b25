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

// These names also exist in X1's source with other types; the unnamed namespace gives each source
// its own. The casts select one overload each, as with_copy and method need a definite member
// pointer.
constexpr auto capture_with = static_cast<bool (Camera::*)(const Options&)>(&Camera::Capture);
constexpr auto capture = static_cast<bool (Camera::*)()>(&Camera::Capture);
// The camera ID comes before the options, so this overload does not fit with_copy, which accepts
// only calls taking a single const record; it is bound through method instead.
constexpr auto capture_2d_with =
    static_cast<bool (Camera::*)(ZOX::CameraID, const Options&)>(&Camera::Capture2D);
constexpr auto capture_2d = static_cast<bool (Camera::*)(ZOX::CameraID)>(&Camera::Capture2D);
constexpr auto start_scan_with = static_cast<bool (Camera::*)(const Options&)>(&Camera::StartFixedLineScan);
constexpr auto start_scan = static_cast<bool (Camera::*)()>(&Camera::StartFixedLineScan);
// The two overloads differ in result as well as parameters: this one returns a new PointMap, the
// other a bool after working on the map it is given.
constexpr auto new_scan_map = static_cast<ZOX::PointMap (Camera::*)()>(&Camera::GetFixedLineScanPointMap);
// Works on the handle inside the caller's PointMap object: whatever the SDK leaves there is what
// that object holds afterwards.
constexpr auto fill_scan_map = static_cast<bool (Camera::*)(ZOX::PointMap&)>(&Camera::GetFixedLineScanPointMap);

// Takes no camera ID, unlike X1's create: the object covers both cameras, and calls about one of
// them, such as Capture2D or the temperature, take the ID themselves.
Camera create(const ZOX::Device& device) { return Camera::Create(device); }

// Python passes the camera ID first, then the selector, and gets (status, temperature), with 0 as
// the temperature if the SDK writes none.
std::tuple<bool, float> temperature_of(Camera& camera, ZOX::CameraID camid, ZOX::CameraTempSelector selector) {
    return with_outs<float>(
        [&](float* temperature) { return camera.GetCameraTemperature(camid, selector, *temperature); });
}

// Starts from zeros (X1 starts from the identity), so a call in which the SDK writes nothing
// returns 16 zeros.
std::tuple<bool, FloatList> extrinsic_matrix_of(Camera& camera, ZOX::CameraID camid) {
    // An untouched buffer has 0 where a rigid transform's last element is 1, so here, unlike on
    // X1, it cannot pass for a real identity pose.
    return extrinsic_from(zero_extrinsic(), [&](float* matrix) { return camera.GetExtrinsicMatrix(camid, matrix); });
}

// The ID chooses whose 9 matrix values and 5 distortion coefficients are returned; both lists keep
// these lengths even when the status is false.
std::tuple<bool, FloatList, FloatList> intrinsic_parameters_of(Camera& camera, ZOX::CameraID camid) {
    return intrinsics_from([&](float* camera_matrix, float* distortion) {
        return camera.GetIntrinsicParameters(camid, camera_matrix, distortion);
    });
}

}  // namespace

// CaptureOptions of X2 and ROI must be registered before this runs, since pybind11 converts the
// default arguments below at once.
void bind_X2(py::module_& m) {
    auto camera_class = bound_class<Camera>(m, "X2");
    // Arguments decide between bindings of one name: GetFixedLineScanPointMap() returns a map,
    // while passing a PointMap returns a flag. Capture2D(cid) already matches the binding with
    // default options because it is registered first, so the order of that pair matters.
    camera_class.def(py::init<>())
        .def_static("Create", &create, py::arg("device"))
        .def_static("Destroy", &Camera::Destroy)
        .def("Open", method<&Camera::Open>)
        .def("IsOpen", method<&Camera::IsOpen>)
        .def("Close", method<&Camera::Close>)
        .def("IsValid", method<&Camera::IsValid>)
        .def("IsPhysicallyConnected", method<&Camera::IsPhysicallyConnected>)
        .def("Capture", &with_copy<Camera, Options, capture_with>)
        .def("Capture", method<capture>)
        .def("StartFixedLineScan", &with_copy<Camera, Options, start_scan_with>)
        .def("StartFixedLineScan", method<start_scan>)
        .def("GetFixedLineScanPointMap", method<new_scan_map>)
        .def("GetFixedLineScanPointMap", method<fill_scan_map>)
        .def("StopFixedLineScan", method<&Camera::StopFixedLineScan>)
        .def("Capture2D", method<capture_2d_with>, py::arg("cid"), py::arg("opts") = Options{})
        .def("Capture2D", method<capture_2d>, py::arg("cid"))
        .def("SetBandwidth", method<&Camera::SetBandwidth>)
        .def("SetCustomTransformation", &with_copy<Camera, Transform, &Camera::SetCustomTransformation>)
        .def("GetCustomTransformation",
             &filled_from_defaults<Camera, Transform, &Camera::GetCustomTransformation>)
        .def("GetCameraResolution", &filled_from_zeros<Camera, ZOX::Size, &Camera::GetCameraResolution>)
        .def("GetImage", method<&Camera::GetImage>)
        .def("GetPointMap", method<&Camera::GetPointMap>)
        .def("GetConfidenceMap", method<&Camera::GetConfidenceMap>)
        .def("GetCorrespondMap", method<&Camera::GetCorrespondMap>)
        .def("SaveEncodedImagesData", method<&Camera::SaveEncodedImagesData>)
        .def("GetDepthMap", method<&Camera::GetDepthMap>)
        .def("AutoWhiteBalance", method<&Camera::AutoWhiteBalance>)
        .def("GetExtrinsicMatrix", &extrinsic_matrix_of)
        .def("GetIntrinsicParameters", &intrinsic_parameters_of)
        .def("GetExposureTimeRange", &range_of<Camera, int, &Camera::GetExposureTimeRange>)
        .def("GetGainRange", &range_of<Camera, float, &Camera::GetGainRange>)
        .def("GetGammaRange", &range_of<Camera, float, &Camera::GetGammaRange>)
        .def("GetCameraTemperature", &temperature_of);
    // Instantiated for this Camera, so the default opts are X2's own CaptureOptions.
    def_settings_roi_and_cover<Camera>(camera_class);
}

}  // namespace pyzox
