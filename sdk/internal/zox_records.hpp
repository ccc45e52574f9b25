#pragma once
// Every SDK record described once, for the module (src/) and the virtual SDK (sim/) alike: its
// fields in the record's order, each by name and member, with
//   - how Python reaches it: a property at a place among the class's members, or, for an HDR
//     table, its Get/Set accessors there with the values the setter accepts;
//   - for a field the virtual SDK judges whatever the device, the range it accepts.
// The module makes its properties and table accessors from it; the virtual SDK its journal and
// scripted records, setting-file keys and these range checks. The layouts themselves are the
// interface's (sdk/include/ZOX/, pinned by sdk/tests/compile_check.cpp); this header is not
// part of it, and nothing here depends on which libZOX.so.1 the module runs on.

#include <ZOX/ZOX.h>

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zox_records {

// How Python reaches a field.
enum class Access {
    None,      // not at all (a reserved field, the custom transformation's matrix)
    Property,  // a read-write property; read-only when the record's description says so
    Table,     // an HDR table: GetHDR...Content and SetHDR...Content, named after the field
};

// Both ends included; `unit` follows the numbers in messages (" mm").
struct Range {
    double low = 0.0;
    double high = 0.0;
    const char* unit = "";
};

template <class Owner, class Member>
struct Field {
    const char* name;
    Member Owner::*member;
    Access access = Access::None;
    int place = -1;  // among the Python class's described members, from 0
    bool ranged = false;
    Range range{};
    Range table_values{};       // what a table's setter accepts
    bool setter_first = false;  // the table's setter registered before its getter

    // A property, the `at`-th described member of the Python class.
    constexpr Field property(int at) const {
        Field f = *this;
        f.access = Access::Property;
        f.place = at;
        return f;
    }
    // An HDR table whose setter accepts `values`.
    constexpr Field table(int at, Range values) const {
        Field f = property(at);
        f.access = Access::Table;
        f.table_values = values;
        return f;
    }
    constexpr Field setter_before_getter() const {
        Field f = *this;
        f.setter_first = true;
        return f;
    }
    // The values the virtual SDK accepts for the field on every device.
    constexpr Field within(Range values) const {
        Field f = *this;
        f.ranged = true;
        f.range = values;
        return f;
    }
};

template <class Owner, class Member>
constexpr Field<Owner, Member> field(const char* name, Member Owner::*member) {
    return {name, member};
}

// Specialised for every SDK record: `name`, `fields` (a tuple of field(...) in the record's
// order) and, for a record Python only reads, `read_only = true`.
template <class T>
struct Description;

template <class T, class = void>
inline constexpr bool is_described_v = false;
template <class T>
inline constexpr bool is_described_v<T, std::void_t<decltype(Description<T>::fields)>> = true;

template <class T, class = void>
inline constexpr bool read_only_v = false;
template <class T>
inline constexpr bool read_only_v<T, std::void_t<decltype(Description<T>::read_only)>> = Description<T>::read_only;

template <class T>
inline constexpr std::size_t field_count_v = std::tuple_size_v<std::remove_cvref_t<decltype(Description<T>::fields)>>;

namespace detail {

template <class T, std::size_t... I>
constexpr std::array<int, sizeof...(I)> places(std::index_sequence<I...>) {
    return {std::get<I>(Description<T>::fields).place...};
}

// The indices of the fields Python reaches, ordered by place; the places must be 0, 1, 2, ...
template <class T>
struct PythonOrder {
    static constexpr std::array<int, field_count_v<T>> place = places<T>(std::make_index_sequence<field_count_v<T>>{});
    static constexpr std::size_t count() {
        std::size_t n = 0;
        for (int p : place) n += p >= 0;
        return n;
    }
    static constexpr std::array<std::size_t, count()> indices() {
        std::array<std::size_t, count()> order{};
        for (std::size_t k = 0; k < place.size(); ++k)
            if (place[k] >= 0) order[static_cast<std::size_t>(place[k])] = k;
        return order;
    }
    static constexpr bool places_are_a_sequence() {
        for (std::size_t at = 0; at < count(); ++at) {
            int seen = 0;
            for (int p : place) seen += p == static_cast<int>(at);
            if (seen != 1) return false;
        }
        return true;
    }
    static_assert(places_are_a_sequence(), "the Python places of a record's fields must be 0, 1, 2, ... once each");
};

template <class A, class B>
constexpr bool same_member(A a, B b) {
    if constexpr (std::is_same_v<A, B>) {
        return a == b;
    } else {
        return false;
    }
}

template <class M>
struct member_owner;
template <class Owner, class Member>
struct member_owner<Member Owner::*> {
    using type = Owner;
};

template <auto Member, std::size_t... I>
constexpr std::size_t index_of(std::index_sequence<I...>) {
    using Owner = typename member_owner<decltype(Member)>::type;
    std::size_t found = sizeof...(I);
    ((same_member(std::get<I>(Description<Owner>::fields).member, Member) ? (found = I, 0) : 0), ...);
    return found;
}

}  // namespace detail

// Calls f(field) for each field Python reaches, in the Python class's order.
template <class T, class F>
void for_each_in_python_order(F&& f) {
    using Order = detail::PythonOrder<T>;
    constexpr auto order = Order::indices();
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        (f(std::get<order[K]>(Description<T>::fields)), ...);
    }(std::make_index_sequence<order.size()>{});
}

// The description of one member, found at compile time: described<&ZOX::X2::CaptureOptions::smooth_sigma>.
template <auto Member>
constexpr const auto& described() {
    using Owner = typename detail::member_owner<decltype(Member)>::type;
    constexpr std::size_t index = detail::index_of<Member>(std::make_index_sequence<field_count_v<Owner>>{});
    static_assert(index < field_count_v<Owner>, "the member is not in its record's description");
    return std::get<index>(Description<Owner>::fields);
}

// ---------------------------------------------------------------------------------------------
// The records.

template <>
struct Description<ZOX::Size> {
    using R = ZOX::Size;
    static constexpr const char* name = "ZOX::Size";
    static constexpr auto fields =
        std::make_tuple(field("width", &R::width).property(0), field("height", &R::height).property(1));
};

template <>
struct Description<ZOX::ROI> {
    using R = ZOX::ROI;
    static constexpr const char* name = "ZOX::ROI";
    static constexpr auto fields =
        std::make_tuple(field("x", &R::x).property(0), field("y", &R::y).property(1),
                        field("width", &R::width).property(2), field("height", &R::height).property(3));
};

template <>
struct Description<ZOX::ROIRange> {
    using R = ZOX::ROIRange;
    static constexpr const char* name = "ZOX::ROIRange";
    static constexpr auto fields = std::make_tuple(
        field("x_step", &R::x_step).property(0), field("y_step", &R::y_step).property(1),
        field("width_step", &R::width_step).property(2), field("height_step", &R::height_step).property(3),
        field("width_min", &R::width_min).property(4), field("height_min", &R::height_min).property(5),
        field("width_max", &R::width_max).property(6), field("height_max", &R::height_max).property(7));
};

// Python reads a device's description only; its texts end at their first NUL.
template <>
struct Description<ZOX::DeviceInfo> {
    using R = ZOX::DeviceInfo;
    static constexpr const char* name = "ZOX::DeviceInfo";
    static constexpr bool read_only = true;
    static constexpr auto fields = std::make_tuple(
        field("name", &R::name).property(0), field("sn", &R::sn).property(1),
        field("factroydate", &R::factroydate).property(2), field("port", &R::port).property(3),
        field("type", &R::type).property(4), field("cameraid", &R::cameraid).property(5),
        field("boardmodel", &R::boardmodel).property(6), field("support_x2", &R::support_x2).property(7),
        field("support_color", &R::support_color).property(8),
        field("workingdist_near_mm", &R::workingdist_near_mm).property(9),
        field("workingdist_far_mm", &R::workingdist_far_mm).property(10), field("reserved", &R::reserved),
        field("support_capture_mode", &R::support_capture_mode).property(12),
        field("support_x1", &R::support_x1).property(11),
        field("support_protective_cover", &R::support_protective_cover).property(13));
};

// The limits of the HDR tables' setters; only the scan counts differ between the two records.
inline constexpr Range kHdrExposureTimes{3, 100};
inline constexpr Range kHdrGains{0.0, 20.0};
inline constexpr Range kHdrProjectorBrightness{1, 240};

// What the virtual SDK accepts on every device for the fields both records share, beside each
// device's own exposure, gain, gamma, brightness and scan limits.
inline constexpr Range kGreyLevels{0, 255};
inline constexpr Range kConfidence{0.0, 1.0};
inline constexpr Range kFilterDistance{0.0, 1000.0, " mm"};
inline constexpr Range kNoiseRemovalPoints{0, 1000};
inline constexpr Range kNormalRadius{1, 64};
inline constexpr Range kBilateralKernel{0, 31};
inline constexpr Range kBilateralSpaceSigma{0.0, 100.0};
inline constexpr Range kSmoothSigma{0.05, 50.0};

template <>
struct Description<ZOX::X1::CaptureOptions> {
    using R = ZOX::X1::CaptureOptions;
    static constexpr const char* name = "ZOX::X1::CaptureOptions";
    static constexpr auto fields = std::make_tuple(
        field("calc_normal", &R::calc_normal).property(0),
        field("transform_to_camera", &R::transform_to_camera).property(3),
        field("filter_range", &R::filter_range).property(4).within({0, 100}),
        field("use_auto_noise_removal", &R::use_auto_noise_removal).property(5),
        field("noise_removal_distance", &R::noise_removal_distance).property(6).within(kFilterDistance),
        field("noise_removal_point_number", &R::noise_removal_point_number).property(7).within(kNoiseRemovalPoints),
        field("light_contrast_threshold", &R::light_contrast_threshold).property(2).within(kGreyLevels),
        field("phase_filter_range", &R::phase_filter_range).property(8).within({0, 100}),
        field("exposure_time_2d", &R::exposure_time_2d).property(10),
        field("exposure_time_3d", &R::exposure_time_3d).property(11),
        field("projector_brightness", &R::projector_brightness).property(9),
        field("gain_2d", &R::gain_2d).property(12), field("gain_3d", &R::gain_3d).property(13),
        field("hdr_exposure_times", &R::hdr_exposure_times).property(16),
        field("hdr_exposure_time_content", &R::hdr_exposure_time_content).table(29, kHdrExposureTimes),
        field("hdr_gain_content", &R::hdr_gain_content).table(30, kHdrGains),
        // The X1 scan-count setter accepts 2 to 4, although the record's own entries start at 1.
        field("hdr_scan_times_content", &R::hdr_scan_times_content).table(31, {2, 4}),
        field("hdr_projector_brightness_content", &R::hdr_projector_brightness_content).table(32, kHdrProjectorBrightness),
        field("calc_normal_radius", &R::calc_normal_radius).property(1).within(kNormalRadius),
        field("gamma_2d", &R::gamma_2d).property(14), field("gamma_3d", &R::gamma_3d).property(15),
        field("use_projector_capturing_2d_image", &R::use_projector_capturing_2d_image).property(17),
        field("smoothness", &R::smoothness).property(18),
        field("downsample_distance", &R::downsample_distance).property(19).within(kFilterDistance),
        field("capture_mode", &R::capture_mode).property(33),
        field("confidence_threshold", &R::confidence_threshold).property(34).within(kConfidence),
        field("roi", &R::roi).property(35),
        field("truncate_z_min", &R::truncate_z_min).property(21).within({-1e6, 1e6, " mm"}),
        field("truncate_z_max", &R::truncate_z_max).property(22).within({-1e6, 1e6, " mm"}),
        field("bilateral_filter_kernal_size", &R::bilateral_filter_kernal_size).property(24).within(kBilateralKernel),
        field("bilateral_filter_depth_sigma", &R::bilateral_filter_depth_sigma).property(25).within(kFilterDistance),
        field("bilateral_filter_space_sigma", &R::bilateral_filter_space_sigma).property(26).within(kBilateralSpaceSigma),
        field("scan_times", &R::scan_times).property(20),
        field("use_auto_bilateral_filter", &R::use_auto_bilateral_filter).property(23),
        field("reflection_filter_threshold", &R::reflection_filter_threshold).property(27).within(kGreyLevels),
        field("smooth_sigma", &R::smooth_sigma).property(28).within(kSmoothSigma));
};

template <>
struct Description<ZOX::X2::CaptureOptions> {
    using R = ZOX::X2::CaptureOptions;
    static constexpr const char* name = "ZOX::X2::CaptureOptions";
    static constexpr auto fields = std::make_tuple(
        field("transform_to_camera", &R::transform_to_camera).property(0),
        field("projector_brightness", &R::projector_brightness).property(1),
        field("calc_normal", &R::calc_normal).property(2),
        field("calc_normal_radius", &R::calc_normal_radius).property(3).within(kNormalRadius),
        field("light_contrast_threshold", &R::light_contrast_threshold).property(4).within(kGreyLevels),
        field("edge_noise_reduction_threshold", &R::edge_noise_reduction_threshold).property(5).within({0, 16}),
        field("exposure_time_2d", &R::exposure_time_2d).property(9),
        field("exposure_time_3d", &R::exposure_time_3d).property(10),
        field("gain_2d", &R::gain_2d).property(11), field("gain_3d", &R::gain_3d).property(12),
        field("hdr_exposure_times", &R::hdr_exposure_times).property(13),
        field("hdr_exposure_time_content", &R::hdr_exposure_time_content).table(31, kHdrExposureTimes),
        field("hdr_gain_content", &R::hdr_gain_content).table(32, kHdrGains),
        field("hdr_projector_brightness_content", &R::hdr_projector_brightness_content).table(33, kHdrProjectorBrightness),
        field("gamma_2d", &R::gamma_2d).property(35), field("gamma_3d", &R::gamma_3d).property(36),
        field("projector_color", &R::projector_color).property(37),
        field("use_projector_capturing_2d_image", &R::use_projector_capturing_2d_image).property(14),
        field("smoothness", &R::smoothness).property(16),
        field("use_auto_noise_removal", &R::use_auto_noise_removal).property(6),
        field("noise_removal_distance", &R::noise_removal_distance).property(7).within(kFilterDistance),
        field("noise_removal_point_number", &R::noise_removal_point_number).property(8).within(kNoiseRemovalPoints),
        field("downsample_distance", &R::downsample_distance).property(17).within(kFilterDistance),
        field("capture_mode", &R::capture_mode).property(38),
        field("confidence_threshold", &R::confidence_threshold).property(39).within(kConfidence),
        field("scan_times", &R::scan_times).property(18),
        field("hdr_scan_times_content", &R::hdr_scan_times_content).table(34, {1, 8}).setter_before_getter(),
        field("bilateral_filter_kernal_size", &R::bilateral_filter_kernal_size).property(20).within(kBilateralKernel),
        field("bilateral_filter_depth_sigma", &R::bilateral_filter_depth_sigma).property(21).within(kFilterDistance),
        field("bilateral_filter_space_sigma", &R::bilateral_filter_space_sigma).property(22).within(kBilateralSpaceSigma),
        field("line_scanner_scan_time_ms", &R::line_scanner_scan_time_ms).property(23).within({1, 60000, " ms"}),
        field("line_scanner_exposure_time_us", &R::line_scanner_exposure_time_us).property(24).within({1, 100000, " us"}),
        field("line_scanner_min_distance", &R::line_scanner_min_distance).property(25).within({0, 10000, " mm"}),
        field("line_scanner_max_distance", &R::line_scanner_max_distance).property(26).within({0, 10000, " mm"}),
        field("correspond2d", &R::correspond2d).property(15),
        field("line_scanner_laser_position", &R::line_scanner_laser_position).property(27),
        field("use_auto_bilateral_filter", &R::use_auto_bilateral_filter).property(19),
        field("reflection_filter_threshold", &R::reflection_filter_threshold).property(28).within(kGreyLevels),
        field("smooth_sigma", &R::smooth_sigma).property(29).within(kSmoothSigma), field("roi", &R::roi).property(30));
};

// The matrix has no property: Python sets it through SetTransform and cannot read it back.
template <>
struct Description<ZOX::X1::CustomTransformOptions> {
    using R = ZOX::X1::CustomTransformOptions;
    static constexpr const char* name = "ZOX::X1::CustomTransformOptions";
    static constexpr auto fields =
        std::make_tuple(field("coordinate_select", &R::coordinate_select).property(0), field("transform", &R::transform));
};

template <>
struct Description<ZOX::X2::CustomTransformOptions> {
    using R = ZOX::X2::CustomTransformOptions;
    static constexpr const char* name = "ZOX::X2::CustomTransformOptions";
    static constexpr auto fields =
        std::make_tuple(field("coordinate_select", &R::coordinate_select).property(0), field("transform", &R::transform));
};

template <>
struct Description<ZOX::CodedCircleMarkerType> {
    using R = ZOX::CodedCircleMarkerType;
    static constexpr const char* name = "ZOX::CodedCircleMarkerType";
    static constexpr auto fields =
        std::make_tuple(field("N", &R::N).property(0), field("r1_to_r0_ratio", &R::r1_to_r0_ratio).property(1),
                        field("r2_to_r0_ratio", &R::r2_to_r0_ratio).property(2));
};

template <>
struct Description<ZOX::CodedCircleMarker> {
    using R = ZOX::CodedCircleMarker;
    static constexpr const char* name = "ZOX::CodedCircleMarker";
    static constexpr auto fields = std::make_tuple(field("x", &R::x).property(0), field("y", &R::y).property(1),
                                                   field("code", &R::code).property(2));
};

}  // namespace zox_records
