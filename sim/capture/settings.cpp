/*
 * Turns the SDK's two option records into one CaptureSettings and judges records and settings
 * before a capture uses them. Both settings_from overloads fill the shared fields through
 * common_settings and then add what only their own record carries; nothing is refused at that
 * point. check_settings begins with check_image_settings and goes on to the exposures, the filters
 * and the mode. Most checks hand back text, where an empty string means no problem, and the first
 * non-empty text becomes the message of an InvalidArgument Problem.
 */
#include "capture/settings.hpp"

#include <cmath>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <zox_records.hpp>

namespace zoxsim::capture {

namespace {

// Fields both option records share under the same names.
template <class Options>
CaptureSettings common_settings(const Options& o) {
    // What neither this function nor its caller assigns keeps the CaptureSettings default:
    // settings from an X2 record truncate at -9999 and 9999 mm, and those from an X1 record have
    // edge noise reduction 0.
    CaptureSettings s;
    s.exposure_2d_ms = o.exposure_time_2d;
    s.gain_2d_db = o.gain_2d;
    s.gamma_2d = o.gamma_2d;
    s.projector_lights_2d = o.use_projector_capturing_2d_image;

    // HDR merges the first hdr_exposure_times table entries; 0 and 1 mean a single exposure
    // from the plain fields. Other counts stay as they are, for check_settings to refuse.
    if (o.hdr_exposure_times >= 2 && o.hdr_exposure_times <= 3) {
        // Only a count of 2 or 3 gets here, which keeps the writes inside the three-element
        // exposures array. The plain exposure, gain, brightness and scan fields of the record are
        // then ignored.
        s.exposure_count = o.hdr_exposure_times;
        for (int i = 0; i < s.exposure_count; ++i)
            s.exposures[i] = {o.hdr_exposure_time_content[i], o.hdr_gain_content[i],
                              o.hdr_projector_brightness_content[i], o.hdr_scan_times_content[i]};
    } else {
        // A count of 5 is carried through with only entry 0 filled from the record, so a loop up
        // to exposure_count needs its own bound or a prior check_settings.
        s.exposure_count = o.hdr_exposure_times == 0 || o.hdr_exposure_times == 1 ? 1 : o.hdr_exposure_times;
        s.exposures[0] = {o.exposure_time_3d, o.gain_3d, o.projector_brightness, o.scan_times};
    }
    s.gamma_3d = o.gamma_3d;
    s.mode = o.capture_mode;

    s.light_contrast_threshold = o.light_contrast_threshold;
    s.reflection_filter_threshold = o.reflection_filter_threshold;
    s.confidence_threshold = o.confidence_threshold;
    s.roi = o.roi;

    s.smoothness = o.smoothness;
    s.smooth_sigma_px = o.smooth_sigma;
    s.bilateral_kernel_size = o.bilateral_filter_kernal_size;
    s.auto_bilateral = o.use_auto_bilateral_filter;
    s.bilateral_depth_sigma_mm = o.bilateral_filter_depth_sigma;
    s.bilateral_space_sigma_px = o.bilateral_filter_space_sigma;
    s.auto_noise_removal = o.use_auto_noise_removal;
    s.noise_removal_distance_mm = o.noise_removal_distance;
    s.noise_removal_point_number = o.noise_removal_point_number;
    s.calc_normal = o.calc_normal;
    s.normal_radius_px = o.calc_normal_radius;
    s.downsample_distance_mm = o.downsample_distance;
    return s;
}

// Both ends are inclusive. NaN fails both comparisons and is therefore reported rather than
// accepted. The unit is appended directly after the number, so it has to bring its own leading
// space, as " ms" does.
std::string in_range(const std::string& field, double value, double low, double high, const char* unit = "") {
    if (value >= low && value <= high) return "";
    auto text = [](double v) {
        // std::to_string writes six decimals, which are trimmed for reading: 100 becomes
        // "100.000000", then "100.", then "100". The point stops the trimming, so the zeros of the
        // whole number survive. A value below a millionth shows as "0".
        std::string t = std::to_string(v);
        t.erase(t.find_last_not_of('0') + 1);
        if (!t.empty() && t.back() == '.') t.pop_back();
        return t;
    };
    return field + " must lie between " + text(low) + " and " + text(high) + unit + " (got " + text(value) + ")";
}

// Names FixedLineScan as well, which mode_traits does not know, so that check_settings can tell a
// real mode of the wrong kind from a value that is no mode. Two bits combined, such as Fast |
// Normal, equal no case and give null.
const char* mode_name(ZOX::CaptureMode mode) {
    switch (mode) {
        case ZOX::CaptureMode_Fast: return "Fast";
        case ZOX::CaptureMode_Normal: return "Normal";
        case ZOX::CaptureMode_Ultra: return "Ultra";
        case ZOX::CaptureMode_Robust: return "Robust";
        case ZOX::CaptureMode_AntiInterReflection: return "AntiInterReflection";
        case ZOX::CaptureMode_SwingLineScan: return "SwingLineScan";
        case ZOX::CaptureMode_FixedLineScan: return "FixedLineScan";
    }
    return nullptr;
}

// Needs exposure_count to be at most 3, since it indexes exposures without a bound of its own;
// check_settings makes sure of that before calling. Problems are reported by exposure first, then
// in the order time, gain, brightness, scans.
std::string exposure_problem(const CaptureSettings& s, const SensorLimits& limits) {
    const bool hdr = s.exposure_count > 1;
    for (int i = 0; i < s.exposure_count; ++i) {
        const Exposure& e = s.exposures[i];
        const std::string index = "[" + std::to_string(i) + "]";
        // Messages name the field the user filled in: a bad gain in the second HDR exposure is
        // reported as "hdr_gain_content[1]", and in a single exposure as "gain_3d".
        auto name = [&](const char* plain, const char* table) { return hdr ? table + index : std::string(plain); };
        for (std::string p : {in_range(name("exposure_time_3d", "hdr_exposure_time_content"), e.time_ms,
                                       limits.exposure_min_ms, limits.exposure_max_ms, " ms"),
                              in_range(name("gain_3d", "hdr_gain_content"), e.gain_db, limits.gain_min_db,
                                       limits.gain_max_db, " dB"),
                              in_range(name("projector_brightness", "hdr_projector_brightness_content"),
                                       e.brightness, 1, limits.brightness_max),
                              in_range(name("scan_times", "hdr_scan_times_content"), e.scans, 1,
                                       limits.scan_times_max)})
            if (!p.empty()) return p;
    }
    return "";
}

// The range a field's description gives, with its name and unit, for a value of the record or
// of the settings made from it.
template <auto Member>
std::string described_range(double value) {
    // The description is found at compile time from the pointer to member, so naming a field
    // without a range stops the build instead of leaving the value unchecked. The value is passed
    // separately because a setting may have another name than its field: smooth_sigma_px is judged
    // as smooth_sigma.
    constexpr const auto& f = zox_records::described<Member>();
    static_assert(f.ranged, "the field's description gives no range");
    return in_range(f.name, value, f.range.low, f.range.high, f.range.unit);
}

using X1Options = ZOX::X1::CaptureOptions;
using X2Options = ZOX::X2::CaptureOptions;

// Every field is judged whether or not its filter is on, so a record is accepted or refused whole
// and switching a filter on later cannot turn an accepted record into a refused one. The fields
// both records carry are named by X2's description; truncation is X1's.
std::string filter_problem(const CaptureSettings& s) {
    if (s.smoothness > ZOX::SmoothnessLevel_Strong) return "smoothness is not a smoothness level";
    // All the messages are made before the loop below looks at them, so the order of this array
    // decides which of several problems is reported.
    std::string checks[] = {
        described_range<&X2Options::light_contrast_threshold>(s.light_contrast_threshold),
        described_range<&X2Options::confidence_threshold>(s.confidence_threshold),
        described_range<&X1Options::truncate_z_min>(s.truncate_z_min_mm),
        described_range<&X1Options::truncate_z_max>(s.truncate_z_max_mm),
        described_range<&X2Options::edge_noise_reduction_threshold>(s.edge_noise_reduction_px),
        described_range<&X2Options::smooth_sigma>(s.smooth_sigma_px),
        described_range<&X2Options::bilateral_filter_kernal_size>(s.bilateral_kernel_size),
        described_range<&X2Options::bilateral_filter_depth_sigma>(s.bilateral_depth_sigma_mm),
        described_range<&X2Options::bilateral_filter_space_sigma>(s.bilateral_space_sigma_px),
        described_range<&X2Options::noise_removal_distance>(s.noise_removal_distance_mm),
        described_range<&X2Options::noise_removal_point_number>(s.noise_removal_point_number),
        described_range<&X2Options::calc_normal_radius>(s.normal_radius_px),
        described_range<&X2Options::downsample_distance>(s.downsample_distance_mm),
    };
    for (const std::string& p : checks)
        if (!p.empty()) return p;
    // Equal limits pass. A NaN would slip through this comparison, but in_range has already
    // refused it above.
    if (s.truncate_z_min_mm > s.truncate_z_max_mm) return "truncate_z_min must not exceed truncate_z_max";
    return "";
}

// The first field of the record, in the record's order, outside the range its description gives.
template <class Options>
std::string first_range_problem(const Options& o) {
    // Stays empty until the first field fails; after that the remaining fields are skipped, so a
    // later problem never replaces an earlier one.
    std::string problem;
    auto check = [&](const auto& f) {
        using M = std::remove_cvref_t<decltype(o.*(f.member))>;
        // Members that are neither numbers nor enums, such as roi and the HDR tables, are passed
        // over here. The HDR entries in use are judged by exposure_problem once they have become
        // settings.
        if constexpr (std::is_arithmetic_v<M> || std::is_enum_v<M>)
            if (problem.empty() && f.ranged)
                problem = in_range(f.name, static_cast<double>(o.*(f.member)), f.range.low, f.range.high, f.range.unit);
    };
    // The comma fold runs from left to right, which is what makes the reported problem the first
    // in the order of the description.
    std::apply([&](const auto&... f) { (check(f), ...); }, zox_records::Description<Options>::fields);
    return problem;
}

// The line scanner's working range: both 0, or min below max.
std::string line_scan_distance_problem(const ZOX::X2::CaptureOptions& o) {
    // One non-zero distance is enough to make the pair count as a limit: 0 and 500 pass, while 300
    // and 300, or 300 and 0, are refused.
    const bool limited = o.line_scanner_min_distance != 0 || o.line_scanner_max_distance != 0;
    if (limited && !(o.line_scanner_max_distance > o.line_scanner_min_distance))
        return "line_scanner_min_distance and line_scanner_max_distance must be 0 and 0 (the working range) or "
               "0 <= min < max millimetres";
    return "";
}

}  // namespace

// The single ranges stand before the comparison of the two distances, so the message about their
// order appears only when each distance is acceptable by itself.
std::string line_scanner_problem(const ZOX::X2::CaptureOptions& o) {
    for (std::string p : {described_range<&X2Options::line_scanner_scan_time_ms>(o.line_scanner_scan_time_ms),
                          described_range<&X2Options::line_scanner_exposure_time_us>(o.line_scanner_exposure_time_us),
                          described_range<&X2Options::line_scanner_min_distance>(o.line_scanner_min_distance),
                          described_range<&X2Options::line_scanner_max_distance>(o.line_scanner_max_distance),
                          line_scan_distance_problem(o)})
        if (!p.empty()) return p;
    return "";
}

std::string described_range_problem(const ZOX::X1::CaptureOptions& o) { return first_range_problem(o); }

std::string described_range_problem(const ZOX::X2::CaptureOptions& o) {
    std::string p = first_range_problem(o);
    return p.empty() ? line_scan_distance_problem(o) : p;
}

CaptureSettings settings_from(const ZOX::X1::CaptureOptions& options) {
    CaptureSettings s = common_settings(options);
    s.projector_color = ZOX::ProjectorColor_White;
    s.truncate_z_min_mm = options.truncate_z_min;
    s.truncate_z_max_mm = options.truncate_z_max;
    return s;
}

CaptureSettings settings_from(const ZOX::X2::CaptureOptions& options) {
    CaptureSettings s = common_settings(options);
    s.projector_color = options.projector_color;
    s.edge_noise_reduction_px = options.edge_noise_reduction_threshold;
    return s;
}

Problem invalid_request(std::string message) { return {ErrorCode::InvalidArgument, std::move(message)}; }

Problem check_image_settings(const CaptureSettings& s, const SensorModel& sensor) {
    const SensorLimits& limits = sensor.limits;
    for (std::string p : {in_range("exposure_time_2d", s.exposure_2d_ms, limits.exposure_min_ms,
                                   limits.exposure_max_ms, " ms"),
                          in_range("gain_2d", s.gain_2d_db, limits.gain_min_db, limits.gain_max_db, " dB"),
                          in_range("gamma_2d", s.gamma_2d, limits.gamma_min, limits.gamma_max)})
        if (!p.empty()) return invalid_request(p);
    // The negated test refuses NaN along with zero, negative ratios and ratios above 16. These
    // gains do not come from the option record, so no range check of the record covers them.
    for (double w : {s.white_balance.r, s.white_balance.g, s.white_balance.b})
        if (!(w > 0.0 && w <= 16.0)) return invalid_request("white balance ratios must lie in (0, 16]");
    // Each colour is matched by itself, so two colours combined, or a number cast to the enum, end
    // in the default branch. The pattern colour is checked here even for a 2-D capture.
    switch (s.projector_color) {
        case ZOX::ProjectorColor_Red:
        case ZOX::ProjectorColor_Green:
        case ZOX::ProjectorColor_Blue:
        case ZOX::ProjectorColor_White: return {};
        default: return invalid_request("projector_color must be one of Red, Green, Blue and White");
    }
}

Problem check_settings(const CaptureSettings& s, const SensorModel& sensor) {
    if (Problem p = check_image_settings(s, sensor)) return p;
    const SensorLimits& limits = sensor.limits;
    // This has to come before exposure_problem, which reads exposures up to exposure_count. The
    // message speaks of 0 because the record allows it; common_settings has turned that 0 into 1.
    if (s.exposure_count < 1 || s.exposure_count > 3) return invalid_request("hdr_exposure_times must be 0 to 3");
    for (std::string p : {in_range("gamma_3d", s.gamma_3d, limits.gamma_min, limits.gamma_max),
                          exposure_problem(s, limits), filter_problem(s)})
        if (!p.empty()) return invalid_request(p);

    // The mode is sorted in three steps with different answers: no name means an invalid argument,
    // a name without traits means a fixed line scan, and traits without the device's bit mean a
    // mode this device lacks. With the default SensorModel, SwingLineScan ends in the third.
    const char* name = mode_name(s.mode);
    if (!name) return invalid_request("capture_mode must be exactly one capture mode");
    if (!mode_traits(s.mode))
        return {ErrorCode::NotSupported, std::string("capture mode ") + name + " is not an area capture; use the fixed line scan"};
    // Works as a membership test only because mode_name has established that a single mode is set;
    // with two bits, one supported bit would be enough to pass.
    if (!(sensor.supported_modes & s.mode))
        return {ErrorCode::NotSupported, std::string("this device does not support capture mode ") + name};
    return {};
}

// Sums exposure time times patterns times scans over the exposures. Normal mode on 1280 columns
// has 1280 / 20 = 64 fringe periods, hence 6 Gray code bits and 2 + 6 + 4 = 12 patterns; one scan
// at 11 ms takes 132 ms. A mode without traits gives 0.
double acquisition_time_ms(const CaptureSettings& settings, int projector_width) {
    const ModeTraits* traits = mode_traits(settings.mode);
    if (!traits) return 0.0;
    const int patterns = pattern_sequence(*traits, projector_width).count();
    double total = 0.0;
    // The bound of 3 protects the array when the settings have not been through check_settings.
    for (int i = 0; i < settings.exposure_count && i < 3; ++i)
        total += static_cast<double>(settings.exposures[i].time_ms) * patterns * settings.exposures[i].scans;
    return total;
}

}  // namespace zoxsim::capture
