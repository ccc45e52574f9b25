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

// Capture and Capture2D are overloaded, so their bare addresses are ambiguous; each cast picks one
// overload by its parameter list. The results are constexpr because they serve as template
// arguments of with_copy and method, which must be constant expressions.
constexpr auto capture_with = static_cast<bool (Camera::*)(const Options&)>(&Camera::Capture);
constexpr auto capture = static_cast<bool (Camera::*)()>(&Camera::Capture);
constexpr auto capture_2d_with = static_cast<bool (Camera::*)(const Options&)>(&Camera::Capture2D);
constexpr auto capture_2d = static_cast<bool (Camera::*)()>(&Camera::Capture2D);

Camera create(const ZOX::Device& device, ZOX::CameraID camid) { return Camera::Create(device, camid); }

// The selector is an input, so filled_from_zeros, whose SDK call takes nothing but the out-record,
// does not fit. The SDK wants a float reference here, hence the dereference of the pointer from
// with_outs.
std::tuple<bool, float> temperature_of(Camera& camera, ZOX::CameraTempSelector selector) {
    return with_outs<float>([&](float* temperature) { return camera.GetCameraTemperature(selector, *temperature); });
}

std::tuple<bool, float> balance_ratio_of(Camera& camera, ZOX::BalanceSelector selector) {
    return with_outs<float>([&](float* ratio) { return camera.GetBalanceRatio(selector, ratio); });
}

// Same result shape as range_of, (status, first, second), but written out because the selector
// precedes the two bounds.
std::tuple<bool, float, float> balance_range_of(Camera& camera, ZOX::BalanceSelector selector) {
    return with_outs<float, float>(
        [&](float* first, float* second) { return camera.GetBalanceRange(selector, first, second); });
}

// Starts from the identity, so a call in which the SDK writes nothing returns the identity.
std::tuple<bool, FloatList> extrinsic_matrix_of(Camera& camera) {
    // The 16 values come back whatever the status is. Untouched, they hold 1 at indices 0, 5, 10
    // and 15, which cannot be told from a real identity pose, so callers need the status.
    return extrinsic_from(identity_extrinsic(), [&](float* matrix) { return camera.GetExtrinsicMatrix(matrix); });
}

std::tuple<bool, FloatList, FloatList> intrinsic_parameters_of(Camera& camera) {
    return intrinsics_from([&](float* camera_matrix, float* distortion) {
        return camera.GetIntrinsicParameters(camera_matrix, distortion);
    });
}

}  // namespace

// pybind11 converts default arguments to Python objects while def runs, so CameraID,
// CaptureOptions and ROI must already be registered when this is called.
void bind_X1(py::module_& m) {
    auto camera_class = bound_class<Camera>(m, "X1");
    // Capture with options has no default, so Capture() falls through to the second binding.
    // Capture2D's opts has one, so Capture2D() already matches the first binding and runs with
    // default options; swapping that pair would change which SDK overload an empty call reaches.
    camera_class.def(py::init<>())
        .def_static("Create", &create, py::arg("device"), py::arg("camid") = ZOX::CameraID_0)
        .def_static("Destroy", &Camera::Destroy)
        .def("Open", method<&Camera::Open>)
        .def("IsOpen", method<&Camera::IsOpen>)
        .def("Close", method<&Camera::Close>)
        .def("IsValid", method<&Camera::IsValid>)
        .def("IsPhysicallyConnected", method<&Camera::IsPhysicallyConnected>)
        .def("Capture", &with_copy<Camera, Options, capture_with>)
        .def("Capture", method<capture>)
        .def("Capture2D", method<capture_2d_with>, py::arg("opts") = Options{})
        .def("Capture2D", method<capture_2d>)
        .def("SetBandwidth", method<&Camera::SetBandwidth>)
        .def("SetCustomTransformation", &with_copy<Camera, Transform, &Camera::SetCustomTransformation>)
        .def("GetCustomTransformation",
             &filled_from_defaults<Camera, Transform, &Camera::GetCustomTransformation>)
        .def("GetCameraResolution", &filled_from_zeros<Camera, ZOX::Size, &Camera::GetCameraResolution>)
        .def("GetImage", method<&Camera::GetImage>)
        .def("GetExposureTimeRange", &range_of<Camera, int, &Camera::GetExposureTimeRange>)
        .def("GetGainRange", &range_of<Camera, float, &Camera::GetGainRange>)
        .def("GetGammaRange", &range_of<Camera, float, &Camera::GetGammaRange>)
        .def("GetCameraTemperature", &temperature_of)
        .def("GetDepthMap", method<&Camera::GetDepthMap>)
        .def("GetPointMap", method<&Camera::GetPointMap>)
        .def("GetConfidenceMap", method<&Camera::GetConfidenceMap>)
        .def("SaveEncodedImagesData", method<&Camera::SaveEncodedImagesData>)
        .def("SetBalanceRatio", method<&Camera::SetBalanceRatio>)
        .def("GetBalanceRatio", &balance_ratio_of)
        .def("GetBalanceRange", &balance_range_of)
        .def("AutoWhiteBalance", method<&Camera::AutoWhiteBalance>)
        .def("GetExtrinsicMatrix", &extrinsic_matrix_of)
        .def("GetIntrinsicParameters", &intrinsic_parameters_of);
    // Keeps adding to the same class object, hence the named variable; the call stays last to keep
    // the listing order.
    def_settings_roi_and_cover<Camera>(camera_class);
}

}  // namespace pyzox
