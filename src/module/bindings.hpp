#pragma once
// One bind_ function per row of the module's registration table, named after the Python name it
// registers. Each lives in the source file of its area.

#include <pybind11/pybind11.h>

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

}  // namespace pyzox
