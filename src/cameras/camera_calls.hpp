#pragma once
// Adapters shared by X1 and X2: the calls that copy records, prepare out-values or return a
// result tuple. Each runs with the interpreter lock released and touches only native values, so
// pybind11 builds the Python results once the lock is held again.

#include <ZOX/Types.h>

#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

#include "module/conventions.hpp"

namespace pyzox::cameras {

template <class Camera>
using CaptureOptions = typename Camera::CaptureOptions;

// Calibration buffers: a 4 x 4 extrinsic matrix, a 3 x 3 camera matrix and five distortion
// coefficients, as many floats as the SDK writes at most.
inline constexpr std::size_t kExtrinsicValues = 16;
inline constexpr std::size_t kCameraMatrixValues = 9;
inline constexpr std::size_t kDistortionValues = 5;

using FloatList = std::vector<float>;

// The 4 x 4 identity, row after row.
inline FloatList identity_extrinsic() {
    FloatList matrix(kExtrinsicValues, 0.0f);
    for (std::size_t i = 0; i < kExtrinsicValues; i += 5) matrix[i] = 1.0f;
    return matrix;
}

inline FloatList zero_extrinsic() { return FloatList(kExtrinsicValues, 0.0f); }

// (status, the 16 values as the SDK left them) from a buffer prepared by the caller.
template <class Call>
std::tuple<bool, FloatList> extrinsic_from(FloatList matrix, Call&& sdk) {
    const bool status = sdk(matrix.data());
    return {status, std::move(matrix)};
}

// (status, 9 camera-matrix values, 5 distortion coefficients), both buffers zero beforehand.
template <class Call>
std::tuple<bool, FloatList, FloatList> intrinsics_from(Call&& sdk) {
    FloatList camera_matrix(kCameraMatrixValues, 0.0f);
    FloatList distortion(kDistortionValues, 0.0f);
    const bool status = sdk(camera_matrix.data(), distortion.data());
    return {status, std::move(camera_matrix), std::move(distortion)};
}

// Records the SDK reads are handed over as a copy made here, so the caller's object is never
// what the SDK sees.
template <class Camera, class Record, bool (Camera::*Sdk)(const Record&)>
bool with_copy(Camera& camera, const Record& record) {
    const Record copy = record;
    return (camera.*Sdk)(copy);
}

// Out-records that start from their defaults rather than from zeros: an SDK that writes
// nothing leaves the default record (the identity transform, the default options).
template <class Camera, class Record, bool (Camera::*Sdk)(Record&)>
std::tuple<bool, Record> filled_from_defaults(Camera& camera) {
    Record record;
    const bool status = (camera.*Sdk)(record);
    return {status, record};
}

// Out-records that start all zero (Size, ROIRange, ProtectiveCoverStatus).
template <class Camera, class Record, bool (Camera::*Sdk)(Record&)>
std::tuple<bool, Record> filled_from_zeros(Camera& camera) {
    return with_outs<Record>([&](Record* record) { return (camera.*Sdk)(*record); });
}

// Two bounds, zero until the SDK writes them.
template <class Camera, class Bound, bool (Camera::*Sdk)(Bound*, Bound*)>
std::tuple<bool, Bound, Bound> range_of(Camera& camera) {
    return with_outs<Bound, Bound>([&](Bound* first, Bound* second) { return (camera.*Sdk)(first, second); });
}

// The automatic settings adjust a copy of the given options (and ROI); the caller's objects and
// the defaults shared by every call stay as they were, whatever the status.
template <class Camera, bool (Camera::*Sdk)(CaptureOptions<Camera>&, const ZOX::ROI&)>
std::tuple<bool, CaptureOptions<Camera>> adjusted_with_roi(Camera& camera, const CaptureOptions<Camera>& options,
                                                           const ZOX::ROI& roi) {
    CaptureOptions<Camera> adjusted = options;
    const ZOX::ROI region = roi;
    const bool status = (camera.*Sdk)(adjusted, region);
    return {status, adjusted};
}

template <class Camera, bool (Camera::*Sdk)(CaptureOptions<Camera>&)>
std::tuple<bool, CaptureOptions<Camera>> adjusted(Camera& camera, const CaptureOptions<Camera>& options) {
    CaptureOptions<Camera> copy = options;
    const bool status = (camera.*Sdk)(copy);
    return {status, copy};
}


// The setting, ROI and protective-cover methods, alike on both kinds. They come last in both
// classes, in this order, which the stubs and the classes' listings follow.
template <class Camera, class Class>
void def_settings_roi_and_cover(Class& cls) {
    using Options = CaptureOptions<Camera>;
    cls
        .def("SaveCaptureOptionParameters", method<&Camera::SaveCaptureOptionParameters>)
        .def("LoadCaptureOptionParameters",
             &filled_from_defaults<Camera, Options, &Camera::LoadCaptureOptionParameters>)
        .def("GetAutoCaptureSetting", &adjusted_with_roi<Camera, &Camera::GetAutoCaptureSetting>,
             py::arg("opts") = Options{}, py::arg("roi") = ZOX::ROI{})
        .def("GetAutoHdrCaptureSetting", &adjusted_with_roi<Camera, &Camera::GetAutoHdrCaptureSetting>,
             py::arg("opts") = Options{}, py::arg("roi") = ZOX::ROI{})
        .def("GetAutoNoiseRemovalSetting", &adjusted<Camera, &Camera::GetAutoNoiseRemovalSetting>)
        .def("LoadSettingFromFile", method<&Camera::LoadSettingFromFile>)
        .def("SaveSettingToFile", method<&Camera::SaveSettingToFile>)
        .def("CheckRoi", method<&Camera::CheckRoi>)
        .def("AutoAdjustRoi", method<&Camera::AutoAdjustRoi>)
        .def("GetRoiRange", &filled_from_zeros<Camera, ZOX::ROIRange, &Camera::GetRoiRange>)
        .def("OpenProtectiveCover", method<&Camera::OpenProtectiveCover>)
        .def("CloseProtectiveCover", method<&Camera::CloseProtectiveCover>)
        .def("ResetProtectiveCover", method<&Camera::ResetProtectiveCover>)
        .def("OpenProtectiveCoverAsync", method<&Camera::OpenProtectiveCoverAsync>)
        .def("CloseProtectiveCoverAsync", method<&Camera::CloseProtectiveCoverAsync>)
        .def("GetProtectiveCoverStatus",
             &filled_from_zeros<Camera, ZOX::ProtectiveCoverStatus, &Camera::GetProtectiveCoverStatus>);
}

}  // namespace pyzox::cameras
