#pragma once
// One bind_ function per row of the module's registration table, named after the Python name it
// registers. Each lives in the source file of its area.

#include <pybind11/pybind11.h>

#include "module/registration.hpp"

namespace pyzox {

namespace py = pybind11;

// src/module/version.cpp
void bind_GetVersion(py::module_& m);
void bind_GetLastError(py::module_& m);
void bind_GetLastErrorMessage(py::module_& m);

// src/types/records.cpp
void bind_Size(py::module_& m);
void bind_ROI(py::module_& m);
void bind_ROIRange(py::module_& m);

// src/types/enumerations.cpp
void bind_CameraID(py::module_& m);
void bind_PortType(py::module_& m);
void bind_CameraTempSelector(py::module_& m);
void bind_ProjectorColor(py::module_& m);
void bind_BalanceSelector(py::module_& m);
void bind_NetworkType(py::module_& m);
void bind_NetworkDevice(py::module_& m);
void bind_X1CustomTransformCoordinate(py::module_& m);
void bind_X2CustomTransformCoordinate(py::module_& m);
void bind_SystemListDeviceTypeEnum(py::module_& m);
void bind_PointMapUnitEnum(py::module_& m);
void bind_ImageTypeEnum(py::module_& m);
void bind_ProtectiveCoverStatus(py::module_& m);
void bind_PointMapTypeEnum(py::module_& m);
void bind_SmoothnessLevel(py::module_& m);
void bind_CaptureMode(py::module_& m);

// src/maps/image.cpp
void bind_ImageTypeToString(py::module_& m);
void bind_ImageTypeGetPixelSize(py::module_& m);
void bind_ImageCreate(py::module_& m);
void bind_ImageDestroy(py::module_& m);
void bind_Image(py::module_& m);

// src/maps/result_maps.cpp
void bind_DepthMap(py::module_& m);
void bind_ConfidenceMap(py::module_& m);
void bind_CorrespondMap(py::module_& m);

// src/maps/point_map.cpp
void bind_PointMapTypeToString(py::module_& m);
void bind_PointMapCreate(py::module_& m);
void bind_PointMapDestroy(py::module_& m);
void bind_PointMap(py::module_& m);

// src/maps/normal_data.cpp
void bind_NormalData(py::module_& m);

// src/system/device_info.cpp
void bind_DeviceInfo(py::module_& m);

// src/system/device.cpp
void bind_Device(py::module_& m);

// src/system/system.cpp
void bind_SystemListDeviceTypeToString(py::module_& m);
void bind_SystemListDevices(py::module_& m);
void bind_SystemInit(py::module_& m);
void bind_SystemIsInited(py::module_& m);
void bind_SystemShutdown(py::module_& m);
void bind_SystemFindDevice(py::module_& m);

// src/options/x1_capture_options.cpp, x2_capture_options.cpp
void bind_X1_CaptureOptions(py::module_& m);
void bind_X2_CaptureOptions(py::module_& m);

// src/options/custom_transform.cpp
void bind_X1_CustomTransformOptions(py::module_& m);
void bind_X2_CustomTransformOptions(py::module_& m);

// src/cameras/x1.cpp, x2.cpp
void bind_X1(py::module_& m);
void bind_X2(py::module_& m);

// src/tools/compensator.cpp
void bind_Compensator_FixedMarkers(py::module_& m);

// src/tools/external_camera.cpp
void bind_GetExternalCameraExtrinsicMatrix(py::module_& m);
void bind_GetExternalCameraPointMap(py::module_& m);

// src/tools/markers.cpp: DetectCodedCircleMarker has an overload per row, an Image and an array
void bind_CodedCircleMarkerType(py::module_& m);
void bind_CodedCircleMarker(py::module_& m);
void bind_DetectCodedCircleMarker_image(py::module_& m);
void bind_DetectCodedCircleMarker_array(py::module_& m);

// src/tools/two_camera.cpp
void bind_GetTwoCameraTransformByCodedCircleMarker(py::module_& m);

// src/tools/point_cloud.cpp: TestAccuracy has an overload per row
void bind_TransformPointCloud(py::module_& m);
void bind_TestAccuracy_camera_calibration(py::module_& m);
void bind_TestAccuracy_given_calibration(py::module_& m);

}  // namespace pyzox
