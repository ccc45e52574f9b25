/*
 * Declares the handle through which a program drives two cameras and a projector as one unit, with
 * the option records its calls take. A caller gets a handle from Create, opens it, captures with a
 * CaptureOptions record or with the held settings, fetches the image and maps of that capture, and
 * ends with Close and Destroy. The handle holds two 32-bit words and no settings or pixels. The
 * checks after the class pin sizes, alignments and offsets at compile time, so that code built
 * with this header and the library behind it agree on each byte.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ZOX/Device.h"
#include "ZOX/Handle.h"
#include "ZOX/Maps.h"
#include "ZOX/Platform.h"
#include "ZOX/Types.h"

namespace ZOX {

// Both cameras of a device working with the projector.
class ZOX_API X2 {
public:
    // Field order and field types are part of the binary interface: inserting, moving or widening
    // a field shifts the later ones and trips the offset checks below. The member initialisers
    // supply the defaults, so start from CaptureOptions{} and change what is needed. Filling the
    // record with zero bytes is not the same, since projector_brightness would be 0 instead of 240
    // and scan_times 0 instead of 1.
    struct CaptureOptions {
        CameraID transform_to_camera = CameraID_0;
        int projector_brightness = 240;
        bool calc_normal = false;
        unsigned int calc_normal_radius = 5;
        int light_contrast_threshold = 3;
        int edge_noise_reduction_threshold = 2;
        int exposure_time_2d = 11;
        int exposure_time_3d = 11;
        float gain_2d = 0.0f;
        float gain_3d = 0.0f;
        // Starts at 0 although the hdr arrays already hold three entries apiece, so setting this
        // number is a separate step from filling the arrays.
        int hdr_exposure_times = 0;
        int hdr_exposure_time_content[3] = {11, 20, 50};
        float hdr_gain_content[3] = {0.0f, 0.0f, 0.0f};
        int hdr_projector_brightness_content[3] = {240, 240, 240};
        float gamma_2d = 1.0f;
        float gamma_3d = 1.0f;
        ProjectorColor projector_color = ProjectorColor_Blue;
        bool use_projector_capturing_2d_image = true;
        SmoothnessLevel smoothness = SmoothnessLevel_Off;
        bool use_auto_noise_removal = true;
        double noise_removal_distance = 0.0;
        int noise_removal_point_number = 40;
        double downsample_distance = 0.0;
        CaptureMode capture_mode = CaptureMode_Normal;
        double confidence_threshold = 0.0;
        int scan_times = 1;
        int hdr_scan_times_content[3] = {1, 1, 1};
        int bilateral_filter_kernal_size = 0;
        double bilateral_filter_depth_sigma = 0.0;
        double bilateral_filter_space_sigma = 0.0;
        int line_scanner_scan_time_ms = 1000;
        int line_scanner_exposure_time_us = 300;
        int line_scanner_min_distance = 0;
        int line_scanner_max_distance = 0;
        bool correspond2d = false;
        // Unsigned 16-bit, so it spans 0 to 65535 and the default lies at the middle of that span.
        // A larger int assigned here wraps: 65536 becomes 0. The default would not fit a signed
        // 16-bit field, which ends at 32767.
        std::uint16_t line_scanner_laser_position = 32768;
        bool use_auto_bilateral_filter = true;
        int reflection_filter_threshold = 0;
        double smooth_sigma = 1.75;
        ROI roi{};
    };

    struct CustomTransformOptions {
        // The underlying type is fixed so that the field keeps 4 bytes and stays unsigned. The
        // numbers are not those of the X1 enum, where CaliBoard is 2; here 2 is CameraRight, so
        // convert between the two by name and not by value.
        enum CoordinateSelect : unsigned int {
            CoordinateSelect_Disabled = 0,
            CoordinateSelect_CameraLeft = 1,
            CoordinateSelect_CameraRight = 2,
            CoordinateSelect_CaliBoard = 3,
        };
        // Four bytes of padding follow this field, because the doubles of transform need an 8-byte
        // boundary. By default the selection is disabled and the matrix is the identity.
        CoordinateSelect coordinate_select = CoordinateSelect_Disabled;
        // 4 x 4 matrix, row after row.
        double transform[16] = {1.0, 0.0, 0.0, 0.0,  //
                                0.0, 1.0, 0.0, 0.0,  //
                                0.0, 0.0, 1.0, 0.0,  //
                                0.0, 0.0, 0.0, 1.0};
    };

    static X2 Create(const Device& device);
    // Takes the handle by reference so the library can clear the caller's copy.
    static void Destroy(X2& camera);

    bool Open();
    // The state queries are not const, so they cannot be called through a const X2, not even to
    // ask whether the handle is valid.
    bool IsOpen();
    void Close();
    bool IsValid();
    bool IsPhysicallyConnected();

    // The argument-free forms capture with the settings the cameras hold.
    bool Capture(const CaptureOptions& options);
    bool Capture();
    // The 2-D image is taken by the camera cid.
    bool Capture2D(CameraID cid, const CaptureOptions& options);
    bool Capture2D(CameraID cid);
    bool SetBandwidth(float bandwidth);

    // Fixed line scanning runs from Start to Stop; the point map can be fetched meanwhile, as a
    // new map or into an existing one.
    bool StartFixedLineScan(const CaptureOptions& options);
    bool StartFixedLineScan();
    PointMap GetFixedLineScanPointMap();
    bool GetFixedLineScanPointMap(PointMap& pointmap);
    bool StopFixedLineScan();

    // Results of the latest capture.
    Image GetImage(CameraID camid);
    PointMap GetPointMap();
    DepthMap GetDepthMap();
    ConfidenceMap GetConfidenceMap();
    CorrespondMap GetCorrespondMap();

    bool SetCustomTransformation(const CustomTransformOptions& options);
    bool GetCustomTransformation(CustomTransformOptions& options);
    bool GetCameraResolution(Size& resolution);
    // The return value is a bool, so the two limits come back through the pointers. The gain and
    // gamma ranges follow the same pattern with float.
    bool GetExposureTimeRange(int* min_time, int* max_time);
    bool GetGainRange(float* min_gain, float* max_gain);
    bool GetGammaRange(float* min_gamma, float* max_gamma);
    bool GetCameraTemperature(CameraID camid, CameraTempSelector selector, float& temperature);

    bool AutoWhiteBalance(int iterations, const CaptureOptions& options, const ROI& roi);

    // 16 floats: the 4 x 4 extrinsic matrix of camera camid, row after row.
    bool GetExtrinsicMatrix(CameraID camid, float* extrinsic);
    // 9 floats of the 3 x 3 camera matrix, row after row, and 5 distortion coefficients.
    bool GetIntrinsicParameters(CameraID camid, float* camera_matrix, float* distortion);

    bool SaveCaptureOptionParameters(const CaptureOptions& options);
    bool LoadCaptureOptionParameters(CaptureOptions& options);
    bool SaveEncodedImagesData(const char* filename);

    // Adjust the given options in place.
    bool GetAutoCaptureSetting(CaptureOptions& options, const ROI& roi);
    bool GetAutoHdrCaptureSetting(CaptureOptions& options, const ROI& roi);
    bool GetAutoNoiseRemovalSetting(CaptureOptions& options);

    bool LoadSettingFromFile(const char* filename);
    bool SaveSettingToFile(const char* filename);

    bool CheckRoi(ROI roi);
    // The region is passed by value, so the adjusted region is found in the return value alone and
    // the caller's argument stays as it was.
    ROI AutoAdjustRoi(ROI roi);
    bool GetRoiRange(ROIRange& range);

    bool OpenProtectiveCover();
    bool CloseProtectiveCover();
    bool ResetProtectiveCover();
    // Return once the movement has started; GetProtectiveCoverStatus follows it.
    bool OpenProtectiveCoverAsync();
    bool CloseProtectiveCoverAsync();
    bool GetProtectiveCoverStatus(ProtectiveCoverStatus& status);

private:
    friend struct ::zoxsim::HandleAccess;
    // Both words start at zero, so an X2 declared without Create is the empty handle. They are
    // private and reached through the friend struct. The class declares no destructor, so a handle
    // going out of scope releases nothing; that takes a call to Destroy.
    std::uint32_t words_[2] = {0, 0};
};

static_assert(sizeof(X2) == 8 && alignof(X2) == 4, "ZOX::X2 is two 32-bit words");
// A copy is a second handle with the same two words, not a second camera. Destroy can clear just
// the object it is given, so other copies keep their old words and must not be used afterwards.
static_assert(std::is_trivially_copyable<X2>::value, "ZOX::X2 is copied byte for byte");

// The last field, roi, starts at 224, which leaves it 16 bytes up to 240. The alignment of 8 comes
// from the double fields, and the total has to be a multiple of it: 30 times 8 is 240.
static_assert(sizeof(X2::CaptureOptions) == 240 && alignof(X2::CaptureOptions) == 8,
              "ZOX::X2::CaptureOptions layout");
static_assert(std::is_trivially_copyable<X2::CaptureOptions>::value,
              "ZOX::X2::CaptureOptions is copied byte for byte");
static_assert(offsetof(X2::CaptureOptions, transform_to_camera) == 0, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, projector_brightness) == 4, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, calc_normal) == 8, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, calc_normal_radius) == 12, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, light_contrast_threshold) == 16,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, edge_noise_reduction_threshold) == 20,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, exposure_time_2d) == 24, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, exposure_time_3d) == 28, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, gain_2d) == 32, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, gain_3d) == 36, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, hdr_exposure_times) == 40, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, hdr_exposure_time_content) == 44,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, hdr_gain_content) == 56, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, hdr_projector_brightness_content) == 68,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, gamma_2d) == 80, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, gamma_3d) == 84, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, projector_color) == 88, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, use_projector_capturing_2d_image) == 92,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, smoothness) == 96, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, use_auto_noise_removal) == 100,
              "X2::CaptureOptions layout");
// The bool before this field sits at 100 and takes one byte. Three bytes of padding bring the
// double to 104, a multiple of 8.
static_assert(offsetof(X2::CaptureOptions, noise_removal_distance) == 104,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, noise_removal_point_number) == 112,
              "X2::CaptureOptions layout");
// The int at 112 ends at 116, so four bytes of padding precede this double at 120.
static_assert(offsetof(X2::CaptureOptions, downsample_distance) == 120,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, capture_mode) == 128, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, confidence_threshold) == 136,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, scan_times) == 144, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, hdr_scan_times_content) == 148,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, bilateral_filter_kernal_size) == 160,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, bilateral_filter_depth_sigma) == 168,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, bilateral_filter_space_sigma) == 176,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, line_scanner_scan_time_ms) == 184,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, line_scanner_exposure_time_us) == 188,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, line_scanner_min_distance) == 192,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, line_scanner_max_distance) == 196,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, correspond2d) == 200, "X2::CaptureOptions layout");
// The bool at 200 is followed by one padding byte, since a 16-bit field needs an even offset. This
// field fills 202 and 203, and the next bool follows directly at 204.
static_assert(offsetof(X2::CaptureOptions, line_scanner_laser_position) == 202,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, use_auto_bilateral_filter) == 204,
              "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, reflection_filter_threshold) == 208,
              "X2::CaptureOptions layout");
// The int at 208 ends at 212 and the double moves up to 216. A new 4-byte field put in that gap
// would leave the total size unchanged, which is why offsets are checked as well as the size.
static_assert(offsetof(X2::CaptureOptions, smooth_sigma) == 216, "X2::CaptureOptions layout");
static_assert(offsetof(X2::CaptureOptions, roi) == 224, "X2::CaptureOptions layout");

// The matrix starts at 8 and holds 16 doubles of 8 bytes, so 8 + 128 gives 136.
static_assert(sizeof(X2::CustomTransformOptions) == 136 && alignof(X2::CustomTransformOptions) == 8,
              "ZOX::X2::CustomTransformOptions layout");
static_assert(offsetof(X2::CustomTransformOptions, coordinate_select) == 0,
              "X2::CustomTransformOptions layout");
static_assert(offsetof(X2::CustomTransformOptions, transform) == 8,
              "X2::CustomTransformOptions layout");
static_assert(std::is_trivially_copyable<X2::CustomTransformOptions>::value,
              "ZOX::X2::CustomTransformOptions is copied byte for byte");
static_assert(sizeof(X2::CustomTransformOptions::CoordinateSelect) == 4 &&
                  alignof(X2::CustomTransformOptions::CoordinateSelect) == 4,
              "ZOX::X2::CustomTransformOptions::CoordinateSelect is 4 bytes");
// Size and alignment are the same for int and unsigned int, so signedness needs a check of its
// own.
static_assert(std::is_same<std::underlying_type<X2::CustomTransformOptions::CoordinateSelect>::type,
                           unsigned int>::value,
              "ZOX::X2::CustomTransformOptions::CoordinateSelect is unsigned");

}  // namespace ZOX
