/*
 * Defines the plain records and enumerations that the handle classes and free functions take and
 * return, and fixes their binary form at compile time. Each definition is followed by assertions
 * on its size and alignment, plus field offsets for records and the underlying type for
 * enumerations. An edit that moves a field or resizes a type therefore stops the build instead of
 * making caller and library disagree about memory. The assertions do not cover enumerator values
 * or default values, so those need care by hand.
 */
#pragma once

#include <cstddef>
#include <type_traits>

#include "ZOX/Platform.h"

namespace ZOX {

// Small records shared with the library. They stay aggregates, so ZOX::Size{640, 480} works.

struct Size {
    int width = 0;
    int height = 0;
};

// Also embedded in X1::CaptureOptions, so a change of size here would shift the fields that follow
// it there.
struct ROI {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Limits for an ROI, filled in by X1::GetRoiRange. A fresh record holds zeros, so the steps must
// not be used as divisors before that call has filled them.
struct ROIRange {
    int x_step = 0;
    int y_step = 0;
    int width_step = 0;
    int height_step = 0;
    int width_min = 0;
    int height_min = 0;
    int width_max = 0;
    int height_max = 0;
};

static_assert(sizeof(Size) == 8 && alignof(Size) == 4, "ZOX::Size layout");
// The size check alone would still pass if the two int fields changed places; the offsets catch
// that.
static_assert(offsetof(Size, width) == 0 && offsetof(Size, height) == 4, "ZOX::Size layout");
// Default member initialisers keep a type trivially copyable. A member such as std::string or a
// hand-written copy constructor would not.
static_assert(std::is_trivially_copyable<Size>::value, "ZOX::Size is copied byte for byte");

static_assert(sizeof(ROI) == 16 && alignof(ROI) == 4, "ZOX::ROI layout");
static_assert(offsetof(ROI, x) == 0, "ZOX::ROI layout");
static_assert(offsetof(ROI, y) == 4, "ZOX::ROI layout");
static_assert(offsetof(ROI, width) == 8, "ZOX::ROI layout");
static_assert(offsetof(ROI, height) == 12, "ZOX::ROI layout");
static_assert(std::is_trivially_copyable<ROI>::value, "ZOX::ROI is copied byte for byte");

// Eight 4-byte ints without padding: 8 x 4 = 32.
static_assert(sizeof(ROIRange) == 32 && alignof(ROIRange) == 4, "ZOX::ROIRange layout");
static_assert(offsetof(ROIRange, x_step) == 0, "ZOX::ROIRange layout");
static_assert(offsetof(ROIRange, y_step) == 4, "ZOX::ROIRange layout");
static_assert(offsetof(ROIRange, width_step) == 8, "ZOX::ROIRange layout");
static_assert(offsetof(ROIRange, height_step) == 12, "ZOX::ROIRange layout");
static_assert(offsetof(ROIRange, width_min) == 16, "ZOX::ROIRange layout");
static_assert(offsetof(ROIRange, height_min) == 20, "ZOX::ROIRange layout");
static_assert(offsetof(ROIRange, width_max) == 24, "ZOX::ROIRange layout");
static_assert(offsetof(ROIRange, height_max) == 28, "ZOX::ROIRange layout");
static_assert(std::is_trivially_copyable<ROIRange>::value, "ZOX::ROIRange is copied byte for byte");

// Enumerations cross the library boundary as 4-byte unsigned values, whatever members they
// declare, hence the fixed underlying type.

enum CameraID : unsigned int {
    CameraID_NONE = 0,
    CameraID_0 = 1,
    CameraID_1 = 2,
    CameraID_2 = 4,
    // Left and Right repeat the values of CameraID_0 and CameraID_1, so a switch cannot have a
    // case for both names of one value. Both is the union 1 | 2 = 3 and leaves out CameraID_2.
    CameraID_Left = 1,
    CameraID_Right = 2,
    CameraID_Both = 3,
};
static_assert(sizeof(CameraID) == 4 && alignof(CameraID) == 4, "ZOX::CameraID is 4 bytes");
// The size check alone would also accept a signed int.
static_assert(std::is_same<std::underlying_type<CameraID>::type, unsigned int>::value,
              "ZOX::CameraID is unsigned");

// USB and GIGE have the same numbers as the members of SystemListDeviceType::Enum, but this type
// describes one device while that one selects which devices to list.
enum PortType : unsigned int {
    PortType_NONE = 0,
    PortType_USB = 1,
    PortType_GIGE = 2,
};
static_assert(sizeof(PortType) == 4 && alignof(PortType) == 4, "ZOX::PortType is 4 bytes");
static_assert(std::is_same<std::underlying_type<PortType>::type, unsigned int>::value,
              "ZOX::PortType is unsigned");

// Consecutive numbers, not bits, so a call asks for one sensor at a time. There is no empty
// member: zero selects Camera.
enum CameraTempSelector : unsigned int {
    CameraTempSelector_Camera = 0,
    CameraTempSelector_CoreBoard = 1,
    CameraTempSelector_FpgaCore = 2,
    CameraTempSelector_Framegrabberboard = 3,
    CameraTempSelector_Sensor = 4,
    CameraTempSelector_SensorBoard = 5,
};
static_assert(sizeof(CameraTempSelector) == 4 && alignof(CameraTempSelector) == 4,
              "ZOX::CameraTempSelector is 4 bytes");
static_assert(std::is_same<std::underlying_type<CameraTempSelector>::type, unsigned int>::value,
              "ZOX::CameraTempSelector is unsigned");

// One bit per colour, so a device can report the set it supports.
enum ProjectorColor : unsigned int {
    // White has a bit of its own: Red | Green | Blue is 7, not 8. Combining members with | gives
    // an unsigned int, which needs a cast to become a ProjectorColor again.
    ProjectorColor_None = 0,
    ProjectorColor_Red = 1,
    ProjectorColor_Green = 2,
    ProjectorColor_Blue = 4,
    ProjectorColor_White = 8,
};
static_assert(sizeof(ProjectorColor) == 4 && alignof(ProjectorColor) == 4,
              "ZOX::ProjectorColor is 4 bytes");
static_assert(std::is_same<std::underlying_type<ProjectorColor>::type, unsigned int>::value,
              "ZOX::ProjectorColor is unsigned");

// Consecutive numbers, unlike ProjectorColor: Red | Green would be 3, which is Blue. Blue is 4 in
// the other type, so values must not be cast between the two.
enum BalanceSelector : unsigned int {
    BalanceSelector_None = 0,
    BalanceSelector_Red = 1,
    BalanceSelector_Green = 2,
    BalanceSelector_Blue = 3,
};
static_assert(sizeof(BalanceSelector) == 4 && alignof(BalanceSelector) == 4,
              "ZOX::BalanceSelector is 4 bytes");
static_assert(std::is_same<std::underlying_type<BalanceSelector>::type, unsigned int>::value,
              "ZOX::BalanceSelector is unsigned");

// Zero is a real setting here, so a value-initialised variable means DHCP.
enum NetworkType : unsigned int {
    NetworkType_DHCP = 0,
    NetworkType_STATIC = 1,
};
static_assert(sizeof(NetworkType) == 4 && alignof(NetworkType) == 4, "ZOX::NetworkType is 4 bytes");
static_assert(std::is_same<std::underlying_type<NetworkType>::type, unsigned int>::value,
              "ZOX::NetworkType is unsigned");

// Names a single unit; the values cannot be combined, as 1 | 2 = 3 names none. Zero is the light
// machine, not an empty choice.
enum NetworkDevice : unsigned int {
    NetworkDevice_LightMachine = 0,
    NetworkDevice_LeftCamera = 1,
    NetworkDevice_RightCamera = 2,
};
static_assert(sizeof(NetworkDevice) == 4 && alignof(NetworkDevice) == 4,
              "ZOX::NetworkDevice is 4 bytes");
static_assert(std::is_same<std::underlying_type<NetworkDevice>::type, unsigned int>::value,
              "ZOX::NetworkDevice is unsigned");

// Closing and Opening are the states in motion. The numbers do not follow the course of a
// movement, so compare for equality and not with less or greater.
enum ProtectiveCoverStatus : unsigned int {
    ProtectiveCoverStatus_Unknown = 0,
    ProtectiveCoverStatus_Closed = 1,
    ProtectiveCoverStatus_Closing = 2,
    ProtectiveCoverStatus_Open = 3,
    ProtectiveCoverStatus_Opening = 4,
};
static_assert(sizeof(ProtectiveCoverStatus) == 4 && alignof(ProtectiveCoverStatus) == 4,
              "ZOX::ProtectiveCoverStatus is 4 bytes");
static_assert(std::is_same<std::underlying_type<ProtectiveCoverStatus>::type, unsigned int>::value,
              "ZOX::ProtectiveCoverStatus is unsigned");

// The values rise with the strength, and Off is the default in X1::CaptureOptions.
enum SmoothnessLevel : unsigned int {
    SmoothnessLevel_Off = 0,
    SmoothnessLevel_Weak = 1,
    SmoothnessLevel_Normal = 2,
    SmoothnessLevel_Strong = 3,
};
static_assert(sizeof(SmoothnessLevel) == 4 && alignof(SmoothnessLevel) == 4,
              "ZOX::SmoothnessLevel is 4 bytes");
static_assert(std::is_same<std::underlying_type<SmoothnessLevel>::type, unsigned int>::value,
              "ZOX::SmoothnessLevel is unsigned");

// One bit per mode, so a device can report the set it supports; there is no zero member.
enum CaptureMode : unsigned int {
    // A set holding Normal and Ultra is 2 | 4 = 6, and 6 & CaptureMode_Ultra is nonzero. The fixed
    // underlying type makes it valid to hold such a combination, or zero, although no member has
    // that value.
    CaptureMode_Fast = 1,
    CaptureMode_Normal = 2,
    CaptureMode_Ultra = 4,
    CaptureMode_Robust = 8,
    CaptureMode_AntiInterReflection = 16,
    CaptureMode_SwingLineScan = 32,
    CaptureMode_FixedLineScan = 64,
};
static_assert(sizeof(CaptureMode) == 4 && alignof(CaptureMode) == 4, "ZOX::CaptureMode is 4 bytes");
static_assert(std::is_same<std::underlying_type<CaptureMode>::type, unsigned int>::value,
              "ZOX::CaptureMode is unsigned");

namespace SystemListDeviceType {
// The namespace around the enumeration keeps short names apart: None, for one, occurs in both
// ImageType and PointMapType. All is USB | GigE, 1 | 2 = 3.
enum Enum : unsigned int {
    USB = 1,
    GigE = 2,
    All = 3,
};
static_assert(sizeof(Enum) == 4 && alignof(Enum) == 4,
              "ZOX::SystemListDeviceType::Enum is 4 bytes");
static_assert(std::is_same<std::underlying_type<Enum>::type, unsigned int>::value,
              "ZOX::SystemListDeviceType::Enum is unsigned");
ZOX_API const char* ToString(Enum type);
}  // namespace SystemListDeviceType

namespace ImageType {
// Consecutive numbers, not bits: Mono8 | RGB8 would equal BGR8.
enum Enum : unsigned int {
    None = 0,
    Mono8 = 1,
    RGB8 = 2,
    BGR8 = 3,
};
static_assert(sizeof(Enum) == 4 && alignof(Enum) == 4, "ZOX::ImageType::Enum is 4 bytes");
static_assert(std::is_same<std::underlying_type<Enum>::type, unsigned int>::value,
              "ZOX::ImageType::Enum is unsigned");
ZOX_API const char* ToString(Enum type);
// Bytes per pixel of an image of this type.
ZOX_API std::size_t GetPixelSize(Enum type);
}  // namespace ImageType

namespace PointMapType {
// The type decides how many doubles PointMap::Create needs. For 640 x 480 points, PointsOnly takes
// 640 x 480 x 3 = 921600 and PointsNormals twice that, 1843200.
enum Enum : unsigned int {
    None = 0,
    PointsOnly = 1,
    PointsNormals = 2,
};
static_assert(sizeof(Enum) == 4 && alignof(Enum) == 4, "ZOX::PointMapType::Enum is 4 bytes");
static_assert(std::is_same<std::underlying_type<Enum>::type, unsigned int>::value,
              "ZOX::PointMapType::Enum is unsigned");
ZOX_API const char* ToString(Enum type);
}  // namespace PointMapType

namespace PointMapUnit {
// There is no empty member; a value-initialised unit is Meter.
enum Enum : unsigned int {
    Meter = 0,
    Millimeter = 1,
};
static_assert(sizeof(Enum) == 4 && alignof(Enum) == 4, "ZOX::PointMapUnit::Enum is 4 bytes");
static_assert(std::is_same<std::underlying_type<Enum>::type, unsigned int>::value,
              "ZOX::PointMapUnit::Enum is unsigned");
}  // namespace PointMapUnit
}  // namespace ZOX
