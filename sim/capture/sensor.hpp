#pragma once
// How a virtual device turns light into grey levels and phase into depth: its image format,
// response, noise, limits and capture modes.
//
// Units of the model: exposure times in milliseconds, gains in dB (a factor of 10^(dB / 20)),
// projector brightness in steps of 1 to 240 (full strength), grey levels of 8 bits. Irradiance
// is relative: 1 is the projector at full brightness falling square on a surface at the rig's
// reference distance.

#include <ZOX/Types.h>

#include "scene/geometry.hpp"

namespace zoxsim::capture {

struct SensorLimits {
    int exposure_min_ms = 3;
    int exposure_max_ms = 100;
    float gain_min_db = 0.0f;
    float gain_max_db = 20.0f;
    float gamma_min = 0.1f;
    float gamma_max = 4.0f;
    int brightness_max = 240;
    int scan_times_max = 16;
};

struct SensorModel {
    ZOX::ImageType::Enum image_type = ZOX::ImageType::Mono8;  // Mono8 or BGR8
    // Full-scale fraction per millisecond for albedo 1 under irradiance 1, before gain.
    double response_per_ms = 0.85 / 11.0;
    // Raw sensitivity of the colour channels before white balance (colour sensors).
    scene::Rgb channel_response{0.82, 1.0, 0.74};
    // Ambient irradiance on every surface, relative to the projector's; 0 in a dark room.
    double ambient = 0.1;
    // One-sigma disparity noise in pixels of the Normal mode with one scan, where the pattern
    // swings 100 grey levels either way of a mean of 100 (no gain); elsewhere it follows the
    // photon statistics of photons.hpp. 0: an ideal decoder, exact points.
    double disparity_noise_px = 0.03;
    // Electrons a pixel collects at full scale without gain, and the read noise per frame.
    double full_well_e = 12000.0;
    double read_noise_e = 6.0;
    // One bounce of the projector's light between surfaces (see interreflection.hpp).
    bool inter_reflection = true;
    // The projector's blur, in its pixels (one sigma), at twice its focus distance (or at a
    // third of it); 0 keeps it sharp at every depth.
    double defocus_px = 3.0;
    // Misread Gray code bits at low contrast give points a fringe period off.
    bool decoding_outliers = true;
    // Share of the background pixels along a depth edge that see both surfaces and give a
    // point in between (mixed pixels), before any filtering.
    double mixed_pixel_share = 0.35;
    // The CaptureMode bits the device offers.
    unsigned supported_modes = ZOX::CaptureMode_Fast | ZOX::CaptureMode_Normal | ZOX::CaptureMode_Ultra |
                               ZOX::CaptureMode_Robust;
    SensorLimits limits;
};

// The projected pattern sequence of a mode: two flat frames (projector full and dark), the
// Gray code of the fringe period index, then the phase steps.
struct PatternSequence {
    int gray_bits = 0;
    int phase_steps = 0;
    double period_px = 0.0;  // fringe period in projector columns

    int count() const { return 2 + gray_bits + phase_steps; }
};

struct ModeTraits {
    double period_px;         // fringe period in projector columns
    int phase_steps;
    double noise_factor;      // disparity noise relative to the Normal mode
    double saturation_limit;  // brightest usable pattern level, as a fraction of full scale
};

// Null for what is not one area-capture mode: fixed line scanning, no bit or several bits.
const ModeTraits* mode_traits(ZOX::CaptureMode mode);

// The sequence a mode projects on a projector `projector_width` columns wide: enough Gray
// code bits to number every fringe period.
PatternSequence pattern_sequence(const ModeTraits& traits, int projector_width);

}  // namespace zoxsim::capture
