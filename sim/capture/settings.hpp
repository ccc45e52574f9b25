#pragma once
// What a capture is asked to do, in the engine's own terms, converted once from the SDK's
// option records. Units: milliseconds, dB, millimetres for the distances a user types
// (truncation, filters, downsampling), pixels for window sizes.

#include <ZOX/X1.h>
#include <ZOX/X2.h>

#include <array>
#include <string>

#include "capture/sensor.hpp"
#include "core/errors.hpp"
#include "scene/geometry.hpp"

namespace zoxsim::capture {

// Why a request cannot run: the code and message for the SDK's last error. None means none.
struct Problem {
    ErrorCode code = ErrorCode::None;
    std::string message;

    explicit operator bool() const { return code != ErrorCode::None; }
};

// An InvalidArgument problem: the options or buffers a caller gave.
Problem invalid_request(std::string message);

// One exposure of the pattern sequence.
struct Exposure {
    int time_ms = 11;
    float gain_db = 0.0f;
    int brightness = 240;
    int scans = 1;  // repetitions averaged together
};

struct CaptureSettings {
    // The 2-D image.
    int exposure_2d_ms = 11;
    float gain_2d_db = 0.0f;
    float gamma_2d = 1.0f;  // output = input^gamma on the 0-1 scale
    bool projector_lights_2d = true;
    // What the projector shows while a 2-D image is taken: white on projectors that have it
    // (the 2-D image is a white-lit picture), the pattern colour of a one-colour projector.
    ZOX::ProjectorColor image_light = ZOX::ProjectorColor_White;
    scene::Rgb white_balance{1.0, 1.0, 1.0};  // channel gains of colour sensors

    // The 3-D capture: one exposure, or two or three merged (HDR).
    std::array<Exposure, 3> exposures{};
    int exposure_count = 1;
    float gamma_3d = 1.0f;
    ZOX::ProjectorColor projector_color = ZOX::ProjectorColor_White;
    ZOX::CaptureMode mode = ZOX::CaptureMode_Normal;

    // Which points are kept.
    int light_contrast_threshold = 3;  // least pattern modulation, grey levels
    // 0 off; t drops points whose fringe is more than (255 - t) / 255 reflected light (a glossy
    // lobe's or another surface's) rather than the surface's own diffuse return.
    int reflection_filter_threshold = 0;
    double confidence_threshold = 0.0;
    ZOX::ROI roi{};                    // zero width or height: the whole image
    double truncate_z_min_mm = -9999.0;
    double truncate_z_max_mm = 9999.0;
    int edge_noise_reduction_px = 0;   // drop points this close to a depth edge

    // Filters, in the order they run.
    ZOX::SmoothnessLevel smoothness = ZOX::SmoothnessLevel_Off;
    double smooth_sigma_px = 1.75;
    int bilateral_kernel_size = 0;     // 0 or 1: off
    bool auto_bilateral = true;        // choose the two sigmas from the measured noise
    double bilateral_depth_sigma_mm = 0.0;
    double bilateral_space_sigma_px = 0.0;
    bool auto_noise_removal = true;    // radius and count chosen from the point spacing
    double noise_removal_distance_mm = 0.0;
    int noise_removal_point_number = 40;
    bool calc_normal = false;
    unsigned normal_radius_px = 5;
    double downsample_distance_mm = 0.0;
};

// The X1 record carries no projector colour: X1 captures use white light. White balance is the
// camera's state, not the record's: set it on the result.
CaptureSettings settings_from(const ZOX::X1::CaptureOptions& options);
CaptureSettings settings_from(const ZOX::X2::CaptureOptions& options);

// Whether the device can capture with these settings; messages name the option fields. The
// first checks what a 2-D capture uses, the second everything.
Problem check_image_settings(const CaptureSettings& settings, const SensorModel& sensor);
Problem check_settings(const CaptureSettings& settings, const SensorModel& sensor);

// What is wrong with the fixed line scan's fields of a record ("" when nothing); their units are
// milliseconds, microseconds and millimetres.
std::string line_scanner_problem(const ZOX::X2::CaptureOptions& options);
// The first field of a record outside the range its description gives (sdk/internal/
// zox_records.hpp), in the record's order, and X2's line-scan distances out of order; "" when
// none. Every use of a record checks it, including the fields an area capture carries without
// using them, so that each use accepts or refuses a record whole.
std::string described_range_problem(const ZOX::X1::CaptureOptions& options);
std::string described_range_problem(const ZOX::X2::CaptureOptions& options);

// How long the projector and camera work for a capture, without transfer or computation.
double acquisition_time_ms(const CaptureSettings& settings, int projector_width);

}  // namespace zoxsim::capture
