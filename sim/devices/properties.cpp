/*
 * Supplies the built-in device descriptions and decides whether a description is one the simulator
 * accepts. check_description runs check_info and then check_properties, which hands scene, targets
 * and network units to narrower checks. A check returns an empty string or the first problem it
 * meets, worded from the field's name so that a caller can put its own prefix in front. Further
 * functions map a NetworkDevice value to a unit's settings or its name.
 */
#include "devices/properties.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <utility>

#include "devices/network.hpp"
#include "devices/text.hpp"
#include "scene/targets.hpp"

namespace zoxsim {
namespace {

// These limits are inclusive; check_properties, check_marker_card and check_board also quote them
// in their messages, so a changed limit changes the text with it.
constexpr int kMaxImageSide = 8192;
constexpr int kMaxCoverTravelMs = 60000;
constexpr int kMaxCardMarkers = 1000;
constexpr int kMaxBoardSide = 100;

NetworkSettings settings(ZOX::NetworkType type, const char* ip, const char* mask, const char* gateway,
                         int mtu) {
    NetworkSettings s;
    s.type = type;
    copy_text(s.ip_address, ip);
    copy_text(s.subnet_mask, mask);
    copy_text(s.gateway, gateway);
    s.mtu = mtu;
    return s;
}

// A unit of the default GigE device's subnet.
NetworkSettings static_unit(const char* ip, int mtu) {
    // Mask and gateway are fixed, so ip must be a 192.168.10.x address other than .0, .1 and .255,
    // or check_static_address would refuse it as network, gateway or broadcast address.
    return settings(ZOX::NetworkType_STATIC, ip, "255.255.255.0", "192.168.10.1", mtu);
}

// Units of a device that is not networked still carry valid settings, so that every
// description passes the same checks and a device switched to GigE has working defaults.
NetworkUnits unconfigured_units() {
    return {settings(ZOX::NetworkType_DHCP, "169.254.10.10", "255.255.0.0", "169.254.0.1", 1500),
            settings(ZOX::NetworkType_DHCP, "169.254.10.11", "255.255.0.0", "169.254.0.1", 1500),
            settings(ZOX::NetworkType_DHCP, "169.254.10.12", "255.255.0.0", "169.254.0.1", 1500)};
}

// Bit sets of the enumerations that have one bit per member.
ZOX::CaptureMode capture_modes(unsigned bits) { return static_cast<ZOX::CaptureMode>(bits); }
ZOX::ProjectorColor colours(unsigned bits) { return static_cast<ZOX::ProjectorColor>(bits); }

// Also the template behind device_template(), so a value changed here becomes the default for keys
// a set_devices dict leaves out. It has no cover: support is false and the status Unknown.
DeviceDescription dual_usb_mono() {
    return {.info = {.name = "ZOX Duo M",
                     .sn = "ZXD2M2304001",
                     .factroydate = "2023-04-18",
                     .port = "USB3 bus 2 port 1",
                     .type = ZOX::PortType_USB,
                     .cameraid = ZOX::CameraID_Both,
                     .boardmodel = 2,
                     .support_x2 = true,
                     .support_color = ZOX::ProjectorColor_White,
                     .workingdist_near_mm = 300,
                     .workingdist_far_mm = 900,
                     .support_capture_mode = capture_modes(ZOX::CaptureMode_Fast | ZOX::CaptureMode_Normal |
                                                           ZOX::CaptureMode_Ultra | ZOX::CaptureMode_Robust |
                                                           ZOX::CaptureMode_AntiInterReflection),
                     .support_x1 = true,
                     .support_protective_cover = false},
            .properties = {.image_size = {1280, 1024},
                           .network = unconfigured_units(),
                           .cover = ZOX::ProtectiveCoverStatus_Unknown,
                           .calibration = {},
                           .scene = {"tabletop", 0}}};
}

// The colour device comes with a card of nine coded markers and a board of 4 x 5 circles lying
// on its table, left and right of the solids, where both cameras and the projector see them
// whole: its tools find something on a fresh device. The poses (in the left camera's frame, as
// the property takes them) put the cards half a millimetre above the table of this device's rig:
// a turn of the table's tilt, the centres on the image's middle row at columns 270 and 1810.
TargetPlacement printed_targets_on_the_table() {
    // Both cards share one rotation and so lie parallel. Translations are in metres, which puts
    // the centres at depths of about 1118 mm and 1197 mm, within this device's 500 to 1500 mm.
    const CardPose markers{{-0.17524, -0.0979, 0.00861}, {-0.37605, 0.0, 1.11762}};
    const CardPose board{{-0.17524, -0.0979, 0.00861}, {0.41543, 0.0, 1.19677}};
    // The board passes check_board: 25 mm spacing exceeds the 12 mm diameter. Five circles in a
    // line span 4 x 25 + 12 = 112 mm. The marker card's sizes keep their defaults.
    return {.markers = {.count = 9, .pose = markers},
            .board = {.rows = 4, .cols = 5, .spacing_mm = 25.0, .radius_mm = 6.0, .pose = board}};
}

// The one networked preset, so the one get_network_config and set_network_config accept. Its cover
// is supported and starts Closed, and among the presets only this one offers FixedLineScan.
DeviceDescription gige_colour_with_cover() {
    return {.info = {.name = "ZOX Duo C Pro",
                     .sn = "ZXD2C2401002",
                     .factroydate = "2024-01-09",
                     .port = "GigE port 1",
                     .type = ZOX::PortType_GIGE,
                     .cameraid = ZOX::CameraID_Both,
                     .boardmodel = 3,
                     .support_x2 = true,
                     .support_color = colours(ZOX::ProjectorColor_Red | ZOX::ProjectorColor_Green |
                                              ZOX::ProjectorColor_Blue | ZOX::ProjectorColor_White),
                     .workingdist_near_mm = 500,
                     .workingdist_far_mm = 1500,
                     .support_capture_mode = capture_modes(ZOX::CaptureMode_Fast | ZOX::CaptureMode_Normal |
                                                           ZOX::CaptureMode_Ultra | ZOX::CaptureMode_Robust |
                                                           ZOX::CaptureMode_AntiInterReflection |
                                                           ZOX::CaptureMode_FixedLineScan),
                     .support_x1 = true,
                     .support_protective_cover = true},
            .properties = {
                .image_size = {2048, 1536},
                .network = {static_unit("192.168.10.20", 1500), static_unit("192.168.10.21", 9000),
                            static_unit("192.168.10.22", 9000)},
                .cover = ZOX::ProtectiveCoverStatus_Closed,
                .color_camera = true,
                .calibration = {},
                .scene = {"tabletop", 1},
                .targets = printed_targets_on_the_table()}};
}

// With CameraID_Left, has_network_unit turns the right camera down, yet check_properties still
// validates three units, so unconfigured_units fills them all.
DeviceDescription single_usb_mono() {
    return {.info = {.name = "ZOX Solo M",
                     .sn = "ZXS1M2211003",
                     .factroydate = "2022-11-02",
                     .port = "USB3 bus 1 port 3",
                     .type = ZOX::PortType_USB,
                     .cameraid = ZOX::CameraID_Left,
                     .boardmodel = 1,
                     .support_x2 = false,
                     .support_color = ZOX::ProjectorColor_Blue,
                     .workingdist_near_mm = 200,
                     .workingdist_far_mm = 600,
                     .support_capture_mode = capture_modes(ZOX::CaptureMode_Fast | ZOX::CaptureMode_Normal |
                                                           ZOX::CaptureMode_Robust),
                     .support_x1 = true,
                     .support_protective_cover = false},
            .properties = {.image_size = {1440, 1080},
                           .network = unconfigured_units(),
                           .cover = ZOX::ProtectiveCoverStatus_Unknown,
                           .calibration = {},
                           .scene = {"tabletop", 2}}};
}

// N is deduced from the array, so the limit follows the field: one of 16 bytes passes with up to
// 15 of text.
template <std::size_t N>
std::string check_text(const char* key, const char (&text)[N]) {
    // The codec zero-fills after the given bytes; a text filling the field has no NUL left.
    if (text[N - 1] != '\0')
        return std::string("field '") + key + "': at most " + std::to_string(N - 1) +
               " bytes (the field keeps a terminating NUL)";
    return "";
}

std::string check_info(const ZOX::DeviceInfo& info) {
    for (const std::string& problem : {check_text("name", info.name), check_text("sn", info.sn),
                                       check_text("factroydate", info.factroydate),
                                       check_text("port", info.port)})
        if (!problem.empty()) return problem;
    if (info.sn[0] == '\0') return "field 'sn': a device needs a serial number";
    if (info.type != ZOX::PortType_USB && info.type != ZOX::PortType_GIGE)
        return "field 'type': expected PortType_USB (1) or PortType_GIGE (2), got " +
               std::to_string(static_cast<unsigned>(info.type));
    if (info.workingdist_near_mm <= 0 || info.workingdist_far_mm <= info.workingdist_near_mm)
        return "fields 'workingdist_near_mm' and 'workingdist_far_mm': expected 0 < near < far, got " +
               std::to_string(info.workingdist_near_mm) + " and " + std::to_string(info.workingdist_far_mm);
    return "";
}

bool all_zero(const double* values, std::size_t count) {
    return std::all_of(values, values + count, [](double v) { return v == 0.0; });
}

bool all_finite(const double* values, std::size_t count) {
    return std::all_of(values, values + count, [](double v) { return std::isfinite(v); });
}

// The matrix is read row by row: m[0] is fx, m[1] the skew, m[2] cx, m[4] fy and m[5] cy. Skew and
// centre may take any finite value.
std::string check_camera_calibration(const char* key, const CameraCalibration& c) {
    const std::string field = std::string("field 'calibration': field '") + key + "': ";
    const double* m = c.camera_matrix;
    if (!all_finite(m, 9) || !all_finite(c.distortion, 5)) return field + "values must be finite";
    // An all-zero matrix is let through before the shape test, which it would fail at m[0] > 0.
    // Finiteness is settled earlier, so a NaN in the distortion is still refused.
    if (all_zero(m, 9)) return "";
    if (!(m[0] > 0.0 && m[4] > 0.0) || m[3] != 0.0 || m[6] != 0.0 || m[7] != 0.0 || m[8] != 1.0)
        return field + "camera_matrix must be [fx skew cx; 0 fy cy; 0 0 1] with fx, fy > 0 (or all zero)";
    return "";
}

// A rigid motion: a rotation (orthonormal, no reflection), a translation, bottom row 0 0 0 1.
std::string check_motion(const char* key, const double (&m)[16]) {
    const std::string field = std::string("field 'calibration': field '") + key + "': ";
    if (!all_finite(m, 16)) return field + "values must be finite";
    if (all_zero(m, 16)) return "";
    // The bottom row is compared exactly, while the rotation below gets a tolerance, since a
    // rotation's entries rarely have exact binary values.
    bool rigid = m[12] == 0.0 && m[13] == 0.0 && m[14] == 0.0 && m[15] == 1.0;
    for (int a = 0; a < 3 && rigid; ++a)
        for (int b = 0; b < 3; ++b) {
            // Dot product of rows a and b of the upper-left 3 x 3 block; rotation rows give 1 with
            // themselves and 0 with each other. A rotation scaled by 1.0001 gives about 1.0002 on
            // the diagonal, off by 0.0002, and is refused; the limit is 0.000001.
            double dot = m[4 * a] * m[4 * b] + m[4 * a + 1] * m[4 * b + 1] + m[4 * a + 2] * m[4 * b + 2];
            if (std::abs(dot - (a == b ? 1.0 : 0.0)) > 1e-6) rigid = false;
        }
    // Orthonormal rows leave a determinant near 1 or -1, and the sign tells a rotation from a
    // reflection: diag(1, 1, -1) passes the row test but gives -1 here.
    const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                       m[2] * (m[4] * m[9] - m[5] * m[8]);
    if (!rigid || det < 0.0) return field + "expected a rotation and a translation, bottom row 0 0 0 1 (or all zero)";
    return "";
}

// What the cameras see: a known scene, a usable noise level and a well-formed calibration.
std::string check_sight(const DeviceProperties& properties) {
    const std::string kind(properties.scene.kind, strnlen(properties.scene.kind, sizeof properties.scene.kind));
    if (properties.objects) return kind == "objects" ? "" : "field 'scene': a scene of objects has the kind b\"objects\"";
    if (kind == "objects") return "field 'scene': kind b\"objects\" needs the scene's objects (a dict or a JSON file)";
    if (properties.scene.kind[sizeof properties.scene.kind - 1] != '\0' ||
        (kind != "tabletop" && kind != "plane" && kind != "empty"))
        return "field 'scene': field 'kind': expected b\"tabletop\", b\"plane\" or b\"empty\"";
    // This and the range tests after it negate "inside the range", because NaN fails the
    // comparisons and is therefore refused; testing v < 0 || v > 1 would let it pass.
    if (!(properties.disparity_noise_px >= 0.0 && properties.disparity_noise_px <= 1.0))
        return "field 'disparity_noise_px': expected 0 to 1 pixel";
    if (!(properties.ambient_light >= 0.0 && properties.ambient_light <= 10.0))
        return "field 'ambient_light': expected 0 (a dark room) to 10 times the projector's irradiance";
    if (!(properties.full_well_e >= 100.0 && properties.full_well_e <= 1e6))
        return "field 'full_well_e': expected 100 to 1000000 electrons";
    if (!(properties.read_noise_e >= 0.0 && properties.read_noise_e <= 1000.0))
        return "field 'read_noise_e': expected 0 to 1000 electrons";
    if (!(properties.trueness_error_mm >= 0.0 && properties.trueness_error_mm <= 5.0))
        return "field 'trueness_error_mm': expected 0 to 5 mm";
    if (!(properties.thermal_drift_mm >= 0.0 && properties.thermal_drift_mm <= 10.0))
        return "field 'thermal_drift_mm': expected 0 to 10 mm";
    if (!(properties.projector_defocus_px >= 0.0 && properties.projector_defocus_px <= 50.0))
        return "field 'projector_defocus_px': expected 0 to 50 projector pixels";
    if (!(properties.warm_up_s >= 0.1 && properties.warm_up_s <= 36000.0))
        return "field 'warm_up_s': expected 0.1 to 36000 seconds";
    const Calibration& c = properties.calibration;
    for (const std::string& problem : {check_camera_calibration("left", c.left), check_camera_calibration("right", c.right),
                                       check_motion("left_to_right", c.left_to_right),
                                       check_motion("left_to_projector", c.left_to_projector)})
        if (!problem.empty()) return problem;
    return "";
}

bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }

// A length or ratio as a user typed it: 0.5, not 0.500000.
std::string decimal(double v) {
    std::ostringstream text;
    // A stream's default format keeps six significant digits and drops trailing zeros: 12.5 prints
    // as 12.5 and 1234567 as 1.23457e+06.
    text << v;
    return text.str();
}

std::string check_pose(const std::string& key, const CardPose& pose, bool placed) {
    if (!all_finite(pose.rotation, 3) || !all_finite(pose.translation, 3))
        return key + "field 'pose': rotation and translation must be finite";
    // The depth rule holds only for a card that is there: with count 0 or a 0 x 0 board, a pose at
    // the origin passes, though its numbers must still be finite.
    if (placed && !(pose.translation[2] > 0.0))
        return key + "field 'pose': field 'translation': the card's centre must lie in front of the left camera "
                     "(z > 0 metres), got z = " + decimal(pose.translation[2]);
    return "";
}

std::string check_marker_card(const MarkerCardPlacement& card) {
    const std::string key = "field 'targets': field 'markers': ";
    if (card.count < 0 || card.count > kMaxCardMarkers)
        return key + "field 'count': expected 0 (no card) to " + std::to_string(kMaxCardMarkers) + ", got " +
               std::to_string(card.count);
    if (card.N < 3 || card.N > 31) return key + "field 'N': expected 3 to 31 sectors, got " + std::to_string(card.N);
    if (!finite_positive(card.r0_mm)) return key + "field 'r0_mm': expected a positive radius in millimetres";
    const double r1 = card.r1_to_r0_ratio, r2 = card.r2_to_r0_ratio;
    // The chain r1 > 1, r2 > r1, r2 <= 20 bounds both ratios, so neither can be infinite, and the
    // negated form also refuses NaN.
    if (!(r1 > 1.0) || !(r2 > r1) || !(r2 <= 20.0))
        return key + "fields 'r1_to_r0_ratio' and 'r2_to_r0_ratio': expected 1 < r1/r0 < r2/r0 <= 20, got " +
               decimal(r1) + " and " + decimal(r2);
    // Marker centres must be further apart than one outer ring's diameter: with r0_mm 2 and
    // r2_to_r0_ratio 3 that is 2 x 3 x 2 = 12 mm, so a spacing of 12 is refused and 12.5 passes.
    if (!finite_positive(card.spacing_mm) || !(card.spacing_mm > 2.0 * r2 * card.r0_mm))
        return key + "field 'spacing_mm': neighbouring markers would overlap: expected more than the ring's "
                     "diameter, 2 x r2 = " + decimal(2.0 * r2 * card.r0_mm) + " mm";
    // A count within kMaxCardMarkers can still exceed the distinct codes that N sectors give.
    // Count and N are in range by now, so count is not negative, which the cast below needs.
    const std::size_t codes = scene::marker_codes(card.count, card.N).size();
    if (codes < static_cast<std::size_t>(card.count))
        return key + "field 'count': markers of " + std::to_string(card.N) + " sectors have only " +
               std::to_string(codes) + " distinct codes, not " + std::to_string(card.count);
    return check_pose(key, card.pose, card.count > 0);
}

std::string check_board(const CircleBoardPlacement& board) {
    const std::string key = "field 'targets': field 'board': ";
    // No board means both sides 0. A mixed 0 x 5 is neither none nor a board and is refused, as is
    // 1 x 5, since each side needs at least 2.
    const bool none = board.rows == 0 && board.cols == 0;
    auto side = [](int n) { return n >= 2 && n <= kMaxBoardSide; };
    if (!none && !(side(board.rows) && side(board.cols)))
        return key + "fields 'rows' and 'cols': expected both 0 (no board) or both 2 to " +
               std::to_string(kMaxBoardSide) + ", got " + std::to_string(board.rows) + " and " +
               std::to_string(board.cols);
    if (!finite_positive(board.radius_mm)) return key + "field 'radius_mm': expected a positive radius in millimetres";
    // Strictly more than the diameter: radius 6 gives 12 mm, where circles would touch, so 12 is
    // refused. finite_positive stops an infinite spacing, which the comparison alone would accept.
    if (!finite_positive(board.spacing_mm) || !(board.spacing_mm > 2.0 * board.radius_mm))
        return key + "field 'spacing_mm': neighbouring circles would touch: expected more than their diameter, " +
               decimal(2.0 * board.radius_mm) + " mm";
    return check_pose(key, board.pose, !none);
}

std::string check_properties(const DeviceProperties& properties) {
    const ZOX::Size& size = properties.image_size;
    if (size.width < 1 || size.width > kMaxImageSide || size.height < 1 || size.height > kMaxImageSide)
        return "field 'image_size': width and height must be 1 to " + std::to_string(kMaxImageSide) +
               ", got " + std::to_string(size.width) + " x " + std::to_string(size.height);
    if (static_cast<unsigned>(properties.cover) > ZOX::ProtectiveCoverStatus_Opening)
        return "field 'cover': expected a ProtectiveCoverStatus from 0 to 4, got " +
               std::to_string(static_cast<unsigned>(properties.cover));
    if (properties.cover_travel_ms < 0 || properties.cover_travel_ms > kMaxCoverTravelMs)
        return "field 'cover_travel_ms': expected 0 to " + std::to_string(kMaxCoverTravelMs) + " ms, got " +
               std::to_string(properties.cover_travel_ms);
    if (std::string p = check_sight(properties); !p.empty()) return p;
    if (std::string p = check_marker_card(properties.targets.markers); !p.empty()) return p;
    if (std::string p = check_board(properties.targets.board); !p.empty()) return p;
    std::string problem;
    auto check_unit = [&](const auto& unit) {
        // The fold below calls this for every unit, so once a problem is found the remaining units
        // must leave it alone; otherwise a good unit would overwrite it with an empty string.
        if (!problem.empty()) return;
        problem = check_network_settings(properties.network.*(unit.member));
        if (!problem.empty()) problem = std::string("field 'network': field '") + unit.name + "': " + problem;
    };
    // Walks the record's field list, so a unit added there is validated without a change here. The
    // device's type and cameras play no part: a USB device's settings must be valid too.
    std::apply([&](const auto&... unit) { (check_unit(unit), ...); }, Record<NetworkUnits>::fields);
    return problem;
}

}  // namespace

std::vector<DeviceDescription> default_devices() {
    return {dual_usb_mono(), gige_colour_with_cover(), single_usb_mono()};
}

// Returned by value, so decode can edit its copy; an empty dict given without a scene of objects
// becomes this device apart from the serial number.
DeviceDescription device_template() { return dual_usb_mono(); }

NetworkSettings* network_unit(NetworkUnits& units, ZOX::CameraID cameras, ZOX::NetworkDevice unit) {
    // Casting const away is allowed because units arrived here as non-const; as_const picks the
    // other overload, so the mapping is written once.
    return const_cast<NetworkSettings*>(network_unit(std::as_const(units), cameras, unit));
}

// The light machine needs no camera. For the cameras one bit of cameras decides: with
// CameraID_Left alone the left unit exists and the right does not. A value outside the enumeration
// falls through to false, and unit_failure then tells it apart from a missing camera.
bool has_network_unit(ZOX::CameraID cameras, ZOX::NetworkDevice unit) {
    switch (unit) {
        case ZOX::NetworkDevice_LightMachine: return true;
        case ZOX::NetworkDevice_LeftCamera: return cameras & ZOX::CameraID_Left;
        case ZOX::NetworkDevice_RightCamera: return cameras & ZOX::CameraID_Right;
    }
    return false;
}

const NetworkSettings* network_unit(const NetworkUnits& units, ZOX::CameraID cameras, ZOX::NetworkDevice unit) {
    // Null covers an unknown unit and a camera the device lacks, so the network operations ask
    // has_network_unit before they dereference the result.
    if (!has_network_unit(cameras, unit)) return nullptr;
    switch (unit) {
        case ZOX::NetworkDevice_LightMachine: return &units.light_machine;
        case ZOX::NetworkDevice_LeftCamera: return &units.left_camera;
        case ZOX::NetworkDevice_RightCamera: return &units.right_camera;
    }
    return nullptr;
}

const char* network_unit_name(ZOX::NetworkDevice unit) {
    // The record lists the units in the order of NetworkDevice.
    constexpr auto& units = Record<NetworkUnits>::fields;
    // Positions 0, 1 and 2 are tied to the record's order: reordering its fields would swap the
    // names without a compile error. No cameras are asked for, so unit_failure can name a unit the
    // device lacks.
    switch (unit) {
        case ZOX::NetworkDevice_LightMachine: return std::get<0>(units).name;
        case ZOX::NetworkDevice_LeftCamera: return std::get<1>(units).name;
        case ZOX::NetworkDevice_RightCamera: return std::get<2>(units).name;
    }
    return "an unknown unit";
}

// Covers what one description can tell by itself; set_devices also runs scene_problem after it and
// compares serial numbers across the set. A problem in info is reported first when both records
// have one.
std::string check_description(const DeviceDescription& device) {
    if (std::string problem = check_info(device.info); !problem.empty()) return problem;
    return check_properties(device.properties);
}

}  // namespace zoxsim
