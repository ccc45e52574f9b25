// The SDK's enumerations. All but ProtectiveCoverStatus also export their members into the
// module; exports run in registration order, so a later enumeration's member takes over a name
// an earlier one exported (CoordinateSelect_Disabled, CoordinateSelect_CaliBoard, None).

#include <ZOX/ZOX.h>

#include "module/bindings.hpp"

namespace pyzox {

// Registers the SDK's constants as Python enumeration types, one type per function, each meant to
// run once on the module being built. value() adds a name to the type, and export_values() copies
// the names collected so far into the module, so it has to stay last in its chain. pybind11 throws
// if a C++ type is registered twice, or if a function's default argument uses an enumeration that
// is not registered yet, so these functions must run before such definitions.
void bind_CameraID(py::module_& m) {
    // Without the py::arithmetic tag Python cannot combine members: CameraID_Left | CameraID_Right
    // raises TypeError, so a combination needs a constant of its own, such as CameraID_Both. If
    // two names carry the same number, both stay usable, compare equal and print as the one listed
    // first.
    py::enum_<ZOX::CameraID>(m, "CameraID")
        .value("CameraID_NONE", ZOX::CameraID_NONE)
        .value("CameraID_0", ZOX::CameraID_0)
        .value("CameraID_1", ZOX::CameraID_1)
        .value("CameraID_2", ZOX::CameraID_2)
        .value("CameraID_Left", ZOX::CameraID_Left)
        .value("CameraID_Right", ZOX::CameraID_Right)
        .value("CameraID_Both", ZOX::CameraID_Both)
        .export_values();
}

void bind_PortType(py::module_& m) {
    // Python code cannot pass a plain integer where a PortType is expected. PortType(n) converts
    // it, without checking n against the members listed here.
    py::enum_<ZOX::PortType>(m, "PortType")
        .value("PortType_NONE", ZOX::PortType_NONE)
        .value("PortType_USB", ZOX::PortType_USB)
        .value("PortType_GIGE", ZOX::PortType_GIGE)
        .export_values();
}

void bind_CameraTempSelector(py::module_& m) {
    py::enum_<ZOX::CameraTempSelector>(m, "CameraTempSelector")
        .value("CameraTempSelector_Camera", ZOX::CameraTempSelector_Camera)
        .value("CameraTempSelector_CoreBoard", ZOX::CameraTempSelector_CoreBoard)
        .value("CameraTempSelector_FpgaCore", ZOX::CameraTempSelector_FpgaCore)
        .value("CameraTempSelector_Framegrabberboard", ZOX::CameraTempSelector_Framegrabberboard)
        .value("CameraTempSelector_Sensor", ZOX::CameraTempSelector_Sensor)
        .value("CameraTempSelector_SensorBoard", ZOX::CameraTempSelector_SensorBoard)
        .export_values();
}

void bind_ProjectorColor(py::module_& m) {
    py::enum_<ZOX::ProjectorColor>(m, "ProjectorColor")
        .value("ProjectorColor_None", ZOX::ProjectorColor_None)
        .value("ProjectorColor_Red", ZOX::ProjectorColor_Red)
        .value("ProjectorColor_Green", ZOX::ProjectorColor_Green)
        .value("ProjectorColor_Blue", ZOX::ProjectorColor_Blue)
        .value("ProjectorColor_White", ZOX::ProjectorColor_White)
        .export_values();
}

void bind_BalanceSelector(py::module_& m) {
    // ProjectorColor has None, Red, Green and Blue too; only the prefix in each name keeps the two
    // sets of exports apart in the module.
    py::enum_<ZOX::BalanceSelector>(m, "BalanceSelector")
        .value("BalanceSelector_None", ZOX::BalanceSelector_None)
        .value("BalanceSelector_Red", ZOX::BalanceSelector_Red)
        .value("BalanceSelector_Green", ZOX::BalanceSelector_Green)
        .value("BalanceSelector_Blue", ZOX::BalanceSelector_Blue)
        .export_values();
}

void bind_NetworkType(py::module_& m) {
    py::enum_<ZOX::NetworkType>(m, "NetworkType")
        .value("NetworkType_DHCP", ZOX::NetworkType_DHCP)
        .value("NetworkType_STATIC", ZOX::NetworkType_STATIC)
        .export_values();
}

void bind_NetworkDevice(py::module_& m) {
    py::enum_<ZOX::NetworkDevice>(m, "NetworkDevice")
        .value("NetworkDevice_LightMachine", ZOX::NetworkDevice_LightMachine)
        .value("NetworkDevice_LeftCamera", ZOX::NetworkDevice_LeftCamera)
        .value("NetworkDevice_RightCamera", ZOX::NetworkDevice_RightCamera)
        .export_values();
}

void bind_X1CustomTransformCoordinate(py::module_& m) {
    using Options = ZOX::X1::CustomTransformOptions;
    // X1 and X2 each nest their own CoordinateSelect, two unrelated C++ types, so each needs its
    // own Python type. pybind11 does not convert between them: once X2's export has replaced
    // CoordinateSelect_Disabled in the module, X1 code has to write
    // X1CustomTransformCoordinate.CoordinateSelect_Disabled.
    py::enum_<Options::CoordinateSelect>(m, "X1CustomTransformCoordinate")
        .value("CoordinateSelect_Disabled", Options::CoordinateSelect_Disabled)
        .value("CoordinateSelect_Camera", Options::CoordinateSelect_Camera)
        .value("CoordinateSelect_CaliBoard", Options::CoordinateSelect_CaliBoard)
        .export_values();
}

void bind_X2CustomTransformCoordinate(py::module_& m) {
    using Options = ZOX::X2::CustomTransformOptions;
    // CoordinateSelect_CameraLeft and CoordinateSelect_CameraRight have no counterpart in X1, so
    // the order of the two registrations does not affect what they mean at module level.
    py::enum_<Options::CoordinateSelect>(m, "X2CustomTransformCoordinate")
        .value("CoordinateSelect_Disabled", Options::CoordinateSelect_Disabled)
        .value("CoordinateSelect_CameraLeft", Options::CoordinateSelect_CameraLeft)
        .value("CoordinateSelect_CameraRight", Options::CoordinateSelect_CameraRight)
        .value("CoordinateSelect_CaliBoard", Options::CoordinateSelect_CaliBoard)
        .export_values();
}

void bind_SystemListDeviceTypeEnum(py::module_& m) {
    // The registered type is the nested Enum. Its members carry no prefix, so USB, GigE and All
    // land in the module under those bare names, and a later export of the same name would replace
    // them.
    py::enum_<ZOX::SystemListDeviceType::Enum>(m, "SystemListDeviceTypeEnum")
        .value("USB", ZOX::SystemListDeviceType::USB)
        .value("GigE", ZOX::SystemListDeviceType::GigE)
        .value("All", ZOX::SystemListDeviceType::All)
        .export_values();
}

void bind_PointMapUnitEnum(py::module_& m) {
    py::enum_<ZOX::PointMapUnit::Enum>(m, "PointMapUnitEnum")
        .value("Meter", ZOX::PointMapUnit::Meter)
        .value("Millimeter", ZOX::PointMapUnit::Millimeter)
        .export_values();
}

void bind_ImageTypeEnum(py::module_& m) {
    // None is a Python keyword, so ImageTypeEnum.None is a syntax error; getattr(ImageTypeEnum,
    // "None") reaches the member. It is an ordinary enumeration value, so testing it with "is
    // None" gives False.
    py::enum_<ZOX::ImageType::Enum>(m, "ImageTypeEnum")
        .value("None", ZOX::ImageType::None)
        .value("Mono8", ZOX::ImageType::Mono8)
        .value("RGB8", ZOX::ImageType::RGB8)
        .value("BGR8", ZOX::ImageType::BGR8)
        .export_values();
}

// The cover states are reached through the type only: they are not exported.
void bind_ProtectiveCoverStatus(py::module_& m) {
    py::enum_<ZOX::ProtectiveCoverStatus>(m, "ProtectiveCoverStatus")
        .value("ProtectiveCoverStatus_Unknown", ZOX::ProtectiveCoverStatus_Unknown)
        .value("ProtectiveCoverStatus_Closed", ZOX::ProtectiveCoverStatus_Closed)
        .value("ProtectiveCoverStatus_Closing", ZOX::ProtectiveCoverStatus_Closing)
        .value("ProtectiveCoverStatus_Open", ZOX::ProtectiveCoverStatus_Open)
        .value("ProtectiveCoverStatus_Opening", ZOX::ProtectiveCoverStatus_Opening);
}

void bind_PointMapTypeEnum(py::module_& m) {
    // Looking None up on this type, with getattr(PointMapTypeEnum, "None"), does not depend on
    // registration order, whereas the module attribute of that name may hold the ImageTypeEnum
    // member.
    py::enum_<ZOX::PointMapType::Enum>(m, "PointMapTypeEnum")
        .value("None", ZOX::PointMapType::None)
        .value("PointsOnly", ZOX::PointMapType::PointsOnly)
        .value("PointsNormals", ZOX::PointMapType::PointsNormals)
        .export_values();
}

void bind_SmoothnessLevel(py::module_& m) {
    // Members compare for equality only: SmoothnessLevel_Weak < SmoothnessLevel_Strong raises
    // TypeError, so an ordering has to go through int().
    py::enum_<ZOX::SmoothnessLevel>(m, "SmoothnessLevel")
        .value("SmoothnessLevel_Off", ZOX::SmoothnessLevel_Off)
        .value("SmoothnessLevel_Weak", ZOX::SmoothnessLevel_Weak)
        .value("SmoothnessLevel_Normal", ZOX::SmoothnessLevel_Normal)
        .value("SmoothnessLevel_Strong", ZOX::SmoothnessLevel_Strong)
        .export_values();
}

void bind_CaptureMode(py::module_& m) {
    py::enum_<ZOX::CaptureMode>(m, "CaptureMode")
        .value("CaptureMode_Fast", ZOX::CaptureMode_Fast)
        .value("CaptureMode_Normal", ZOX::CaptureMode_Normal)
        .value("CaptureMode_Ultra", ZOX::CaptureMode_Ultra)
        .value("CaptureMode_Robust", ZOX::CaptureMode_Robust)
        .value("CaptureMode_AntiInterReflection", ZOX::CaptureMode_AntiInterReflection)
        .value("CaptureMode_SwingLineScan", ZOX::CaptureMode_SwingLineScan)
        .value("CaptureMode_FixedLineScan", ZOX::CaptureMode_FixedLineScan)
        .export_values();
}

}  // namespace pyzox
