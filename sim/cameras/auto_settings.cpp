#include "cameras/auto_settings.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "cameras/calls.hpp"
#include "cameras/camera.hpp"
#include "cameras/cover.hpp"
#include "cameras/roi.hpp"
#include "cameras/stored_options.hpp"
#include "capture/engine.hpp"
#include "maps/failure.hpp"

namespace zoxsim::cameras {
namespace {

using capture::CaptureSettings;
using capture::SensorLimits;

// Test renders sample the measured window with at most this many pixels along a side: plenty
// for percentiles, and quick.
constexpr int kProbeSide = 256;
// Exposures bring a high percentile of the levels to this share of the brightest usable level.
constexpr double kTargetShare = 0.9;
constexpr double kBrightPart = 0.99;     // the percentile a single exposure keeps unsaturated
constexpr double kBrightestPart = 0.995;  // HDR: the percentile the shortest exposure keeps
constexpr double kDarkPart = 0.10;        // HDR: the percentile the longest exposure brings up
// HDR: exposures further apart than this get a middle one.
constexpr double kThreeExposureSpread = 4.0;
constexpr double kLeastHdrSpread = 2.0;
// Noise removal: the neighbourhood, in point spacings or noise sigmas, and the share of a
// surface's neighbours within it that a point must keep.
constexpr double kNeighbourhood = 3.0;
constexpr double kKeptShare = 0.25;  // a point in a corner of a surface keeps a quarter

double gain_factor(double db) { return std::pow(10.0, db / 20.0); }

// A test render of part of the view camera's image: the window's pixels, every `step`th.
struct Probe {
    const Camera& camera;
    ZOX::ROI window;  // in view-camera pixels, inside the image
    int step = 1;
    capture::Rig rig;

    Probe(const Camera& c, const ZOX::ROI& roi) : camera(c), window(roi) {
        const capture::Intrinsics& full = c.model().rig.cameras[c.view()].intrinsics;
        if (window.width <= 0 || window.height <= 0) window = {0, 0, full.width, full.height};
        step = std::max((window.width + kProbeSide - 1) / kProbeSide, (window.height + kProbeSide - 1) / kProbeSide);
        // The window's pixel centres, sampled every `step`th, are the pixels of a camera with
        // a shifted principal point and a shorter focal length; the rays stay the same.
        rig = c.model().rig;
        capture::Intrinsics& k = rig.cameras[c.view()].intrinsics;
        const double s = step;
        k.width = (window.width + step - 1) / step;
        k.height = (window.height + step - 1) / step;
        k.fx = full.fx / s, k.fy = full.fy / s, k.skew = full.skew / s;
        k.cx = (full.cx - window.x + 0.5) / s - 0.5;
        k.cy = (full.cy - window.y + 0.5) / s - 0.5;
    }

    const capture::Intrinsics& intrinsics() const { return rig.cameras[camera.view()].intrinsics; }

    capture::CaptureRequest request(const CaptureSettings& settings) const {
        capture::CaptureRequest r;
        r.scene = &camera.model().scene;
        r.rig = &rig;
        r.sensor = &camera.model().sensor;
        r.settings = settings;
        r.settings.roi = {};
        r.view = camera.view();
        r.partner = camera.both_cameras() ? 1 - camera.view() : -1;
        r.seed = camera.model().seed;
        return r;
    }
};

[[noreturn]] void refuse(const capture::Problem& problem) { throw Failure(problem.code, problem.message); }
[[noreturn]] void unmeasurable(const std::string& what) { throw Failure(ErrorCode::InvalidState, what); }

// The raw single exposure a test render measures: no filters and no cuts.
CaptureSettings raw(CaptureSettings s) {
    s.exposure_count = 1;
    s.smoothness = ZOX::SmoothnessLevel_Off;
    s.bilateral_kernel_size = 0;
    s.auto_bilateral = false;
    s.auto_noise_removal = false;
    s.noise_removal_distance_mm = 0.0;
    s.calc_normal = false;
    s.downsample_distance_mm = 0.0;
    s.confidence_threshold = 0.0;
    s.truncate_z_min_mm = -9999.0;
    s.truncate_z_max_mm = 9999.0;
    return s;
}

// The brightest level of the pattern (full scale 1) on every lit pixel of the probe.
std::vector<double> pattern_peaks(const Probe& probe, const CaptureSettings& settings) {
    capture::EncodedImages encoded;
    capture::CaptureTargets targets;
    targets.encoded = &encoded;
    if (capture::Problem p = capture::capture_3d(probe.request(raw(settings)), targets)) refuse(p);
    const capture::EncodedImages::Frame& frame = encoded.frames[0];
    std::vector<double> peaks;
    for (std::size_t i = 0; i < frame.column.size(); ++i)
        if (!std::isnan(frame.column[i])) peaks.push_back(frame.offset[i] + frame.amplitude[i]);
    if (peaks.empty()) unmeasurable("the projector lights nothing inside the roi to measure");
    return peaks;
}

// The 2-D image's levels (its brightest channel, full scale 1) at gamma 1.
std::vector<double> image_levels(const Probe& probe, CaptureSettings settings) {
    settings.gamma_2d = 1.0f;
    const capture::CaptureRequest request = probe.request(settings);
    std::vector<std::uint8_t> image(capture::image_bytes(probe.intrinsics(), probe.camera.model().sensor));
    if (capture::Problem p = capture::capture_2d(request, image)) refuse(p);
    const std::size_t channels = image.size() / capture::pixel_count(probe.intrinsics());
    std::vector<double> levels;
    for (std::size_t i = 0; i + channels <= image.size(); i += channels)
        levels.push_back(*std::max_element(&image[i], &image[i] + channels) / 255.0);
    return levels;
}

double percentile(std::vector<double> values, double share) {
    const auto k = static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return values[k];
}

// An exposure as the options give it. Light is what reaches the sensor relative to 1 ms at
// 0 dB under full projector brightness; the levels are proportional to it.
struct Exposure {
    int time_ms;
    float gain_db;
    int brightness;

    double light(const SensorLimits& limits) const {
        return time_ms * gain_factor(gain_db) * brightness / limits.brightness_max;
    }
};

// The exposure that lets `light` in: time first, gain once the time is at its longest (gain
// adds noise), a dimmer projector once it is at its shortest.
Exposure exposure_for(double light, const SensorLimits& limits, bool may_dim) {
    Exposure e{limits.exposure_min_ms, 0.0f, limits.brightness_max};
    if (light >= limits.exposure_max_ms) {
        e.time_ms = limits.exposure_max_ms;
        const double db = std::round(200.0 * std::log10(light / limits.exposure_max_ms)) / 10.0;
        e.gain_db = static_cast<float>(std::clamp<double>(db, limits.gain_min_db, limits.gain_max_db));
    } else if (light >= limits.exposure_min_ms) {
        e.time_ms = std::clamp(static_cast<int>(std::lround(light)), limits.exposure_min_ms, limits.exposure_max_ms);
        e.gain_db = limits.gain_min_db;
    } else if (may_dim) {
        e.brightness = std::clamp(static_cast<int>(std::lround(light / limits.exposure_min_ms * limits.brightness_max)),
                                  1, limits.brightness_max);
    }
    return e;
}

const SensorLimits& limits_of(const Camera& camera) { return camera.model().sensor.limits; }

double saturation_limit(const CaptureSettings& settings) {
    const capture::ModeTraits* traits = capture::mode_traits(settings.mode);
    return traits ? std::min(1.0, traits->saturation_limit) : 1.0;
}

// The 3-D exposure that brings the `share` percentile of the pattern to the target.
Exposure exposure_3d(const Probe& probe, CaptureSettings settings, double share) {
    const SensorLimits& limits = limits_of(probe.camera);
    const double target = kTargetShare * saturation_limit(settings);
    Exposure e{settings.exposures[0].time_ms, settings.exposures[0].gain_db, settings.exposures[0].brightness};
    // Twice: the second pass corrects for the ambient light, which the projector does not scale.
    for (int pass = 0; pass < 2; ++pass) {
        const double level = percentile(pattern_peaks(probe, settings), share);
        if (!(level > 0.0)) unmeasurable("the roi shows no pattern to measure");
        e = exposure_for(e.light(limits) * target / level, limits, true);
        settings.exposures[0] = {e.time_ms, e.gain_db, e.brightness, settings.exposures[0].scans};
    }
    return e;
}

// The 2-D exposure that brings the image's bright part to the target. The image clips at full
// scale, so an overexposed one is measured again at the shortest exposure.
Exposure exposure_2d(const Probe& probe, CaptureSettings settings) {
    const SensorLimits& limits = limits_of(probe.camera);
    const Exposure shortest{limits.exposure_min_ms, limits.gain_min_db, limits.brightness_max};
    Exposure e{settings.exposure_2d_ms, settings.gain_2d_db, limits.brightness_max};
    for (int pass = 0; pass < 4; ++pass) {
        const double level = percentile(image_levels(probe, settings), kBrightPart);
        const bool clipped = level >= 254.0 / 255.0;
        if (clipped && e.light(limits) <= shortest.light(limits)) break;  // as short as it gets
        const double factor = clipped ? 0.0 : kTargetShare / std::max(level, 1.0 / 255.0);
        e = clipped ? shortest : exposure_for(e.light(limits) * factor, limits, false);
        settings.exposure_2d_ms = e.time_ms, settings.gain_2d_db = e.gain_db;
        if (factor > 0.9 && factor < 1.1) break;
    }
    return e;
}

template <class Options>
CaptureSettings settings_of(const State& state, const Options& options) {
    CaptureSettings settings = capture::settings_from(options);
    // X1 applies the camera's white balance to its images; X2 none.
    if constexpr (std::is_same_v<Options, ZOX::X1::CaptureOptions>) settings.white_balance = state.white_balance;
    // The plain fields, whatever HDR the record asks for: they are what is being set.
    settings.exposure_count = 1;
    settings.exposures[0] = {options.exposure_time_3d, options.gain_3d, options.projector_brightness,
                             options.scan_times};
    return settings;
}

template <class Options>
void auto_capture(const Camera& camera, const State& state, Options& options, const ZOX::ROI& roi) {
    const Probe probe(camera, roi);
    const CaptureSettings settings = settings_of(state, options);
    const Exposure three_d = exposure_3d(probe, settings, kBrightPart);
    const Exposure two_d = exposure_2d(probe, settings);
    options.exposure_time_3d = three_d.time_ms;
    options.gain_3d = three_d.gain_db;
    options.projector_brightness = three_d.brightness;
    options.exposure_time_2d = two_d.time_ms;
    options.gain_2d = two_d.gain_db;
}

template <class Options>
void auto_hdr(const Camera& camera, const State& state, Options& options, const ZOX::ROI& roi) {
    const Probe probe(camera, roi);
    const SensorLimits& limits = limits_of(camera);
    const CaptureSettings settings = settings_of(state, options);
    const double bright = exposure_3d(probe, settings, kBrightestPart).light(limits);
    const double dark = std::max(exposure_3d(probe, settings, kDarkPart).light(limits), kLeastHdrSpread * bright);
    std::vector<double> lights = {bright, dark};
    if (dark > kThreeExposureSpread * bright) lights.insert(lights.begin() + 1, std::sqrt(bright * dark));
    options.hdr_exposure_times = static_cast<int>(lights.size());
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const Exposure e = exposure_for(lights[i], limits, true);
        options.hdr_exposure_time_content[i] = e.time_ms;
        options.hdr_gain_content[i] = e.gain_db;
        options.hdr_projector_brightness_content[i] = e.brightness;
    }
}

template <class Options>
void auto_noise_removal(const Camera& camera, const State& state, Options& options) {
    const Probe probe(camera, options.roi);
    CaptureSettings settings = raw(settings_of(state, options));
    const std::size_t n = capture::pixel_count(probe.intrinsics());
    std::vector<double> depth(n);
    std::vector<float> sigma(n);
    capture::CaptureTargets targets;
    targets.depth = depth;
    targets.depth_sigma = sigma;
    if (capture::Problem p = capture::capture_3d(probe.request(settings), targets)) refuse(p);
    std::vector<double> z, noise;
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isnan(depth[i])) z.push_back(depth[i]), noise.push_back(sigma[i]);
    if (z.empty()) unmeasurable("the roi shows no surface in the working range to measure");
    // Spacing and noise of the full-resolution capture: noise scales with 1 / focal length.
    const double fx = camera.model().rig.cameras[camera.view()].intrinsics.fx;
    const double spacing = percentile(z, 0.5) / fx;
    const double sigma_full = percentile(noise, 0.5) * probe.intrinsics().fx / fx;
    const double radius = kNeighbourhood * std::max(spacing, sigma_full);
    const double neighbours = std::numbers::pi * (radius / spacing) * (radius / spacing);
    options.use_auto_noise_removal = false;
    options.noise_removal_distance = std::round(radius * 1e5) / 100.0;  // mm, to 0.01
    options.noise_removal_point_number = std::clamp(static_cast<int>(std::lround(kKeptShare * neighbours)), 3, 1000);
}

// Runs adjust(camera, state, copy) on a copy of the options, under the camera's lock (the test
// renders use the device as a capture does), and writes the copy back only when it succeeds.
template <class Handle, class Options, class Adjust>
bool adjusted(const Handle& handle, Options& options, const ZOX::ROI* roi, Adjust&& adjust) {
    auto work = [&](Camera& camera, State& state, const std::string& caller) {
        std::string problem = options_problem<Handle>(camera, options);
        if (problem.empty() && roi) problem = roi_placement_problem(image_size(camera), *roi);
        if (!problem.empty()) return fail<bool>(ErrorCode::InvalidArgument, caller + ": " + problem);
        // The test renders are captures: they see only the cover's inside unless it stays open.
        const CoverWatch cover(camera);
        if (std::string p = cover.blocked(); !p.empty()) return fail<bool>(ErrorCode::InvalidState, caller + ": " + p);
        Options result = options;
        try {
            adjust(camera, state, result);
        } catch (const Failure& failure) {
            return fail<bool>(failure.code, caller + ": " + failure.what());
        }
        if (std::string p = cover.moved(); !p.empty()) return fail<bool>(ErrorCode::InvalidState, caller + ": " + p);
        options = result;
        return true;
    };
    return on_camera<bool>(handle, Need::Open, work);
}

template <class Handle, class Options>
bool capture_setting(const Handle& handle, Options& options, const ZOX::ROI& roi) {
    return adjusted(handle, options, &roi,
                    [&](const Camera& camera, const State& state, Options& o) { auto_capture(camera, state, o, roi); });
}

template <class Handle, class Options>
bool hdr_setting(const Handle& handle, Options& options, const ZOX::ROI& roi) {
    return adjusted(handle, options, &roi,
                    [&](const Camera& camera, const State& state, Options& o) { auto_hdr(camera, state, o, roi); });
}

template <class Handle, class Options>
bool noise_setting(const Handle& handle, Options& options) {
    return adjusted(handle, options, nullptr,
                    [](const Camera& camera, const State& state, Options& o) { auto_noise_removal(camera, state, o); });
}

}  // namespace

template <CameraHandle H>
bool auto_capture_setting(const H& handle, OptionsOf<H>& options, const ZOX::ROI& roi) {
    return capture_setting(handle, options, roi);
}
template <CameraHandle H>
bool auto_hdr_capture_setting(const H& handle, OptionsOf<H>& options, const ZOX::ROI& roi) {
    return hdr_setting(handle, options, roi);
}
template <CameraHandle H>
bool auto_noise_removal_setting(const H& handle, OptionsOf<H>& options) {
    return noise_setting(handle, options);
}

#define ZOX_INSTANTIATE(H) \
    template bool auto_capture_setting<H>(const H& handle, OptionsOf<H>& options, const ZOX::ROI& roi); \
    template bool auto_hdr_capture_setting<H>(const H& handle, OptionsOf<H>& options, const ZOX::ROI& roi); \
    template bool auto_noise_removal_setting<H>(const H& handle, OptionsOf<H>& options);
ZOX_CAMERA_KINDS(ZOX_INSTANTIATE)
#undef ZOX_INSTANTIATE

}  // namespace zoxsim::cameras
