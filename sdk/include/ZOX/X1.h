/*
 * Declares the handle for a single camera together with the option records its calls exchange with
 * the library. A handle comes from Create and ends with Destroy; in between, the camera is opened,
 * captures with given or held settings, and hands out the latest image and maps through the Get
 * functions. CaptureOptions is the record that links the steps: the automatic-setting calls adjust
 * it, the Save and Load calls store and fetch it, and Capture uses it. The assertions at the end
 * fix the memory layout of the handle and both records, since the library reads and writes them
 * directly.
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

// One camera of a device working with the projector.
class ZOX_API X1 {
public:
    // The order and types of the fields are part of the binary interface, so a field cannot be
    // inserted, removed or moved without failing the assertions below. The initialisers apply to a
    // new record only; Capture() without arguments uses the settings held by the camera, not
    // these.
    struct CaptureOptions {
        bool calc_normal = false;
        bool transform_to_camera = true;
        // The library documents no default for filter_range; 0 keeps a new record fully defined.
        int filter_range = 0;
        bool use_auto_noise_removal = true;
        double noise_removal_distance = 0.0;
        int noise_removal_point_number = 40;
        int light_contrast_threshold = 3;
        int phase_filter_range = 0;
        int exposure_time_2d = 11;
        int exposure_time_3d = 11;
        int projector_brightness = 240;
        float gain_2d = 0.0f;
        float gain_3d = 0.0f;
        // The four arrays that follow have room for three entries each, so an index of 3 would run
        // into the next field. Their first entries repeat the defaults of exposure_time_3d,
        // gain_3d, scan_times and projector_brightness: 11, 0, 1 and 240.
        int hdr_exposure_times = 0;
        int hdr_exposure_time_content[3] = {11, 20, 50};
        float hdr_gain_content[3] = {0.0f, 0.0f, 0.0f};
        int hdr_scan_times_content[3] = {1, 1, 1};
        int hdr_projector_brightness_content[3] = {240, 240, 240};
        // Unsigned, unlike the other integer settings: assigning -1 would store 4294967295.
        unsigned int calc_normal_radius = 5;
        float gamma_2d = 1.0f;
        float gamma_3d = 1.0f;
        bool use_projector_capturing_2d_image = true;
        SmoothnessLevel smoothness = SmoothnessLevel_Off;
        double downsample_distance = 0.0;
        // DeviceInfo::support_capture_mode tells which modes a device offers. If it holds 6,
        // Normal is among them because 6 & 2 is nonzero, while Fast is not because 6 & 1 is zero.
        CaptureMode capture_mode = CaptureMode_Normal;
        double confidence_threshold = 0.0;
        // Starts with all four numbers zero. CheckRoi and AutoAdjustRoi take the same record, so a
        // region can be tested or adjusted before it is stored here.
        ROI roi{};
        // The two limits form one interval and should be changed together: a minimum above the
        // maximum would leave it empty.
        double truncate_z_min = -9999.0;
        double truncate_z_max = 9999.0;
        // The spelling of this name is part of the source interface; callers and the offset
        // assertion below use it as it stands.
        int bilateral_filter_kernal_size = 0;
        double bilateral_filter_depth_sigma = 0.0;
        double bilateral_filter_space_sigma = 0.0;
        int scan_times = 1;
        bool use_auto_bilateral_filter = true;
        int reflection_filter_threshold = 0;
        double smooth_sigma = 1.75;
    };

    // A new record is Disabled with the identity matrix. Filling in transform alone leaves the
    // selection Disabled, so coordinate_select has to be set as well.
    struct CustomTransformOptions {
        enum CoordinateSelect : unsigned int {
            CoordinateSelect_Disabled = 0,
            CoordinateSelect_Camera = 1,
            CoordinateSelect_CaliBoard = 2,
        };
        CoordinateSelect coordinate_select = CoordinateSelect_Disabled;
        // 4 x 4 matrix, row after row.
        double transform[16] = {1.0, 0.0, 0.0, 0.0,  //
                                0.0, 1.0, 0.0, 0.0,  //
                                0.0, 0.0, 1.0, 0.0,  //
                                0.0, 0.0, 0.0, 1.0};
    };

    // Returns only a handle and no status, so test it with IsValid before use. Copies of the
    // handle refer to the same camera.
    static X1 Create(const Device& device, CameraID camid);
    // Takes the handle by reference so the library can clear the caller's copy.
    static void Destroy(X1& camera);

    // Judge a call by its own result and not by GetLastError alone: a success does not reset the
    // error, so an old failure may still be reported there.
    bool Open();
    bool IsOpen();
    void Close();
    bool IsValid();
    bool IsPhysicallyConnected();

    // The argument-free forms capture with the settings the camera holds.
    bool Capture(const CaptureOptions& options);
    bool Capture();
    bool Capture2D(const CaptureOptions& options);
    bool Capture2D();
    bool SetBandwidth(float bandwidth);

    // Results of the latest capture.
    Image GetImage();
    // The depth and confidence maps belong to the camera and have no Destroy. A copied handle does
    // not keep the data alive, so values needed for longer must be copied out through GetDataPtr.
    DepthMap GetDepthMap();
    PointMap GetPointMap();
    ConfidenceMap GetConfidenceMap();

    // Takes the whole record. To change one field, read the current record with
    // GetCustomTransformation, edit it and pass it back.
    bool SetCustomTransformation(const CustomTransformOptions& options);
    bool GetCustomTransformation(CustomTransformOptions& options);
    bool GetCameraResolution(Size& resolution);
    bool GetExposureTimeRange(int* min_time, int* max_time);
    bool GetGainRange(float* min_gain, float* max_gain);
    bool GetGammaRange(float* min_gamma, float* max_gamma);
    bool GetCameraTemperature(CameraTempSelector selector, float& temperature);

    // Works on one channel per call, because BalanceSelector values cannot be combined; red, green
    // and blue take three calls.
    bool SetBalanceRatio(BalanceSelector selector, float ratio);
    bool GetBalanceRatio(BalanceSelector selector, float* ratio);
    bool GetBalanceRange(BalanceSelector selector, float* min_ratio, float* max_ratio);
    bool AutoWhiteBalance(int iterations, const CaptureOptions& options, const ROI& roi);

    // 16 floats: the 4 x 4 extrinsic matrix, row after row.
    bool GetExtrinsicMatrix(float* extrinsic);
    // 9 floats of the 3 x 3 camera matrix, row after row, and 5 distortion coefficients.
    bool GetIntrinsicParameters(float* camera_matrix, float* distortion);

    // These two take no file name, unlike LoadSettingFromFile and SaveSettingToFile below, which
    // work on a file the caller names.
    bool SaveCaptureOptionParameters(const CaptureOptions& options);
    bool LoadCaptureOptionParameters(CaptureOptions& options);
    bool SaveEncodedImagesData(const char* filename);

    // Adjust the given options in place.
    bool GetAutoCaptureSetting(CaptureOptions& options, const ROI& roi);
    // As the record is both input and output, start from a fully defined one and keep a copy if
    // the earlier settings are still needed. The result can go straight to Capture.
    bool GetAutoHdrCaptureSetting(CaptureOptions& options, const ROI& roi);
    bool GetAutoNoiseRemovalSetting(CaptureOptions& options);

    bool LoadSettingFromFile(const char* filename);
    bool SaveSettingToFile(const char* filename);

    // Both calls take the region by value and leave the caller's record unchanged. The region from
    // AutoAdjustRoi is its return value, which has to be assigned to have an effect.
    bool CheckRoi(ROI roi);
    ROI AutoAdjustRoi(ROI roi);
    bool GetRoiRange(ROIRange& range);

    bool OpenProtectiveCover();
    bool CloseProtectiveCover();
    bool ResetProtectiveCover();
    // Return once the movement has started; GetProtectiveCoverStatus follows it.
    bool OpenProtectiveCoverAsync();
    bool CloseProtectiveCoverAsync();
    // After OpenProtectiveCoverAsync, wait for Open and not merely for a status other than Closed,
    // since Opening also differs from Closed. Unknown is a possible status too, so a waiting loop
    // needs a limit.
    bool GetProtectiveCoverStatus(ProtectiveCoverStatus& status);

private:
    friend struct ::zoxsim::HandleAccess;
    // Both words zero make a default-constructed X1 the empty handle.
    std::uint32_t words_[2] = {0, 0};
};

// A virtual function would enlarge the class by a pointer, and a hand-written destructor would end
// trivial copying, so either would fail one of these checks.
static_assert(sizeof(X1) == 8 && alignof(X1) == 4, "ZOX::X1 is two 32-bit words");
static_assert(std::is_trivially_copyable<X1>::value, "ZOX::X1 is copied byte for byte");

// The last field, smooth_sigma, starts at 224 and takes 8 bytes, which gives 232, already a
// multiple of the alignment of 8.
static_assert(sizeof(X1::CaptureOptions) == 232 && alignof(X1::CaptureOptions) == 8,
              "ZOX::X1::CaptureOptions layout");
// Byte copies carry the padding along, and its content is unspecified. Compare two records field
// by field, not with memcmp.
static_assert(std::is_trivially_copyable<X1::CaptureOptions>::value,
              "ZOX::X1::CaptureOptions is copied byte for byte");
static_assert(offsetof(X1::CaptureOptions, calc_normal) == 0, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, transform_to_camera) == 1, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, filter_range) == 4, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, use_auto_noise_removal) == 8,
              "X1::CaptureOptions layout");
// The bool before it ends at byte 9, and a double must start at a multiple of 8, so bytes 9 to 15
// are padding.
static_assert(offsetof(X1::CaptureOptions, noise_removal_distance) == 16,
              "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, noise_removal_point_number) == 24,
              "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, light_contrast_threshold) == 28,
              "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, phase_filter_range) == 32, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, exposure_time_2d) == 36, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, exposure_time_3d) == 40, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, projector_brightness) == 44,
              "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, gain_2d) == 48, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, gain_3d) == 52, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, hdr_exposure_times) == 56, "X1::CaptureOptions layout");
// Each of the four arrays takes 3 x 4 = 12 bytes, hence the starts at 60, 72, 84 and 96, and
// calc_normal_radius at 108.
static_assert(offsetof(X1::CaptureOptions, hdr_exposure_time_content) == 60,
              "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, hdr_gain_content) == 72, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, hdr_scan_times_content) == 84,
              "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, hdr_projector_brightness_content) == 96,
              "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, calc_normal_radius) == 108, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, gamma_2d) == 112, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, gamma_3d) == 116, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, use_projector_capturing_2d_image) == 120,
              "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, smoothness) == 124, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, downsample_distance) == 128,
              "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, capture_mode) == 136, "X1::CaptureOptions layout");
// The 4-byte capture_mode ends at 140, and the double is moved up to 144.
static_assert(offsetof(X1::CaptureOptions, confidence_threshold) == 144,
              "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, roi) == 152, "X1::CaptureOptions layout");
// The embedded ROI takes 16 bytes from 152, so this field follows at 168 without a gap.
static_assert(offsetof(X1::CaptureOptions, truncate_z_min) == 168, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, truncate_z_max) == 176, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, bilateral_filter_kernal_size) == 184,
              "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, bilateral_filter_depth_sigma) == 192,
              "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, bilateral_filter_space_sigma) == 200,
              "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, scan_times) == 208, "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, use_auto_bilateral_filter) == 212,
              "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, reflection_filter_threshold) == 216,
              "X1::CaptureOptions layout");
static_assert(offsetof(X1::CaptureOptions, smooth_sigma) == 224, "X1::CaptureOptions layout");

// Four bytes of selection, four of padding and 16 doubles: 8 + 16 x 8 = 136.
static_assert(sizeof(X1::CustomTransformOptions) == 136 && alignof(X1::CustomTransformOptions) == 8,
              "ZOX::X1::CustomTransformOptions layout");
static_assert(offsetof(X1::CustomTransformOptions, coordinate_select) == 0,
              "X1::CustomTransformOptions layout");
static_assert(offsetof(X1::CustomTransformOptions, transform) == 8,
              "X1::CustomTransformOptions layout");
static_assert(std::is_trivially_copyable<X1::CustomTransformOptions>::value,
              "ZOX::X1::CustomTransformOptions is copied byte for byte");
static_assert(sizeof(X1::CustomTransformOptions::CoordinateSelect) == 4 &&
                  alignof(X1::CustomTransformOptions::CoordinateSelect) == 4,
              "ZOX::X1::CustomTransformOptions::CoordinateSelect is 4 bytes");
// The size check above would also pass for a signed int; this one fixes the type itself.
static_assert(std::is_same<std::underlying_type<X1::CustomTransformOptions::CoordinateSelect>::type,
                           unsigned int>::value,
              "ZOX::X1::CustomTransformOptions::CoordinateSelect is unsigned");

}  // namespace ZOX
