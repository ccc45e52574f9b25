// Compile-only check of the SDK declarations: build with
//   g++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only -Isdk/include sdk/tests/compile_check.cpp
// (and -std=c++20). Every check is a static_assert, so nothing here needs the library.

#include <ZOX/ZOX.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace {

// Turns a function type into a pointer to it: Function<int()> is int (*)(). The alias lets the
// checks below spell a signature in reading order. It serves free functions and static member
// functions alike, since the address of a static member is an ordinary function pointer.
template <class Signature>
using Function = Signature*;
// Does the same for non-static members: Member<C, bool() const> becomes bool (C::*)() const. The
// const belongs to the function type, so it has to be written inside the second argument, and
// leaving it out names a different pointer type.
template <class Class, class Signature>
using Member = Signature Class::*;

}  // namespace

// Each library function exists with exactly this type: the cast picks the overload and fails
// for any other parameter list, return type or const-ness. sizeof keeps it unevaluated.
#define ZOX_DECLARED(name, ...) static_assert(sizeof(static_cast<__VA_ARGS__>(&name)) > 0, #name)

// With -fsyntax-only nothing is linked, so a declaration is enough here. These lines do not show
// that the library defines the function, just that a caller could compile against it. Default
// arguments are not part of a function's type, so the checks do not see those either.
ZOX_DECLARED(ZOX::GetVersion, Function<const char*()>);
ZOX_DECLARED(ZOX::GetLastError, Function<int()>);
ZOX_DECLARED(ZOX::GetLastErrorMessage, Function<const char*()>);
// The enumeration sits in a scope of its own and is called Enum there, so the parameter type is
// SystemListDeviceType::Enum. ImageType and PointMapType are built the same way.
ZOX_DECLARED(ZOX::SystemListDeviceType::ToString,
             Function<const char*(ZOX::SystemListDeviceType::Enum)>);
ZOX_DECLARED(ZOX::ImageType::ToString, Function<const char*(ZOX::ImageType::Enum)>);
// The return type has to match as well: a version returning int would convert quietly at call
// sites, but its address cannot be cast to this pointer type.
ZOX_DECLARED(ZOX::ImageType::GetPixelSize, Function<std::size_t(ZOX::ImageType::Enum)>);
ZOX_DECLARED(ZOX::PointMapType::ToString, Function<const char*(ZOX::PointMapType::Enum)>);
ZOX_DECLARED(ZOX::SystemInit, Function<bool()>);
ZOX_DECLARED(ZOX::SystemIsInited, Function<bool()>);
ZOX_DECLARED(ZOX::SystemShutdown, Function<void()>);
// Unsigned long has different widths on common 64-bit platforms, 4 bytes on Windows and 8 on
// Linux. It is therefore spelled out and not swapped for std::size_t or a fixed-width type, which
// could match on one platform and fail on another.
ZOX_DECLARED(ZOX::SystemListDevices,
             Function<int(ZOX::Device*, unsigned long, unsigned long*,
                 ZOX::SystemListDeviceType::Enum)>);
ZOX_DECLARED(ZOX::SystemFindDevice, Function<ZOX::Device(const char*)>);
// Static, so it is checked as a plain function. It takes the handle by value, which means the
// caller's variable keeps its words after the call and must not be used as a live device.
// X1::Destroy and X2::Destroy take a reference instead.
ZOX_DECLARED(ZOX::Device::Destroy, Function<void(ZOX::Device)>);
// The comma between class and signature is not inside parentheses, so the preprocessor splits this
// type into two macro arguments. The macro's variadic parameter joins them again; with a single
// named parameter this line would not expand.
ZOX_DECLARED(ZOX::Device::IsValid, Member<ZOX::Device, bool() const>);
ZOX_DECLARED(ZOX::Device::Print, Member<ZOX::Device, void() const>);
// Not const, unlike IsValid and Print, so a const Device can be tested and printed but not asked
// for its information.
ZOX_DECLARED(ZOX::Device::GetDeviceInfo, Member<ZOX::Device, bool(ZOX::DeviceInfo*)>);
ZOX_DECLARED(ZOX::Device::SetNetworkConfig,
             Member<ZOX::Device, int(ZOX::NetworkDevice, ZOX::NetworkType, const char*, const char*,
                 const char*)>);
// The addresses go out through three char pointers with no length beside them, so the caller has
// to supply buffers that are large enough. The setter above takes const char pointers and the type
// by value; the two signatures are easy to confuse, and this check keeps them apart.
ZOX_DECLARED(ZOX::Device::GetNetworkConfig,
             Member<ZOX::Device, int(ZOX::NetworkDevice, ZOX::NetworkType*, char*, char*, char*,
                 int*)>);
// The pixel pointer is not const and is followed by a bool. A pointer to const pixels is therefore
// refused at the call, and a caller holding such data needs a writable copy.
ZOX_DECLARED(ZOX::Image::Create,
             Function<ZOX::Image(ZOX::ImageType::Enum, ZOX::Size, unsigned char*, bool)>);
ZOX_DECLARED(ZOX::Image::CreateFromFile, Function<ZOX::Image(const char*)>);
// The handle goes in by value together with a bool, the same shape as PointMap::Destroy. Other
// copies of the handle are not touched by the call and still hold the old words.
ZOX_DECLARED(ZOX::Image::Destroy, Function<void(ZOX::Image, bool)>);
ZOX_DECLARED(ZOX::Image::IsValid, Member<ZOX::Image, bool() const>);
ZOX_DECLARED(ZOX::Image::GetSize, Member<ZOX::Image, ZOX::Size() const>);
ZOX_DECLARED(ZOX::Image::GetType, Member<ZOX::Image, ZOX::ImageType::Enum() const>);
ZOX_DECLARED(ZOX::Image::GetDataPtr, Member<ZOX::Image, unsigned char*() const>);
ZOX_DECLARED(ZOX::Image::SaveImage, Member<ZOX::Image, bool(const char*) const>);
ZOX_DECLARED(ZOX::Image::Clone, Member<ZOX::Image, ZOX::Image() const>);
// The queries of DepthMap, ConfidenceMap and CorrespondMap are not const, while those of Image
// are. Adding const here would change the member pointer type and fail the check, even though
// existing calls would still compile.
ZOX_DECLARED(ZOX::DepthMap::IsValid, Member<ZOX::DepthMap, bool()>);
ZOX_DECLARED(ZOX::DepthMap::GetSize, Member<ZOX::DepthMap, ZOX::Size()>);
ZOX_DECLARED(ZOX::DepthMap::GetDataPtr, Member<ZOX::DepthMap, double*()>);
ZOX_DECLARED(ZOX::DepthMap::SaveDepthMap, Member<ZOX::DepthMap, bool(const char*, bool)>);
ZOX_DECLARED(ZOX::ConfidenceMap::IsValid, Member<ZOX::ConfidenceMap, bool()>);
ZOX_DECLARED(ZOX::ConfidenceMap::GetSize, Member<ZOX::ConfidenceMap, ZOX::Size()>);
ZOX_DECLARED(ZOX::ConfidenceMap::GetDataPtr, Member<ZOX::ConfidenceMap, double*()>);
ZOX_DECLARED(ZOX::CorrespondMap::IsValid, Member<ZOX::CorrespondMap, bool()>);
ZOX_DECLARED(ZOX::CorrespondMap::GetSize, Member<ZOX::CorrespondMap, ZOX::Size()>);
ZOX_DECLARED(ZOX::CorrespondMap::GetDataPtr, Member<ZOX::CorrespondMap, double*()>);
// Coordinates are double here, whereas Image::Create takes unsigned char. The order type, size,
// data, bool is the same in both.
ZOX_DECLARED(ZOX::PointMap::Create,
             Function<ZOX::PointMap(ZOX::PointMapType::Enum, ZOX::Size, double*, bool)>);
ZOX_DECLARED(ZOX::PointMap::CreateFromFile,
             Function<ZOX::PointMap(const char*, ZOX::Size, ZOX::PointMapUnit::Enum)>);
ZOX_DECLARED(ZOX::PointMap::Destroy, Function<void(ZOX::PointMap, bool)>);
ZOX_DECLARED(ZOX::PointMap::IsValid, Member<ZOX::PointMap, bool() const>);
ZOX_DECLARED(ZOX::PointMap::GetSize, Member<ZOX::PointMap, ZOX::Size() const>);
ZOX_DECLARED(ZOX::PointMap::Clone, Member<ZOX::PointMap, ZOX::PointMap() const>);
// The pointers to points and normals come from non-const members, so code that holds a const
// PointMap can read its size or clone it but cannot reach its data directly.
ZOX_DECLARED(ZOX::PointMap::GetPointDataPtr, Member<ZOX::PointMap, double*()>);
ZOX_DECLARED(ZOX::PointMap::GetNormalDataPtr, Member<ZOX::PointMap, double*()>);
// The image is taken by const reference and not by pointer, so there is no null to pass for it.
// The unit and the bool stand between the file name and the image, and a swapped pair would no
// longer match this type.
ZOX_DECLARED(ZOX::PointMap::Save,
             Member<ZOX::PointMap, bool(const char*, ZOX::PointMapUnit::Enum, bool,
                 const ZOX::Image&)>);
// An X1 is made for one camera of a device, so the camera is chosen here. X2::Create takes the
// device alone, and its per-camera calls name the camera instead.
ZOX_DECLARED(ZOX::X1::Create, Function<ZOX::X1(const ZOX::Device&, ZOX::CameraID)>);
ZOX_DECLARED(ZOX::X1::Destroy, Function<void(ZOX::X1&)>);
ZOX_DECLARED(ZOX::X1::Open, Member<ZOX::X1, bool()>);
ZOX_DECLARED(ZOX::X1::IsOpen, Member<ZOX::X1, bool()>);
ZOX_DECLARED(ZOX::X1::Close, Member<ZOX::X1, void()>);
ZOX_DECLARED(ZOX::X1::IsValid, Member<ZOX::X1, bool()>);
ZOX_DECLARED(ZOX::X1::IsPhysicallyConnected, Member<ZOX::X1, bool()>);
// Capture is overloaded, and a bare &X1::Capture would be ambiguous. The target type of the cast
// selects one overload, so this line and the next cover both, and dropping either overload fails
// just its own line.
ZOX_DECLARED(ZOX::X1::Capture, Member<ZOX::X1, bool(const ZOX::X1::CaptureOptions&)>);
ZOX_DECLARED(ZOX::X1::Capture, Member<ZOX::X1, bool()>);
// No camera argument, because the X1 handle already stands for one camera. X2::Capture2D puts a
// CameraID first.
ZOX_DECLARED(ZOX::X1::Capture2D, Member<ZOX::X1, bool(const ZOX::X1::CaptureOptions&)>);
ZOX_DECLARED(ZOX::X1::Capture2D, Member<ZOX::X1, bool()>);
ZOX_DECLARED(ZOX::X1::SetBandwidth, Member<ZOX::X1, bool(float)>);
ZOX_DECLARED(ZOX::X1::GetImage, Member<ZOX::X1, ZOX::Image()>);
ZOX_DECLARED(ZOX::X1::GetDepthMap, Member<ZOX::X1, ZOX::DepthMap()>);
ZOX_DECLARED(ZOX::X1::GetPointMap, Member<ZOX::X1, ZOX::PointMap()>);
ZOX_DECLARED(ZOX::X1::GetConfidenceMap, Member<ZOX::X1, ZOX::ConfidenceMap()>);
ZOX_DECLARED(ZOX::X1::SetCustomTransformation,
             Member<ZOX::X1, bool(const ZOX::X1::CustomTransformOptions&)>);
// The getter fills the caller's record through a plain reference, while the setter above takes a
// const one. A temporary can thus be passed to the setter but not to the getter.
ZOX_DECLARED(ZOX::X1::GetCustomTransformation,
             Member<ZOX::X1, bool(ZOX::X1::CustomTransformOptions&)>);
ZOX_DECLARED(ZOX::X1::GetCameraResolution, Member<ZOX::X1, bool(ZOX::Size&)>);
ZOX_DECLARED(ZOX::X1::GetExposureTimeRange, Member<ZOX::X1, bool(int*, int*)>);
ZOX_DECLARED(ZOX::X1::GetGainRange, Member<ZOX::X1, bool(float*, float*)>);
ZOX_DECLARED(ZOX::X1::GetGammaRange, Member<ZOX::X1, bool(float*, float*)>);
ZOX_DECLARED(ZOX::X1::GetCameraTemperature, Member<ZOX::X1, bool(ZOX::CameraTempSelector, float&)>);
// The three balance calls are checked for X1, and the X2 class declares none of them.
// AutoWhiteBalance exists in both.
ZOX_DECLARED(ZOX::X1::SetBalanceRatio, Member<ZOX::X1, bool(ZOX::BalanceSelector, float)>);
ZOX_DECLARED(ZOX::X1::GetBalanceRatio, Member<ZOX::X1, bool(ZOX::BalanceSelector, float*)>);
ZOX_DECLARED(ZOX::X1::GetBalanceRange, Member<ZOX::X1, bool(ZOX::BalanceSelector, float*, float*)>);
// X1::CaptureOptions and X2::CaptureOptions are separate types with different fields, so a record
// of one class cannot be passed to the other. To carry settings across, copy them field by field.
ZOX_DECLARED(ZOX::X1::AutoWhiteBalance,
             Member<ZOX::X1, bool(int, const ZOX::X1::CaptureOptions&, const ZOX::ROI&)>);
ZOX_DECLARED(ZOX::X1::GetExtrinsicMatrix, Member<ZOX::X1, bool(float*)>);
ZOX_DECLARED(ZOX::X1::GetIntrinsicParameters, Member<ZOX::X1, bool(float*, float*)>);
ZOX_DECLARED(ZOX::X1::SaveCaptureOptionParameters,
             Member<ZOX::X1, bool(const ZOX::X1::CaptureOptions&)>);
ZOX_DECLARED(ZOX::X1::LoadCaptureOptionParameters, Member<ZOX::X1, bool(ZOX::X1::CaptureOptions&)>);
ZOX_DECLARED(ZOX::X1::SaveEncodedImagesData, Member<ZOX::X1, bool(const char*)>);
ZOX_DECLARED(ZOX::X1::GetAutoCaptureSetting,
             Member<ZOX::X1, bool(ZOX::X1::CaptureOptions&, const ZOX::ROI&)>);
ZOX_DECLARED(ZOX::X1::GetAutoHdrCaptureSetting,
             Member<ZOX::X1, bool(ZOX::X1::CaptureOptions&, const ZOX::ROI&)>);
ZOX_DECLARED(ZOX::X1::GetAutoNoiseRemovalSetting, Member<ZOX::X1, bool(ZOX::X1::CaptureOptions&)>);
ZOX_DECLARED(ZOX::X1::LoadSettingFromFile, Member<ZOX::X1, bool(const char*)>);
ZOX_DECLARED(ZOX::X1::SaveSettingToFile, Member<ZOX::X1, bool(const char*)>);
// CheckRoi and AutoAdjustRoi take the region by value. The first answers yes or no, the second
// returns a region; neither can alter the caller's variable.
ZOX_DECLARED(ZOX::X1::CheckRoi, Member<ZOX::X1, bool(ZOX::ROI)>);
ZOX_DECLARED(ZOX::X1::AutoAdjustRoi, Member<ZOX::X1, ZOX::ROI(ZOX::ROI)>);
ZOX_DECLARED(ZOX::X1::GetRoiRange, Member<ZOX::X1, bool(ZOX::ROIRange&)>);
ZOX_DECLARED(ZOX::X1::OpenProtectiveCover, Member<ZOX::X1, bool()>);
ZOX_DECLARED(ZOX::X1::CloseProtectiveCover, Member<ZOX::X1, bool()>);
ZOX_DECLARED(ZOX::X1::ResetProtectiveCover, Member<ZOX::X1, bool()>);
ZOX_DECLARED(ZOX::X1::OpenProtectiveCoverAsync, Member<ZOX::X1, bool()>);
ZOX_DECLARED(ZOX::X1::CloseProtectiveCoverAsync, Member<ZOX::X1, bool()>);
ZOX_DECLARED(ZOX::X1::GetProtectiveCoverStatus, Member<ZOX::X1, bool(ZOX::ProtectiveCoverStatus&)>);
ZOX_DECLARED(ZOX::X2::Create, Function<ZOX::X2(const ZOX::Device&)>);
// The non-const reference lets the call clear the handle, and it also rules out temporaries: the
// caller needs a named X2 to destroy.
ZOX_DECLARED(ZOX::X2::Destroy, Function<void(ZOX::X2&)>);
ZOX_DECLARED(ZOX::X2::Open, Member<ZOX::X2, bool()>);
ZOX_DECLARED(ZOX::X2::IsOpen, Member<ZOX::X2, bool()>);
ZOX_DECLARED(ZOX::X2::Close, Member<ZOX::X2, void()>);
ZOX_DECLARED(ZOX::X2::IsValid, Member<ZOX::X2, bool()>);
ZOX_DECLARED(ZOX::X2::IsPhysicallyConnected, Member<ZOX::X2, bool()>);
ZOX_DECLARED(ZOX::X2::Capture, Member<ZOX::X2, bool(const ZOX::X2::CaptureOptions&)>);
ZOX_DECLARED(ZOX::X2::Capture, Member<ZOX::X2, bool()>);
ZOX_DECLARED(ZOX::X2::StartFixedLineScan, Member<ZOX::X2, bool(const ZOX::X2::CaptureOptions&)>);
ZOX_DECLARED(ZOX::X2::StartFixedLineScan, Member<ZOX::X2, bool()>);
// Two overloads cannot differ in return type alone. These differ in their parameter lists as well,
// so the empty list picks the form that returns a map and the PointMap reference picks the one
// that returns bool.
ZOX_DECLARED(ZOX::X2::GetFixedLineScanPointMap, Member<ZOX::X2, ZOX::PointMap()>);
ZOX_DECLARED(ZOX::X2::GetFixedLineScanPointMap, Member<ZOX::X2, bool(ZOX::PointMap&)>);
ZOX_DECLARED(ZOX::X2::StopFixedLineScan, Member<ZOX::X2, bool()>);
// The camera comes before the options. Both overloads start with it, so the form with held
// settings still has to say which camera takes the picture.
ZOX_DECLARED(ZOX::X2::Capture2D,
             Member<ZOX::X2, bool(ZOX::CameraID, const ZOX::X2::CaptureOptions&)>);
ZOX_DECLARED(ZOX::X2::Capture2D, Member<ZOX::X2, bool(ZOX::CameraID)>);
ZOX_DECLARED(ZOX::X2::SetBandwidth, Member<ZOX::X2, bool(float)>);
ZOX_DECLARED(ZOX::X2::SetCustomTransformation,
             Member<ZOX::X2, bool(const ZOX::X2::CustomTransformOptions&)>);
ZOX_DECLARED(ZOX::X2::GetCustomTransformation,
             Member<ZOX::X2, bool(ZOX::X2::CustomTransformOptions&)>);
ZOX_DECLARED(ZOX::X2::GetCameraResolution, Member<ZOX::X2, bool(ZOX::Size&)>);
ZOX_DECLARED(ZOX::X2::GetImage, Member<ZOX::X2, ZOX::Image(ZOX::CameraID)>);
ZOX_DECLARED(ZOX::X2::GetPointMap, Member<ZOX::X2, ZOX::PointMap()>);
ZOX_DECLARED(ZOX::X2::GetConfidenceMap, Member<ZOX::X2, ZOX::ConfidenceMap()>);
ZOX_DECLARED(ZOX::X2::GetCorrespondMap, Member<ZOX::X2, ZOX::CorrespondMap()>);
ZOX_DECLARED(ZOX::X2::SaveEncodedImagesData, Member<ZOX::X2, bool(const char*)>);
ZOX_DECLARED(ZOX::X2::GetDepthMap, Member<ZOX::X2, ZOX::DepthMap()>);
ZOX_DECLARED(ZOX::X2::AutoWhiteBalance,
             Member<ZOX::X2, bool(int, const ZOX::X2::CaptureOptions&, const ZOX::ROI&)>);
// X1's counterpart has the float pointer alone. Code moved from X1 to X2 has to add the camera to
// the extrinsic, intrinsic, temperature and image calls.
ZOX_DECLARED(ZOX::X2::GetExtrinsicMatrix, Member<ZOX::X2, bool(ZOX::CameraID, float*)>);
ZOX_DECLARED(ZOX::X2::GetIntrinsicParameters, Member<ZOX::X2, bool(ZOX::CameraID, float*, float*)>);
ZOX_DECLARED(ZOX::X2::GetExposureTimeRange, Member<ZOX::X2, bool(int*, int*)>);
ZOX_DECLARED(ZOX::X2::GetGainRange, Member<ZOX::X2, bool(float*, float*)>);
ZOX_DECLARED(ZOX::X2::GetGammaRange, Member<ZOX::X2, bool(float*, float*)>);
ZOX_DECLARED(ZOX::X2::GetCameraTemperature,
             Member<ZOX::X2, bool(ZOX::CameraID, ZOX::CameraTempSelector, float&)>);
ZOX_DECLARED(ZOX::X2::SaveCaptureOptionParameters,
             Member<ZOX::X2, bool(const ZOX::X2::CaptureOptions&)>);
ZOX_DECLARED(ZOX::X2::LoadCaptureOptionParameters, Member<ZOX::X2, bool(ZOX::X2::CaptureOptions&)>);
ZOX_DECLARED(ZOX::X2::GetAutoCaptureSetting,
             Member<ZOX::X2, bool(ZOX::X2::CaptureOptions&, const ZOX::ROI&)>);
ZOX_DECLARED(ZOX::X2::GetAutoHdrCaptureSetting,
             Member<ZOX::X2, bool(ZOX::X2::CaptureOptions&, const ZOX::ROI&)>);
ZOX_DECLARED(ZOX::X2::GetAutoNoiseRemovalSetting, Member<ZOX::X2, bool(ZOX::X2::CaptureOptions&)>);
ZOX_DECLARED(ZOX::X2::LoadSettingFromFile, Member<ZOX::X2, bool(const char*)>);
ZOX_DECLARED(ZOX::X2::SaveSettingToFile, Member<ZOX::X2, bool(const char*)>);
ZOX_DECLARED(ZOX::X2::CheckRoi, Member<ZOX::X2, bool(ZOX::ROI)>);
ZOX_DECLARED(ZOX::X2::AutoAdjustRoi, Member<ZOX::X2, ZOX::ROI(ZOX::ROI)>);
ZOX_DECLARED(ZOX::X2::GetRoiRange, Member<ZOX::X2, bool(ZOX::ROIRange&)>);
ZOX_DECLARED(ZOX::X2::OpenProtectiveCover, Member<ZOX::X2, bool()>);
ZOX_DECLARED(ZOX::X2::CloseProtectiveCover, Member<ZOX::X2, bool()>);
ZOX_DECLARED(ZOX::X2::ResetProtectiveCover, Member<ZOX::X2, bool()>);
ZOX_DECLARED(ZOX::X2::OpenProtectiveCoverAsync, Member<ZOX::X2, bool()>);
ZOX_DECLARED(ZOX::X2::CloseProtectiveCoverAsync, Member<ZOX::X2, bool()>);
ZOX_DECLARED(ZOX::X2::GetProtectiveCoverStatus, Member<ZOX::X2, bool(ZOX::ProtectiveCoverStatus&)>);
// Constructors and destructors have no address that could be cast, so type traits stand in for the
// macro here.
static_assert(std::is_default_constructible<ZOX::Compensator_FixedMarkers>::value,
              "Compensator_FixedMarkers()");
// Destructors are noexcept unless declared otherwise, so this fails if one is marked
// noexcept(false) or a member brings in a destructor that may throw.
static_assert(std::is_nothrow_destructible<ZOX::Compensator_FixedMarkers>::value,
              "~Compensator_FixedMarkers");
// Takes a point map, an image and an int by value and returns an int. The inputs are const, so
// whatever the call keeps goes into the compensator object itself.
ZOX_DECLARED(ZOX::Compensator_FixedMarkers::Initialize,
             Member<ZOX::Compensator_FixedMarkers, int(const ZOX::PointMap&, const ZOX::Image&,
                 int)>);
// The last parameter separates this from Initialize: a double by reference, so a value can come
// back next to the int result. Passing an int variable there does not compile.
ZOX_DECLARED(ZOX::Compensator_FixedMarkers::Update,
             Member<ZOX::Compensator_FixedMarkers, int(const ZOX::PointMap&, const ZOX::Image&,
                 double&)>);
// The point map is a non-const reference, so it is corrected in place. Clone it first if the
// uncorrected points are still needed.
ZOX_DECLARED(ZOX::Compensator_FixedMarkers::Apply,
             Member<ZOX::Compensator_FixedMarkers, int(ZOX::PointMap&)>);
// Returns void, so what was found can reach the caller only through the two non-const pointers,
// one to int and one to marker records. No status is returned that could be tested.
ZOX_DECLARED(ZOX::DetectCodedCircleMarker,
             Function<void(const ZOX::Image&, const ZOX::CodedCircleMarkerType&, int*,
                 ZOX::CodedCircleMarker*)>);
// Each camera contributes a point map followed by its image, in that order, and the marker type
// applies to both pairs. The inputs are const; the two double pointers at the end are the outputs.
ZOX_DECLARED(ZOX::GetTwoCameraTransformByCodedCircleMarker,
             Function<int(const ZOX::PointMap&, const ZOX::Image&, const ZOX::PointMap&,
                 const ZOX::Image&, const ZOX::CodedCircleMarkerType&, double*, double*)>);
// Three groups of image, point map and byte pointer come first, then two ints, two const float
// pointers, a writable float pointer and a double reference. The type cannot tell the two ints
// apart, nor one group from another, so exchanging those in the declaration would pass this check
// and needs care by hand.
ZOX_DECLARED(ZOX::GetExternalCameraExtrinsicMatrix,
             Function<int(const ZOX::Image&, const ZOX::PointMap&, const unsigned char*,
                 const ZOX::Image&, const ZOX::PointMap&, const unsigned char*, const ZOX::Image&,
                 const ZOX::PointMap&, const unsigned char*, int, int, const float*, const float*,
                 float*, double&)>);
// Three const float pointers follow the two ints. They are all inputs, since the new map is the
// return value; in the function above, the third float pointer was writable.
ZOX_DECLARED(ZOX::GetExternalCameraPointMap,
             Function<ZOX::PointMap(const ZOX::PointMap&, int, int, const float*, const float*,
                 const float*)>);
// The source arrays are const double pointers, and the map to change comes last as a reference.
// Its return type is void, so the call gives no sign of failure through its result.
ZOX_DECLARED(ZOX::TransformPointCloud,
             Function<void(const double*, const double*, ZOX::PointMap&)>);
// The const float pointers are inputs. The results use two float pointers and then two float
// references, so null can be written for the former but not for the latter.
ZOX_DECLARED(ZOX::TestAccuracy,
             Function<int(const ZOX::Image&, const ZOX::PointMap&, const float*, const float*, int,
                 int, float, float*, float*, float&, float&)>);

#undef ZOX_DECLARED

// Two copies would both release the same state when destroyed. Construction and assignment are
// tested separately because forbidding one of them does not forbid the other. The handles below
// are the opposite case: they own nothing and may be copied freely.
static_assert(!std::is_copy_constructible<ZOX::Compensator_FixedMarkers>::value &&
                  !std::is_copy_assignable<ZOX::Compensator_FixedMarkers>::value,
              "a compensator owns its library state");

// Handles: opaque, byte-copyable, and all zero when empty.

namespace {

// A mirror of a handle's contents with public members. It has to stay 8 bytes and trivially
// copyable, because a bit cast demands both types to be the same size and copyable byte for byte.
struct Words {
    std::uint32_t first;
    std::uint32_t second;
};

// A handle's words are private, so they cannot be named here. Copying the bits into Words makes
// them readable without making this test a friend.
template <class Handle>
constexpr bool is_empty_handle_zero() {
    // The builtin is used because std::bit_cast arrived with C++20 and this file is also built as
    // C++17. The cast is evaluated at compile time, so a word left without an initialiser would
    // stop the build here instead of passing by luck as zero.
    return __builtin_bit_cast(Words, Handle{}).first == 0 &&
           __builtin_bit_cast(Words, Handle{}).second == 0;
}

// Gathers the rules for handle types in one place, so that adding a handle class takes one more
// static_assert below. The whole chain is one bool, so a failure names the handle type and not the
// rule that broke.
template <class Handle>
constexpr bool is_plain_handle() {
    // A size of 8 and an alignment of 4 fit two 32-bit words; one 64-bit integer would normally
    // raise the alignment to 8 and fail. Trivial destruction means that a handle leaving scope
    // releases nothing, and trivial copying that no code runs when it is passed by value. Standard
    // layout keeps the words at the front, without a vtable pointer before them.
    return sizeof(Handle) == 8 && alignof(Handle) == 4 && std::is_standard_layout<Handle>::value &&
           std::is_trivially_copyable<Handle>::value &&
           std::is_trivially_destructible<Handle>::value &&
           std::is_nothrow_default_constructible<Handle>::value && is_empty_handle_zero<Handle>();
}

}  // namespace

// The types from here to CorrespondMap share one layout, which makes them alike in size but not
// interchangeable: each is still its own class to the compiler.
static_assert(is_plain_handle<ZOX::Device>(), "ZOX::Device");
static_assert(is_plain_handle<ZOX::X1>(), "ZOX::X1");
static_assert(is_plain_handle<ZOX::X2>(), "ZOX::X2");
static_assert(is_plain_handle<ZOX::Image>(), "ZOX::Image");
static_assert(is_plain_handle<ZOX::PointMap>(), "ZOX::PointMap");
// The three maps fetched from a capture follow the same rules as Image and PointMap, although the
// list above has no Create or Destroy for them.
static_assert(is_plain_handle<ZOX::DepthMap>(), "ZOX::DepthMap");
static_assert(is_plain_handle<ZOX::ConfidenceMap>(), "ZOX::ConfidenceMap");
static_assert(is_plain_handle<ZOX::CorrespondMap>(), "ZOX::CorrespondMap");

// Records: aggregates whose value-initialised state is the documented default.

static_assert(std::is_aggregate<ZOX::Size>::value && std::is_aggregate<ZOX::ROI>::value &&
                  std::is_aggregate<ZOX::ROIRange>::value &&
                  std::is_aggregate<ZOX::DeviceInfo>::value &&
                  std::is_aggregate<ZOX::X1::CaptureOptions>::value &&
                  std::is_aggregate<ZOX::X2::CaptureOptions>::value &&
                  std::is_aggregate<ZOX::X1::CustomTransformOptions>::value &&
                  std::is_aggregate<ZOX::X2::CustomTransformOptions>::value &&
                  std::is_aggregate<ZOX::CodedCircleMarkerType>::value &&
                  std::is_aggregate<ZOX::CodedCircleMarker>::value,
              "records are plain aggregates");

// Two unequal numbers are needed: with equal ones, exchanging width and height in the struct would
// go unnoticed. Here a swap would give width 480 and fail.
constexpr ZOX::Size vga{640, 480};
static_assert(vga.width == 640 && vga.height == 480, "ZOX::Size is built width first");
// The empty braces value-initialise the record, so fields without an initialiser of their own
// become zero. A plain declaration without braces would not promise that for such fields.
constexpr ZOX::Size size{};
static_assert(size.width == 0 && size.height == 0, "ZOX::Size default");
// A default region has zero width and height, so it covers no pixels when taken literally. Both
// option records start with this value in their roi field.
constexpr ZOX::ROI roi{};
static_assert(roi.x == 0 && roi.y == 0 && roi.width == 0 && roi.height == 0, "ZOX::ROI default");
// Four different numbers show the order x, y, width, height. If width came before y, for instance,
// y would read 3 and the check would fail.
constexpr ZOX::ROI roi_1234{1, 2, 3, 4};
static_assert(roi_1234.x == 1 && roi_1234.y == 2 && roi_1234.width == 3 && roi_1234.height == 4,
              "ZOX::ROI is built in field order");
// Steps and limits start at zero, so a range that has not been filled must not be used as a
// divisor or an upper bound.
constexpr ZOX::ROIRange roi_range{};
static_assert(roi_range.x_step == 0 && roi_range.y_step == 0 && roi_range.width_step == 0 &&
                  roi_range.height_step == 0 && roi_range.width_min == 0 &&
                  roi_range.height_min == 0 && roi_range.width_max == 0 &&
                  roi_range.height_max == 0,
              "ZOX::ROIRange default");

// Being constexpr, this object is built by the compiler, so a field whose initialiser is not a
// constant expression would already fail on this line.
constexpr ZOX::DeviceInfo device_info{};
// Arrays are sampled at their ends. Reading sn[31] and reserved[127] also proves that these arrays
// have at least 32 and 128 elements, because an index out of range is an error in a constant
// expression. A first character of 0 makes name an empty C string. The field spelling factroydate
// is the public one and has to match the header.
static_assert(device_info.name[0] == 0 && device_info.sn[31] == 0 &&
                  device_info.factroydate[0] == 0 && device_info.port[0] == 0 &&
                  device_info.type == ZOX::PortType_NONE &&
                  device_info.cameraid == ZOX::CameraID_NONE && device_info.boardmodel == 0 &&
                  !device_info.support_x2 &&
                  device_info.support_color == ZOX::ProjectorColor_None &&
                  device_info.workingdist_near_mm == 0 && device_info.workingdist_far_mm == 0 &&
                  device_info.reserved[0] == 0 && device_info.reserved[127] == 0 &&
                  device_info.support_capture_mode == 0 && !device_info.support_x1 &&
                  !device_info.support_protective_cover,
              "ZOX::DeviceInfo is all zero by default");

using X1Options = ZOX::X1::CaptureOptions;
using X2Options = ZOX::X2::CaptureOptions;
// Holds the X1 defaults as a compile-time constant for the checks that follow. Changing a default
// in the header means changing the matching line here too, which keeps such a change deliberate.
constexpr X1Options x1_options{};
// The same for X2. The two records are checked independently, since shared field names do not
// force shared types or defaults.
constexpr X2Options x2_options{};

// The fields are checked in pairs, type first and default second. The default alone would not do:
// an int field holding 0 also compares equal to false. The decltype names the member without an
// object, because nothing is evaluated.
static_assert(std::is_same<decltype(X1Options::calc_normal), bool>::value,
              "ZOX::X1::CaptureOptions::calc_normal type");
static_assert(x1_options.calc_normal == false, "ZOX::X1::CaptureOptions::calc_normal default");
// A bool in X1 but a CameraID in X2, where there are two cameras to choose from. Code written for
// both classes cannot treat the field alike.
static_assert(std::is_same<decltype(X1Options::transform_to_camera), bool>::value,
              "ZOX::X1::CaptureOptions::transform_to_camera type");
// The default is true, so a record cleared to zero bytes would switch this off.
static_assert(x1_options.transform_to_camera == true,
              "ZOX::X1::CaptureOptions::transform_to_camera default");
// filter_range and phase_filter_range belong to X1; the X2 record has
// edge_noise_reduction_threshold in their place.
static_assert(std::is_same<decltype(X1Options::filter_range), int>::value,
              "ZOX::X1::CaptureOptions::filter_range type");
static_assert(x1_options.filter_range == 0, "ZOX::X1::CaptureOptions::filter_range default");
// Automatic noise removal is on by default, while the distance below is 0.0 and the point number
// 40. The three are separate fields, so changing the numbers does not turn the automatic setting
// off.
static_assert(std::is_same<decltype(X1Options::use_auto_noise_removal), bool>::value,
              "ZOX::X1::CaptureOptions::use_auto_noise_removal type");
static_assert(x1_options.use_auto_noise_removal == true,
              "ZOX::X1::CaptureOptions::use_auto_noise_removal default");
static_assert(std::is_same<decltype(X1Options::noise_removal_distance), double>::value,
              "ZOX::X1::CaptureOptions::noise_removal_distance type");
static_assert(x1_options.noise_removal_distance == 0.0,
              "ZOX::X1::CaptureOptions::noise_removal_distance default");
static_assert(std::is_same<decltype(X1Options::noise_removal_point_number), int>::value,
              "ZOX::X1::CaptureOptions::noise_removal_point_number type");
static_assert(x1_options.noise_removal_point_number == 40,
              "ZOX::X1::CaptureOptions::noise_removal_point_number default");
static_assert(std::is_same<decltype(X1Options::light_contrast_threshold), int>::value,
              "ZOX::X1::CaptureOptions::light_contrast_threshold type");
static_assert(x1_options.light_contrast_threshold == 3,
              "ZOX::X1::CaptureOptions::light_contrast_threshold default");
static_assert(std::is_same<decltype(X1Options::phase_filter_range), int>::value,
              "ZOX::X1::CaptureOptions::phase_filter_range type");
static_assert(x1_options.phase_filter_range == 0,
              "ZOX::X1::CaptureOptions::phase_filter_range default");
// The 2D and 3D exposure times have the same type and the same default, 11, so a mix-up between
// the two fields would not show in these checks.
static_assert(std::is_same<decltype(X1Options::exposure_time_2d), int>::value,
              "ZOX::X1::CaptureOptions::exposure_time_2d type");
static_assert(x1_options.exposure_time_2d == 11,
              "ZOX::X1::CaptureOptions::exposure_time_2d default");
static_assert(std::is_same<decltype(X1Options::exposure_time_3d), int>::value,
              "ZOX::X1::CaptureOptions::exposure_time_3d type");
static_assert(x1_options.exposure_time_3d == 11,
              "ZOX::X1::CaptureOptions::exposure_time_3d default");
static_assert(std::is_same<decltype(X1Options::projector_brightness), int>::value,
              "ZOX::X1::CaptureOptions::projector_brightness type");
static_assert(x1_options.projector_brightness == 240,
              "ZOX::X1::CaptureOptions::projector_brightness default");
static_assert(std::is_same<decltype(X1Options::gain_2d), float>::value,
              "ZOX::X1::CaptureOptions::gain_2d type");
// Comparing floats with == is sound here because 0.0f is exact and no arithmetic is involved.
static_assert(x1_options.gain_2d == 0.0f, "ZOX::X1::CaptureOptions::gain_2d default");
static_assert(std::is_same<decltype(X1Options::gain_3d), float>::value,
              "ZOX::X1::CaptureOptions::gain_3d type");
static_assert(x1_options.gain_3d == 0.0f, "ZOX::X1::CaptureOptions::gain_3d default");
static_assert(std::is_same<decltype(X1Options::hdr_exposure_times), int>::value,
              "ZOX::X1::CaptureOptions::hdr_exposure_times type");
// Stays 0 while the arrays below are already filled with 11, 20 and 50, so filled arrays do not
// mean that this number was set.
static_assert(x1_options.hdr_exposure_times == 0,
              "ZOX::X1::CaptureOptions::hdr_exposure_times default");
// The array length is part of the type, so growing the array to four elements fails here even if
// the first three values stay the same.
static_assert(std::is_same<decltype(X1Options::hdr_exposure_time_content), int[3]>::value,
              "ZOX::X1::CaptureOptions::hdr_exposure_time_content type");
// Elements are compared one by one, since == between two arrays would compare their addresses and
// not their contents. Three different values also reveal a changed order.
static_assert(x1_options.hdr_exposure_time_content[0] == 11 &&
              x1_options.hdr_exposure_time_content[1] == 20 &&
              x1_options.hdr_exposure_time_content[2] == 50,
              "ZOX::X1::CaptureOptions::hdr_exposure_time_content default");
static_assert(std::is_same<decltype(X1Options::hdr_gain_content), float[3]>::value,
              "ZOX::X1::CaptureOptions::hdr_gain_content type");
static_assert(x1_options.hdr_gain_content[0] == 0.0f &&
              x1_options.hdr_gain_content[1] == 0.0f && x1_options.hdr_gain_content[2] == 0.0f,
              "ZOX::X1::CaptureOptions::hdr_gain_content default");
// The scan counts start at 1 and not at 0 like the gains above, so clearing the arrays with zero
// bytes does not restore the defaults.
static_assert(std::is_same<decltype(X1Options::hdr_scan_times_content), int[3]>::value,
              "ZOX::X1::CaptureOptions::hdr_scan_times_content type");
static_assert(x1_options.hdr_scan_times_content[0] == 1 &&
              x1_options.hdr_scan_times_content[1] == 1 &&
              x1_options.hdr_scan_times_content[2] == 1,
              "ZOX::X1::CaptureOptions::hdr_scan_times_content default");
static_assert(std::is_same<decltype(X1Options::hdr_projector_brightness_content), int[3]>::value,
              "ZOX::X1::CaptureOptions::hdr_projector_brightness_content type");
static_assert(x1_options.hdr_projector_brightness_content[0] == 240 &&
              x1_options.hdr_projector_brightness_content[1] == 240 &&
              x1_options.hdr_projector_brightness_content[2] == 240,
              "ZOX::X1::CaptureOptions::hdr_projector_brightness_content default");
// Unsigned, so a negative radius assigned by mistake turns into a very large number: -1 becomes
// 4294967295 with 32-bit unsigned int.
static_assert(std::is_same<decltype(X1Options::calc_normal_radius), unsigned int>::value,
              "ZOX::X1::CaptureOptions::calc_normal_radius type");
static_assert(x1_options.calc_normal_radius == 5,
              "ZOX::X1::CaptureOptions::calc_normal_radius default");
static_assert(std::is_same<decltype(X1Options::gamma_2d), float>::value,
              "ZOX::X1::CaptureOptions::gamma_2d type");
static_assert(x1_options.gamma_2d == 1.0f, "ZOX::X1::CaptureOptions::gamma_2d default");
static_assert(std::is_same<decltype(X1Options::gamma_3d), float>::value,
              "ZOX::X1::CaptureOptions::gamma_3d type");
static_assert(x1_options.gamma_3d == 1.0f, "ZOX::X1::CaptureOptions::gamma_3d default");
static_assert(std::is_same<decltype(X1Options::use_projector_capturing_2d_image), bool>::value,
              "ZOX::X1::CaptureOptions::use_projector_capturing_2d_image type");
static_assert(x1_options.use_projector_capturing_2d_image == true,
              "ZOX::X1::CaptureOptions::use_projector_capturing_2d_image default");
// An int field would compare equal to the enumerator too, because an unscoped enumerator converts
// to int. The type check is what keeps callers from storing a bare number here.
static_assert(std::is_same<decltype(X1Options::smoothness), ZOX::SmoothnessLevel>::value,
              "ZOX::X1::CaptureOptions::smoothness type");
static_assert(x1_options.smoothness == ZOX::SmoothnessLevel_Off,
              "ZOX::X1::CaptureOptions::smoothness default");
static_assert(std::is_same<decltype(X1Options::downsample_distance), double>::value,
              "ZOX::X1::CaptureOptions::downsample_distance type");
static_assert(x1_options.downsample_distance == 0.0,
              "ZOX::X1::CaptureOptions::downsample_distance default");
// CaptureMode has no member with the value 0, and Normal is 2. A record cleared to zero bytes
// would therefore hold a mode that has no name.
static_assert(std::is_same<decltype(X1Options::capture_mode), ZOX::CaptureMode>::value,
              "ZOX::X1::CaptureOptions::capture_mode type");
static_assert(x1_options.capture_mode == ZOX::CaptureMode_Normal,
              "ZOX::X1::CaptureOptions::capture_mode default");
static_assert(std::is_same<decltype(X1Options::confidence_threshold), double>::value,
              "ZOX::X1::CaptureOptions::confidence_threshold type");
static_assert(x1_options.confidence_threshold == 0.0,
              "ZOX::X1::CaptureOptions::confidence_threshold default");
static_assert(std::is_same<decltype(X1Options::roi), ZOX::ROI>::value,
              "ZOX::X1::CaptureOptions::roi type");
// ROI defines no == that is used here, so the four fields are tested one by one.
static_assert(x1_options.roi.x == 0 &&
              x1_options.roi.y == 0 && x1_options.roi.width == 0 && x1_options.roi.height == 0,
              "ZOX::X1::CaptureOptions::roi default");
// The truncate_z_min and truncate_z_max limits exist in X1::CaptureOptions and not in the X2
// record.
static_assert(std::is_same<decltype(X1Options::truncate_z_min), double>::value,
              "ZOX::X1::CaptureOptions::truncate_z_min type");
// The two limits mirror each other, from -9999.0 to 9999.0. Whole numbers of this size are exact
// in double, so == is reliable.
static_assert(x1_options.truncate_z_min == -9999.0,
              "ZOX::X1::CaptureOptions::truncate_z_min default");
static_assert(std::is_same<decltype(X1Options::truncate_z_max), double>::value,
              "ZOX::X1::CaptureOptions::truncate_z_max type");
static_assert(x1_options.truncate_z_max == 9999.0,
              "ZOX::X1::CaptureOptions::truncate_z_max default");
// The spelling kernal is the public field name. Correcting it would break each caller that sets
// the field, and this line would fail with them.
static_assert(std::is_same<decltype(X1Options::bilateral_filter_kernal_size), int>::value,
              "ZOX::X1::CaptureOptions::bilateral_filter_kernal_size type");
static_assert(x1_options.bilateral_filter_kernal_size == 0,
              "ZOX::X1::CaptureOptions::bilateral_filter_kernal_size default");
static_assert(std::is_same<decltype(X1Options::bilateral_filter_depth_sigma), double>::value,
              "ZOX::X1::CaptureOptions::bilateral_filter_depth_sigma type");
static_assert(x1_options.bilateral_filter_depth_sigma == 0.0,
              "ZOX::X1::CaptureOptions::bilateral_filter_depth_sigma default");
static_assert(std::is_same<decltype(X1Options::bilateral_filter_space_sigma), double>::value,
              "ZOX::X1::CaptureOptions::bilateral_filter_space_sigma type");
static_assert(x1_options.bilateral_filter_space_sigma == 0.0,
              "ZOX::X1::CaptureOptions::bilateral_filter_space_sigma default");
static_assert(std::is_same<decltype(X1Options::scan_times), int>::value,
              "ZOX::X1::CaptureOptions::scan_times type");
static_assert(x1_options.scan_times == 1, "ZOX::X1::CaptureOptions::scan_times default");
// On by default, while kernel size and both sigmas are 0. The zeros are thus the values that go
// with the automatic setting and not a sign that the filter is off.
static_assert(std::is_same<decltype(X1Options::use_auto_bilateral_filter), bool>::value,
              "ZOX::X1::CaptureOptions::use_auto_bilateral_filter type");
static_assert(x1_options.use_auto_bilateral_filter == true,
              "ZOX::X1::CaptureOptions::use_auto_bilateral_filter default");
static_assert(std::is_same<decltype(X1Options::reflection_filter_threshold), int>::value,
              "ZOX::X1::CaptureOptions::reflection_filter_threshold type");
static_assert(x1_options.reflection_filter_threshold == 0,
              "ZOX::X1::CaptureOptions::reflection_filter_threshold default");
static_assert(std::is_same<decltype(X1Options::smooth_sigma), double>::value,
              "ZOX::X1::CaptureOptions::smooth_sigma type");
// 1.75 is 1 + 1/2 + 1/4 and so exact in binary. A default such as 1.7 would also compare equal to
// the same double literal, but not to its float form.
static_assert(x1_options.smooth_sigma == 1.75, "ZOX::X1::CaptureOptions::smooth_sigma default");

// The X2 checks follow the field order of the struct in X2.h, which makes it easy to see whether a
// new field has its pair of lines here. Offsets are not repeated, since the header checks them
// itself.
static_assert(std::is_same<decltype(X2Options::transform_to_camera), ZOX::CameraID>::value,
              "ZOX::X2::CaptureOptions::transform_to_camera type");
// CameraID_0 has the value 1, the same as CameraID_Left, and 0 is CameraID_NONE. Zero bytes would
// therefore select no camera at all instead of the default one.
static_assert(x2_options.transform_to_camera == ZOX::CameraID_0,
              "ZOX::X2::CaptureOptions::transform_to_camera default");
static_assert(std::is_same<decltype(X2Options::projector_brightness), int>::value,
              "ZOX::X2::CaptureOptions::projector_brightness type");
static_assert(x2_options.projector_brightness == 240,
              "ZOX::X2::CaptureOptions::projector_brightness default");
static_assert(std::is_same<decltype(X2Options::calc_normal), bool>::value,
              "ZOX::X2::CaptureOptions::calc_normal type");
static_assert(x2_options.calc_normal == false, "ZOX::X2::CaptureOptions::calc_normal default");
static_assert(std::is_same<decltype(X2Options::calc_normal_radius), unsigned int>::value,
              "ZOX::X2::CaptureOptions::calc_normal_radius type");
static_assert(x2_options.calc_normal_radius == 5,
              "ZOX::X2::CaptureOptions::calc_normal_radius default");
static_assert(std::is_same<decltype(X2Options::light_contrast_threshold), int>::value,
              "ZOX::X2::CaptureOptions::light_contrast_threshold type");
static_assert(x2_options.light_contrast_threshold == 3,
              "ZOX::X2::CaptureOptions::light_contrast_threshold default");
// This field has no counterpart in the X1 record. Its default of 2 is smaller than the 3 of
// light_contrast_threshold, the int just before it, so an exchange of the two would be noticed.
static_assert(std::is_same<decltype(X2Options::edge_noise_reduction_threshold), int>::value,
              "ZOX::X2::CaptureOptions::edge_noise_reduction_threshold type");
static_assert(x2_options.edge_noise_reduction_threshold == 2,
              "ZOX::X2::CaptureOptions::edge_noise_reduction_threshold default");
static_assert(std::is_same<decltype(X2Options::exposure_time_2d), int>::value,
              "ZOX::X2::CaptureOptions::exposure_time_2d type");
static_assert(x2_options.exposure_time_2d == 11,
              "ZOX::X2::CaptureOptions::exposure_time_2d default");
static_assert(std::is_same<decltype(X2Options::exposure_time_3d), int>::value,
              "ZOX::X2::CaptureOptions::exposure_time_3d type");
static_assert(x2_options.exposure_time_3d == 11,
              "ZOX::X2::CaptureOptions::exposure_time_3d default");
static_assert(std::is_same<decltype(X2Options::gain_2d), float>::value,
              "ZOX::X2::CaptureOptions::gain_2d type");
static_assert(x2_options.gain_2d == 0.0f, "ZOX::X2::CaptureOptions::gain_2d default");
static_assert(std::is_same<decltype(X2Options::gain_3d), float>::value,
              "ZOX::X2::CaptureOptions::gain_3d type");
static_assert(x2_options.gain_3d == 0.0f, "ZOX::X2::CaptureOptions::gain_3d default");
static_assert(std::is_same<decltype(X2Options::hdr_exposure_times), int>::value,
              "ZOX::X2::CaptureOptions::hdr_exposure_times type");
static_assert(x2_options.hdr_exposure_times == 0,
              "ZOX::X2::CaptureOptions::hdr_exposure_times default");
static_assert(std::is_same<decltype(X2Options::hdr_exposure_time_content), int[3]>::value,
              "ZOX::X2::CaptureOptions::hdr_exposure_time_content type");
static_assert(x2_options.hdr_exposure_time_content[0] == 11 &&
              x2_options.hdr_exposure_time_content[1] == 20 &&
              x2_options.hdr_exposure_time_content[2] == 50,
              "ZOX::X2::CaptureOptions::hdr_exposure_time_content default");
static_assert(std::is_same<decltype(X2Options::hdr_gain_content), float[3]>::value,
              "ZOX::X2::CaptureOptions::hdr_gain_content type");
// The gains are floats with the default 0.0f, so this line alone would also hold for an int array;
// the float[3] check above settles the type.
static_assert(x2_options.hdr_gain_content[0] == 0.0f &&
              x2_options.hdr_gain_content[1] == 0.0f && x2_options.hdr_gain_content[2] == 0.0f,
              "ZOX::X2::CaptureOptions::hdr_gain_content default");
static_assert(std::is_same<decltype(X2Options::hdr_projector_brightness_content), int[3]>::value,
              "ZOX::X2::CaptureOptions::hdr_projector_brightness_content type");
static_assert(x2_options.hdr_projector_brightness_content[0] == 240 &&
              x2_options.hdr_projector_brightness_content[1] == 240 &&
              x2_options.hdr_projector_brightness_content[2] == 240,
              "ZOX::X2::CaptureOptions::hdr_projector_brightness_content default");
static_assert(std::is_same<decltype(X2Options::gamma_2d), float>::value,
              "ZOX::X2::CaptureOptions::gamma_2d type");
static_assert(x2_options.gamma_2d == 1.0f, "ZOX::X2::CaptureOptions::gamma_2d default");
static_assert(std::is_same<decltype(X2Options::gamma_3d), float>::value,
              "ZOX::X2::CaptureOptions::gamma_3d type");
static_assert(x2_options.gamma_3d == 1.0f, "ZOX::X2::CaptureOptions::gamma_3d default");
// Present in the X2 record alone. The default Blue has the value 4, because the colours are
// numbered 1, 2, 4 and 8 and not in sequence.
static_assert(std::is_same<decltype(X2Options::projector_color), ZOX::ProjectorColor>::value,
              "ZOX::X2::CaptureOptions::projector_color type");
static_assert(x2_options.projector_color == ZOX::ProjectorColor_Blue,
              "ZOX::X2::CaptureOptions::projector_color default");
static_assert(std::is_same<decltype(X2Options::use_projector_capturing_2d_image), bool>::value,
              "ZOX::X2::CaptureOptions::use_projector_capturing_2d_image type");
static_assert(x2_options.use_projector_capturing_2d_image == true,
              "ZOX::X2::CaptureOptions::use_projector_capturing_2d_image default");
static_assert(std::is_same<decltype(X2Options::smoothness), ZOX::SmoothnessLevel>::value,
              "ZOX::X2::CaptureOptions::smoothness type");
static_assert(x2_options.smoothness == ZOX::SmoothnessLevel_Off,
              "ZOX::X2::CaptureOptions::smoothness default");
// The noise removal defaults equal those of X1: true, 0.0 and 40. They are still tested here,
// because the two structs declare them separately and one could be changed without the other.
static_assert(std::is_same<decltype(X2Options::use_auto_noise_removal), bool>::value,
              "ZOX::X2::CaptureOptions::use_auto_noise_removal type");
static_assert(x2_options.use_auto_noise_removal == true,
              "ZOX::X2::CaptureOptions::use_auto_noise_removal default");
static_assert(std::is_same<decltype(X2Options::noise_removal_distance), double>::value,
              "ZOX::X2::CaptureOptions::noise_removal_distance type");
static_assert(x2_options.noise_removal_distance == 0.0,
              "ZOX::X2::CaptureOptions::noise_removal_distance default");
static_assert(std::is_same<decltype(X2Options::noise_removal_point_number), int>::value,
              "ZOX::X2::CaptureOptions::noise_removal_point_number type");
static_assert(x2_options.noise_removal_point_number == 40,
              "ZOX::X2::CaptureOptions::noise_removal_point_number default");
static_assert(std::is_same<decltype(X2Options::downsample_distance), double>::value,
              "ZOX::X2::CaptureOptions::downsample_distance type");
static_assert(x2_options.downsample_distance == 0.0,
              "ZOX::X2::CaptureOptions::downsample_distance default");
static_assert(std::is_same<decltype(X2Options::capture_mode), ZOX::CaptureMode>::value,
              "ZOX::X2::CaptureOptions::capture_mode type");
static_assert(x2_options.capture_mode == ZOX::CaptureMode_Normal,
              "ZOX::X2::CaptureOptions::capture_mode default");
static_assert(std::is_same<decltype(X2Options::confidence_threshold), double>::value,
              "ZOX::X2::CaptureOptions::confidence_threshold type");
static_assert(x2_options.confidence_threshold == 0.0,
              "ZOX::X2::CaptureOptions::confidence_threshold default");
static_assert(std::is_same<decltype(X2Options::scan_times), int>::value,
              "ZOX::X2::CaptureOptions::scan_times type");
static_assert(x2_options.scan_times == 1, "ZOX::X2::CaptureOptions::scan_times default");
// In this struct the scan counts come after scan_times, apart from the other hdr arrays. The order
// matters for the layout but not for this check, which finds the field by name.
static_assert(std::is_same<decltype(X2Options::hdr_scan_times_content), int[3]>::value,
              "ZOX::X2::CaptureOptions::hdr_scan_times_content type");
static_assert(x2_options.hdr_scan_times_content[0] == 1 &&
              x2_options.hdr_scan_times_content[1] == 1 &&
              x2_options.hdr_scan_times_content[2] == 1,
              "ZOX::X2::CaptureOptions::hdr_scan_times_content default");
static_assert(std::is_same<decltype(X2Options::bilateral_filter_kernal_size), int>::value,
              "ZOX::X2::CaptureOptions::bilateral_filter_kernal_size type");
static_assert(x2_options.bilateral_filter_kernal_size == 0,
              "ZOX::X2::CaptureOptions::bilateral_filter_kernal_size default");
static_assert(std::is_same<decltype(X2Options::bilateral_filter_depth_sigma), double>::value,
              "ZOX::X2::CaptureOptions::bilateral_filter_depth_sigma type");
static_assert(x2_options.bilateral_filter_depth_sigma == 0.0,
              "ZOX::X2::CaptureOptions::bilateral_filter_depth_sigma default");
static_assert(std::is_same<decltype(X2Options::bilateral_filter_space_sigma), double>::value,
              "ZOX::X2::CaptureOptions::bilateral_filter_space_sigma type");
static_assert(x2_options.bilateral_filter_space_sigma == 0.0,
              "ZOX::X2::CaptureOptions::bilateral_filter_space_sigma default");
// The two line scanner times carry different units in their names: 1000 ms is one second, while
// the exposure below, 300 us, is 0.3 ms. Dividing one by the other needs a factor of 1000 first.
static_assert(std::is_same<decltype(X2Options::line_scanner_scan_time_ms), int>::value,
              "ZOX::X2::CaptureOptions::line_scanner_scan_time_ms type");
static_assert(x2_options.line_scanner_scan_time_ms == 1000,
              "ZOX::X2::CaptureOptions::line_scanner_scan_time_ms default");
static_assert(std::is_same<decltype(X2Options::line_scanner_exposure_time_us), int>::value,
              "ZOX::X2::CaptureOptions::line_scanner_exposure_time_us type");
static_assert(x2_options.line_scanner_exposure_time_us == 300,
              "ZOX::X2::CaptureOptions::line_scanner_exposure_time_us default");
static_assert(std::is_same<decltype(X2Options::line_scanner_min_distance), int>::value,
              "ZOX::X2::CaptureOptions::line_scanner_min_distance type");
// Minimum and maximum are both 0 by default, so the pair does not describe a range with any width
// until the caller sets it.
static_assert(x2_options.line_scanner_min_distance == 0,
              "ZOX::X2::CaptureOptions::line_scanner_min_distance default");
static_assert(std::is_same<decltype(X2Options::line_scanner_max_distance), int>::value,
              "ZOX::X2::CaptureOptions::line_scanner_max_distance type");
static_assert(x2_options.line_scanner_max_distance == 0,
              "ZOX::X2::CaptureOptions::line_scanner_max_distance default");
static_assert(std::is_same<decltype(X2Options::correspond2d), bool>::value,
              "ZOX::X2::CaptureOptions::correspond2d type");
static_assert(x2_options.correspond2d == false, "ZOX::X2::CaptureOptions::correspond2d default");
// The exact 16-bit type matters for the layout too: an int would need an offset divisible by 4 and
// would push the fields after it.
static_assert(std::is_same<decltype(X2Options::line_scanner_laser_position), std::uint16_t>::value,
              "ZOX::X2::CaptureOptions::line_scanner_laser_position type");
// The field is promoted to int before the comparison, so 32768 is compared without loss. Stored in
// a signed 16-bit field the same bits would read -32768 and the check would fail.
static_assert(x2_options.line_scanner_laser_position == 32768,
              "ZOX::X2::CaptureOptions::line_scanner_laser_position default");
static_assert(std::is_same<decltype(X2Options::use_auto_bilateral_filter), bool>::value,
              "ZOX::X2::CaptureOptions::use_auto_bilateral_filter type");
static_assert(x2_options.use_auto_bilateral_filter == true,
              "ZOX::X2::CaptureOptions::use_auto_bilateral_filter default");
static_assert(std::is_same<decltype(X2Options::reflection_filter_threshold), int>::value,
              "ZOX::X2::CaptureOptions::reflection_filter_threshold type");
static_assert(x2_options.reflection_filter_threshold == 0,
              "ZOX::X2::CaptureOptions::reflection_filter_threshold default");
static_assert(std::is_same<decltype(X2Options::smooth_sigma), double>::value,
              "ZOX::X2::CaptureOptions::smooth_sigma type");
static_assert(x2_options.smooth_sigma == 1.75, "ZOX::X2::CaptureOptions::smooth_sigma default");
static_assert(std::is_same<decltype(X2Options::roi), ZOX::ROI>::value,
              "ZOX::X2::CaptureOptions::roi type");
static_assert(x2_options.roi.x == 0 &&
              x2_options.roi.y == 0 && x2_options.roi.width == 0 && x2_options.roi.height == 0,
              "ZOX::X2::CaptureOptions::roi default");

// One template serves both CustomTransformOptions types, which are unrelated classes that happen
// to use the same member names. It tests that a default record holds the identity matrix and a
// disabled selection.
template <class Options>
constexpr bool is_identity_disabled() {
    // A constexpr local makes the compiler build the defaults, so the function works inside
    // static_assert and an initialiser that is not constant is reported here.
    constexpr Options options{};
    for (int k = 0; k < 16; ++k) {
        // The matrix is stored row after row, so element k lies in row k / 4 and column k % 4. The
        // diagonal is where both are equal, at 0, 5, 10 and 15, which are the multiples of 5 below
        // 16. For k = 5 the expected value is 1.0, for k = 4 it is 0.0. Both numbers are exact, so
        // != is reliable.
        if (options.transform[k] != (k % 5 == 0 ? 1.0 : 0.0)) return false;
    }
    // The enumeration is unscoped, so its enumerators are also members of the enclosing struct and
    // can be named through Options. Each type thus supplies its own enumerator, and two different
    // enums are never compared.
    return options.coordinate_select == Options::CoordinateSelect_Disabled;
}
static_assert(is_identity_disabled<ZOX::X1::CustomTransformOptions>(),
              "ZOX::X1::CustomTransformOptions default");
static_assert(is_identity_disabled<ZOX::X2::CustomTransformOptions>(),
              "ZOX::X2::CustomTransformOptions default");

// These defaults are not zero, so a marker type has to start from empty braces and not from
// cleared memory. The ratios 2.0 and 3.0 are exact in double.
constexpr ZOX::CodedCircleMarkerType marker_type{};
static_assert(marker_type.N == 12 && marker_type.r1_to_r0_ratio == 2.0 &&
                  marker_type.r2_to_r0_ratio == 3.0,
              "ZOX::CodedCircleMarkerType default");
// A result record, zero until it is filled. A code of 0 in an array of markers therefore looks the
// same as an entry that was never written.
constexpr ZOX::CodedCircleMarker marker{};
static_assert(marker.x == 0.0 && marker.y == 0.0 && marker.code == 0,
              "ZOX::CodedCircleMarker default");

// Enumeration members and values.

static_assert(ZOX::CameraID_NONE == 0 &&
                  ZOX::CameraID_0 == 1 &&
                  ZOX::CameraID_1 == 2 &&
                  ZOX::CameraID_2 == 4 &&
                  ZOX::CameraID_Left == 1 &&
                  ZOX::CameraID_Right == 2 &&
                  ZOX::CameraID_Both == 3,
              "ZOX::CameraID members");
// The numbers are tested and not just the names, because they are what compiled code passes to the
// library. Reordering the enumerators in the header would leave source code valid and change its
// meaning.
static_assert(ZOX::PortType_NONE == 0 &&
                  ZOX::PortType_USB == 1 &&
                  ZOX::PortType_GIGE == 2,
              "ZOX::PortType members");
// Numbered in sequence from 0, so this is a choice of one sensor and not a set of flags; combining
// 1 and 2 with a bitwise or gives 3, which is another selector.
static_assert(ZOX::CameraTempSelector_Camera == 0 &&
                  ZOX::CameraTempSelector_CoreBoard == 1 &&
                  ZOX::CameraTempSelector_FpgaCore == 2 &&
                  ZOX::CameraTempSelector_Framegrabberboard == 3 &&
                  ZOX::CameraTempSelector_Sensor == 4 &&
                  ZOX::CameraTempSelector_SensorBoard == 5,
              "ZOX::CameraTempSelector members");
// Each colour has a bit of its own. White is 8 and not 7, so it is not the combination of red,
// green and blue.
static_assert(ZOX::ProjectorColor_None == 0 &&
                  ZOX::ProjectorColor_Red == 1 &&
                  ZOX::ProjectorColor_Green == 2 &&
                  ZOX::ProjectorColor_Blue == 4 &&
                  ZOX::ProjectorColor_White == 8,
              "ZOX::ProjectorColor members");
// Blue is 3 here but 4 in ProjectorColor, while red and green agree. A cast between the two enums
// would look right for two colours and go wrong for the third.
static_assert(ZOX::BalanceSelector_None == 0 &&
                  ZOX::BalanceSelector_Red == 1 &&
                  ZOX::BalanceSelector_Green == 2 &&
                  ZOX::BalanceSelector_Blue == 3,
              "ZOX::BalanceSelector members");
// DHCP is 0, so a NetworkType variable set to zero asks for DHCP.
static_assert(ZOX::NetworkType_DHCP == 0 &&
                  ZOX::NetworkType_STATIC == 1,
              "ZOX::NetworkType members");
// Left and right have the values 1 and 2 as in CameraID, but 0 is the light machine here and no
// camera there, so the enums are not interchangeable.
static_assert(ZOX::NetworkDevice_LightMachine == 0 &&
                  ZOX::NetworkDevice_LeftCamera == 1 &&
                  ZOX::NetworkDevice_RightCamera == 2,
              "ZOX::NetworkDevice members");
// This set has a single Camera entry, which puts CaliBoard at 2. The X2 set below splits it into
// left and right and moves CaliBoard to 3, so a stored number has to be read with the enum of its
// own class.
static_assert(ZOX::X1::CustomTransformOptions::CoordinateSelect_Disabled == 0 &&
                  ZOX::X1::CustomTransformOptions::CoordinateSelect_Camera == 1 &&
                  ZOX::X1::CustomTransformOptions::CoordinateSelect_CaliBoard == 2,
              "ZOX::X1::CustomTransformOptions::CoordinateSelect members");
static_assert(ZOX::X2::CustomTransformOptions::CoordinateSelect_Disabled == 0 &&
                  ZOX::X2::CustomTransformOptions::CoordinateSelect_CameraLeft == 1 &&
                  ZOX::X2::CustomTransformOptions::CoordinateSelect_CameraRight == 2 &&
                  ZOX::X2::CustomTransformOptions::CoordinateSelect_CaliBoard == 3,
              "ZOX::X2::CustomTransformOptions::CoordinateSelect members");
// USB and GigE are separate bits and All is their union: 1 | 2 gives 3. A new device type would
// need the value 4, and All would have to grow to 7.
static_assert(ZOX::SystemListDeviceType::USB == 1 &&
                  ZOX::SystemListDeviceType::GigE == 2 &&
                  ZOX::SystemListDeviceType::All == 3,
              "ZOX::SystemListDeviceType::Enum members");
// Meter is 0, so a unit set to zero bytes means meters. Mixing up the two units changes
// coordinates by a factor of 1000.
static_assert(ZOX::PointMapUnit::Meter == 0 &&
                  ZOX::PointMapUnit::Millimeter == 1,
              "ZOX::PointMapUnit::Enum members");
// None is 0. RGB8 and BGR8 hold the same three channels in opposite order, so exchanging their
// numbers would swap red and blue without any other sign.
static_assert(ZOX::ImageType::None == 0 &&
                  ZOX::ImageType::Mono8 == 1 &&
                  ZOX::ImageType::RGB8 == 2 &&
                  ZOX::ImageType::BGR8 == 3,
              "ZOX::ImageType::Enum members");
// The numbers do not follow the movement: an opening cover goes from Closed, 1, through Opening,
// 4, to Open, 3. Compare for equality and not with less than, and treat 2 and 4 as still moving.
static_assert(ZOX::ProtectiveCoverStatus_Unknown == 0 &&
                  ZOX::ProtectiveCoverStatus_Closed == 1 &&
                  ZOX::ProtectiveCoverStatus_Closing == 2 &&
                  ZOX::ProtectiveCoverStatus_Open == 3 &&
                  ZOX::ProtectiveCoverStatus_Opening == 4,
              "ZOX::ProtectiveCoverStatus members");
// The values 0, 1 and 2 rise with the content: nothing, points, points with normals.
static_assert(ZOX::PointMapType::None == 0 &&
                  ZOX::PointMapType::PointsOnly == 1 &&
                  ZOX::PointMapType::PointsNormals == 2,
              "ZOX::PointMapType::Enum members");
// The levels rise in strength from 0 to 3, so they can be compared by size, unlike the cover
// states.
static_assert(ZOX::SmoothnessLevel_Off == 0 &&
                  ZOX::SmoothnessLevel_Weak == 1 &&
                  ZOX::SmoothnessLevel_Normal == 2 &&
                  ZOX::SmoothnessLevel_Strong == 3,
              "ZOX::SmoothnessLevel members");
// Powers of two from 1 to 64, so several modes fit into one integer without overlap: Fast and
// Ultra together are 1 | 4, which is 5. The next free value is 128, and numbering a new mode 65
// would collide with Fast and FixedLineScan.
static_assert(ZOX::CaptureMode_Fast == 1 &&
                  ZOX::CaptureMode_Normal == 2 &&
                  ZOX::CaptureMode_Ultra == 4 &&
                  ZOX::CaptureMode_Robust == 8 &&
                  ZOX::CaptureMode_AntiInterReflection == 16 &&
                  ZOX::CaptureMode_SwingLineScan == 32 &&
                  ZOX::CaptureMode_FixedLineScan == 64,
              "ZOX::CaptureMode members");

// The checks are done once the compiler has read the file, so there is nothing to run. With a main
// the file is also a complete program, should it be compiled without -fsyntax-only.
int main() { return 0; }
