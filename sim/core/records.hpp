/*
 * Ties text keys to pointers to members of the SDK's structs, all at compile time. Each
 * specialisation of Record gives a type's qualified name and a tuple with one field() entry per
 * listed member, so generic code can walk the tuple without naming the struct; has_field in
 * devices/control.cpp does so with std::apply to see which record knows a key. The tables hold no
 * object state. Code that uses the record of one of these types must include this header first, so
 * that it sees the specialisation.
 */
#pragma once
// The field descriptions of the SDK's records, written once: the journal, scripted outs,
// setting files and zoxsim.devices() all read and write records through them.

#include <ZOX/ZOX.h>

#include <tuple>

#include "core/codec.hpp"

namespace zoxsim {

// The value types are not written out: each pointer to member carries its own, so a member that is
// renamed or removed in the SDK stops the build here.
template <>
struct Record<ZOX::Size> {
    static constexpr const char* name = "ZOX::Size";
    // The compiler checks the pointer but not the string beside it. A misspelt string still builds
    // and silently changes the key, so the two must be edited together. Static constexpr members
    // are implicitly inline, so including the header in several source files gives no duplicate
    // definitions.
    static constexpr auto fields = std::make_tuple(field("width", &ZOX::Size::width),
                                                   field("height", &ZOX::Size::height));
};

template <>
struct Record<ZOX::ROI> {
    static constexpr const char* name = "ZOX::ROI";
    static constexpr auto fields =
        std::make_tuple(field("x", &ZOX::ROI::x), field("y", &ZOX::ROI::y),
                        field("width", &ZOX::ROI::width), field("height", &ZOX::ROI::height));
};

// All four ROI members have a step, but only width and height have a minimum and a maximum, so
// code that works from this record finds no direct limits for x and y.
template <>
struct Record<ZOX::ROIRange> {
    using R = ZOX::ROIRange;
    static constexpr const char* name = "ZOX::ROIRange";
    static constexpr auto fields = std::make_tuple(
        field("x_step", &R::x_step), field("y_step", &R::y_step),
        field("width_step", &R::width_step), field("height_step", &R::height_step),
        field("width_min", &R::width_min), field("height_min", &R::height_min),
        field("width_max", &R::width_max), field("height_max", &R::height_max));
};

// control::devices() puts these keys ahead of the device properties in one dict, and decode_key
// asks this record first. A key added here that DeviceProperties also has would take it over, and
// the property could no longer be set through a device dict.
template <>
struct Record<ZOX::DeviceInfo> {
    using R = ZOX::DeviceInfo;
    static constexpr const char* name = "ZOX::DeviceInfo";
    // Keys follow the spelling of the members, so a device dict must say factroydate. The reserved
    // member is listed like the others and thus counts as a known key.
    static constexpr auto fields = std::make_tuple(
        field("name", &R::name), field("sn", &R::sn), field("factroydate", &R::factroydate),
        field("port", &R::port), field("type", &R::type), field("cameraid", &R::cameraid),
        field("boardmodel", &R::boardmodel), field("support_x2", &R::support_x2),
        field("support_color", &R::support_color),
        field("workingdist_near_mm", &R::workingdist_near_mm),
        field("workingdist_far_mm", &R::workingdist_far_mm), field("reserved", &R::reserved),
        field("support_capture_mode", &R::support_capture_mode),
        field("support_x1", &R::support_x1),
        field("support_protective_cover", &R::support_protective_cover));
};

// Shares 32 of its 36 keys with the X2 options; filter_range, phase_filter_range, truncate_z_min
// and truncate_z_max are listed only here. A member added to both SDK structs needs an entry in
// both tuples.
template <>
struct Record<ZOX::X1::CaptureOptions> {
    using R = ZOX::X1::CaptureOptions;
    static constexpr const char* name = "ZOX::X1::CaptureOptions";
    static constexpr auto fields = std::make_tuple(
        field("calc_normal", &R::calc_normal),
        field("transform_to_camera", &R::transform_to_camera),
        field("filter_range", &R::filter_range),
        field("use_auto_noise_removal", &R::use_auto_noise_removal),
        field("noise_removal_distance", &R::noise_removal_distance),
        field("noise_removal_point_number", &R::noise_removal_point_number),
        field("light_contrast_threshold", &R::light_contrast_threshold),
        field("phase_filter_range", &R::phase_filter_range),
        field("exposure_time_2d", &R::exposure_time_2d),
        field("exposure_time_3d", &R::exposure_time_3d),
        field("projector_brightness", &R::projector_brightness),
        field("gain_2d", &R::gain_2d), field("gain_3d", &R::gain_3d),
        field("hdr_exposure_times", &R::hdr_exposure_times),
        field("hdr_exposure_time_content", &R::hdr_exposure_time_content),
        field("hdr_gain_content", &R::hdr_gain_content),
        field("hdr_scan_times_content", &R::hdr_scan_times_content),
        field("hdr_projector_brightness_content", &R::hdr_projector_brightness_content),
        field("calc_normal_radius", &R::calc_normal_radius),
        field("gamma_2d", &R::gamma_2d), field("gamma_3d", &R::gamma_3d),
        field("use_projector_capturing_2d_image", &R::use_projector_capturing_2d_image),
        field("smoothness", &R::smoothness),
        field("downsample_distance", &R::downsample_distance),
        field("capture_mode", &R::capture_mode),
        field("confidence_threshold", &R::confidence_threshold), field("roi", &R::roi),
        field("truncate_z_min", &R::truncate_z_min), field("truncate_z_max", &R::truncate_z_max),
        field("bilateral_filter_kernal_size", &R::bilateral_filter_kernal_size),
        field("bilateral_filter_depth_sigma", &R::bilateral_filter_depth_sigma),
        field("bilateral_filter_space_sigma", &R::bilateral_filter_space_sigma),
        field("scan_times", &R::scan_times),
        field("use_auto_bilateral_filter", &R::use_auto_bilateral_filter),
        field("reflection_filter_threshold", &R::reflection_filter_threshold),
        field("smooth_sigma", &R::smooth_sigma));
};

// Lists 40 keys, eight of them without an X1 counterpart: edge_noise_reduction_threshold,
// projector_color, correspond2d and the five that start with line_scanner_. The shared keys stand
// in another order than in the X1 tuple, so match the two by key and not by index: index 0 is
// calc_normal there and transform_to_camera here.
template <>
struct Record<ZOX::X2::CaptureOptions> {
    using R = ZOX::X2::CaptureOptions;
    static constexpr const char* name = "ZOX::X2::CaptureOptions";
    static constexpr auto fields = std::make_tuple(
        field("transform_to_camera", &R::transform_to_camera),
        field("projector_brightness", &R::projector_brightness),
        field("calc_normal", &R::calc_normal),
        field("calc_normal_radius", &R::calc_normal_radius),
        field("light_contrast_threshold", &R::light_contrast_threshold),
        field("edge_noise_reduction_threshold", &R::edge_noise_reduction_threshold),
        field("exposure_time_2d", &R::exposure_time_2d),
        field("exposure_time_3d", &R::exposure_time_3d),
        field("gain_2d", &R::gain_2d), field("gain_3d", &R::gain_3d),
        field("hdr_exposure_times", &R::hdr_exposure_times),
        field("hdr_exposure_time_content", &R::hdr_exposure_time_content),
        field("hdr_gain_content", &R::hdr_gain_content),
        field("hdr_projector_brightness_content", &R::hdr_projector_brightness_content),
        field("gamma_2d", &R::gamma_2d), field("gamma_3d", &R::gamma_3d),
        field("projector_color", &R::projector_color),
        field("use_projector_capturing_2d_image", &R::use_projector_capturing_2d_image),
        field("smoothness", &R::smoothness),
        field("use_auto_noise_removal", &R::use_auto_noise_removal),
        field("noise_removal_distance", &R::noise_removal_distance),
        field("noise_removal_point_number", &R::noise_removal_point_number),
        field("downsample_distance", &R::downsample_distance),
        field("capture_mode", &R::capture_mode),
        field("confidence_threshold", &R::confidence_threshold),
        field("scan_times", &R::scan_times),
        field("hdr_scan_times_content", &R::hdr_scan_times_content),
        field("bilateral_filter_kernal_size", &R::bilateral_filter_kernal_size),
        field("bilateral_filter_depth_sigma", &R::bilateral_filter_depth_sigma),
        field("bilateral_filter_space_sigma", &R::bilateral_filter_space_sigma),
        field("line_scanner_scan_time_ms", &R::line_scanner_scan_time_ms),
        field("line_scanner_exposure_time_us", &R::line_scanner_exposure_time_us),
        field("line_scanner_min_distance", &R::line_scanner_min_distance),
        field("line_scanner_max_distance", &R::line_scanner_max_distance),
        field("correspond2d", &R::correspond2d),
        field("line_scanner_laser_position", &R::line_scanner_laser_position),
        field("use_auto_bilateral_filter", &R::use_auto_bilateral_filter),
        field("reflection_filter_threshold", &R::reflection_filter_threshold),
        field("smooth_sigma", &R::smooth_sigma), field("roi", &R::roi));
};

template <>
struct Record<ZOX::X1::CustomTransformOptions> {
    using R = ZOX::X1::CustomTransformOptions;
    static constexpr const char* name = "ZOX::X1::CustomTransformOptions";
    static constexpr auto fields = std::make_tuple(
        field("coordinate_select", &R::coordinate_select), field("transform", &R::transform));
};

// The keys equal those of the X1 record, but the nested structs are distinct types and a full
// specialisation matches exactly one type, so each needs its own.
template <>
struct Record<ZOX::X2::CustomTransformOptions> {
    using R = ZOX::X2::CustomTransformOptions;
    static constexpr const char* name = "ZOX::X2::CustomTransformOptions";
    static constexpr auto fields = std::make_tuple(
        field("coordinate_select", &R::coordinate_select), field("transform", &R::transform));
};

// Both ratios are taken to r0, which is not a field itself, so the record gives proportions and no
// absolute size.
template <>
struct Record<ZOX::CodedCircleMarkerType> {
    using R = ZOX::CodedCircleMarkerType;
    static constexpr const char* name = "ZOX::CodedCircleMarkerType";
    static constexpr auto fields =
        std::make_tuple(field("N", &R::N), field("r1_to_r0_ratio", &R::r1_to_r0_ratio),
                        field("r2_to_r0_ratio", &R::r2_to_r0_ratio));
};

// No field says which CodedCircleMarkerType a marker belongs to, so code that stores markers
// through this record must keep the type separately if it needs it.
template <>
struct Record<ZOX::CodedCircleMarker> {
    using R = ZOX::CodedCircleMarker;
    static constexpr const char* name = "ZOX::CodedCircleMarker";
    static constexpr auto fields =
        std::make_tuple(field("x", &R::x), field("y", &R::y), field("code", &R::code));
};

}  // namespace zoxsim
