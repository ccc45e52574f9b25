#pragma once
// What a virtual device is: the DeviceInfo record it reports and the simulator's own properties
// (image size, network settings, protective cover). Each property struct is described once,
// with Record<...>, and zoxsim.devices()/set_devices() read and write devices only through
// these descriptions: a new property is one member below plus one field() entry.

#include <ZOX/ZOX.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/codec.hpp"
#include "core/records.hpp"

namespace zoxsim::scene {
class Scene;
}
namespace zoxsim::replay {
class Recording;
}

namespace zoxsim {

// The settings of one networked unit. Texts are NUL-terminated dotted quads; for DHCP they are
// the address the unit currently holds.
struct NetworkSettings {
    ZOX::NetworkType type = ZOX::NetworkType_DHCP;
    char ip_address[16] = {};
    char subnet_mask[16] = {};
    char gateway[16] = {};
    int mtu = 1500;
};

struct NetworkUnits {
    NetworkSettings light_machine;
    NetworkSettings left_camera;
    NetworkSettings right_camera;
};

// One camera's calibration: the camera matrix [fx skew cx; 0 fy cy; 0 0 1] row after row and
// the distortion k1 k2 p1 p2 k3. An all-zero matrix means "derived from the image size and
// working range" (the distortion is then derived too).
struct CameraCalibration {
    double camera_matrix[9] = {};
    double distortion[5] = {};
};

// A device's calibration. Matrices are 4 x 4, row after row, metres, mapping points of the
// first frame into the second; all zero means derived.
struct Calibration {
    CameraCalibration left;
    CameraCalibration right;
    double left_to_right[16] = {};
    double left_to_projector[16] = {};
};

// What the device looks at: "tabletop" (a table with a few solids), "plane" (the bare table),
// "empty" (nothing in range) or "objects" (a scene zoxsim gives as objects, meshes among them:
// DeviceProperties::objects). The seed turns the tabletop arrangement and seeds the noise.
struct SceneChoice {
    char kind[16] = "tabletop";
    int seed = 0;
};

// Where a printed card stands, relative to the device's left camera (x right, y down, z along
// its view): a rotation vector (axis times angle, radians) and a translation (metres) of the
// card's centre. The card's own x and y run along the camera's for a zero rotation.
struct CardPose {
    double rotation[3] = {};
    double translation[3] = {};
};

// A card of coded circle markers (see scene/targets.hpp): `count` markers, 0 for no card,
// ceil(sqrt(count)) to a row, centres `spacing_mm` apart, the codes the first `count` valid for
// N in ascending order.
struct MarkerCardPlacement {
    int count = 0;
    double r0_mm = 5.0;
    int N = 12;
    double r1_to_r0_ratio = 2.0;
    double r2_to_r0_ratio = 3.0;
    double spacing_mm = 40.0;
    CardPose pose{};
};

// A calibration board of rows x cols dark circles; rows 0 for no board.
struct CircleBoardPlacement {
    int rows = 0;
    int cols = 0;
    double spacing_mm = 30.0;
    double radius_mm = 7.5;
    CardPose pose{};
};

// The printed targets in front of the device; none unless placed (the default colour device has
// both, see default_devices()).
struct TargetPlacement {
    MarkerCardPlacement markers;
    CircleBoardPlacement board;
};

// The simulator's own properties of a device, beside its DeviceInfo.
struct DeviceProperties {
    ZOX::Size image_size{1280, 1024};
    NetworkUnits network;  // used by GigE devices only
    ZOX::ProtectiveCoverStatus cover = ZOX::ProtectiveCoverStatus_Unknown;  // when the device set is made
    int cover_travel_ms = 300;  // how long the cover takes to open or close fully; 0 moves at once
    bool color_camera = false;          // BGR8 images; Mono8 otherwise
    Calibration calibration;
    SceneChoice scene;
    double disparity_noise_px = 0.03;   // depth noise of the decoded pattern, one sigma; 0 an ideal decoder
    bool emulate_acquisition_time = false;  // captures take as long as a real device's, per mode
    // Light and sensor: ambient irradiance relative to the projector at full brightness (0 a
    // dark room), the electrons a pixel holds at full scale without gain, and the read noise.
    double ambient_light = 0.1;
    double full_well_e = 12000.0;
    double read_noise_e = 6.0;
    // Trueness: the true calibration differs from the reported one by about `trueness_error_mm`
    // per error term at the table distance (drawn from `trueness_seed` and the serial number),
    // and drifts by `thermal_drift_mm` there as the device warms, with the time constant
    // `warm_up_s`. 0 turns either off.
    double trueness_error_mm = 0.1;
    int trueness_seed = 0;
    double thermal_drift_mm = 0.3;
    double warm_up_s = 600.0;
    bool inter_reflection = true;  // one bounce of the projector's light between surfaces
    double projector_defocus_px = 3.0;  // blur sigma where |z - z_focus| / z is 1; 0 always sharp
    bool decoding_outliers = true;      // misread Gray code bits at low contrast: a period off
    TargetPlacement targets{};  // none placed unless given
    // The scene of kind "objects", built once (meshes and their hierarchy included) and shared by
    // every copy of the description; not a field: zoxsim hands it over beside the device dicts.
    std::shared_ptr<const scene::Scene> objects{};
    // The recording a replayed device hands out instead of rendering (see replay/), or null; not a
    // field either: set_devices() makes it from a device's "recording" and "loop" keys.
    std::shared_ptr<replay::Recording> recording{};
};

struct DeviceDescription {
    ZOX::DeviceInfo info;
    DeviceProperties properties;
};

template <>
struct Record<NetworkSettings> {
    using R = NetworkSettings;
    static constexpr const char* name = "network settings";
    static constexpr auto fields =
        std::make_tuple(field("type", &R::type), field("ip_address", &R::ip_address),
                        field("subnet_mask", &R::subnet_mask), field("gateway", &R::gateway),
                        field("mtu", &R::mtu));
};

template <>
struct Record<NetworkUnits> {
    using R = NetworkUnits;
    static constexpr const char* name = "network units";
    static constexpr auto fields = std::make_tuple(field("light_machine", &R::light_machine),
                                                   field("left_camera", &R::left_camera),
                                                   field("right_camera", &R::right_camera));
};

template <>
struct Record<CameraCalibration> {
    using R = CameraCalibration;
    static constexpr const char* name = "camera calibration";
    static constexpr auto fields =
        std::make_tuple(field("camera_matrix", &R::camera_matrix), field("distortion", &R::distortion));
};

template <>
struct Record<Calibration> {
    using R = Calibration;
    static constexpr const char* name = "calibration";
    static constexpr auto fields =
        std::make_tuple(field("left", &R::left), field("right", &R::right), field("left_to_right", &R::left_to_right),
                        field("left_to_projector", &R::left_to_projector));
};

template <>
struct Record<SceneChoice> {
    using R = SceneChoice;
    static constexpr const char* name = "scene";
    static constexpr auto fields = std::make_tuple(field("kind", &R::kind), field("seed", &R::seed));
};

template <>
struct Record<CardPose> {
    using R = CardPose;
    static constexpr const char* name = "card pose";
    static constexpr auto fields =
        std::make_tuple(field("rotation", &R::rotation), field("translation", &R::translation));
};

template <>
struct Record<MarkerCardPlacement> {
    using R = MarkerCardPlacement;
    static constexpr const char* name = "marker card";
    static constexpr auto fields = std::make_tuple(
        field("count", &R::count), field("r0_mm", &R::r0_mm), field("N", &R::N),
        field("r1_to_r0_ratio", &R::r1_to_r0_ratio), field("r2_to_r0_ratio", &R::r2_to_r0_ratio),
        field("spacing_mm", &R::spacing_mm), field("pose", &R::pose));
};

template <>
struct Record<CircleBoardPlacement> {
    using R = CircleBoardPlacement;
    static constexpr const char* name = "circle board";
    static constexpr auto fields =
        std::make_tuple(field("rows", &R::rows), field("cols", &R::cols), field("spacing_mm", &R::spacing_mm),
                        field("radius_mm", &R::radius_mm), field("pose", &R::pose));
};

template <>
struct Record<TargetPlacement> {
    using R = TargetPlacement;
    static constexpr const char* name = "targets";
    static constexpr auto fields = std::make_tuple(field("markers", &R::markers), field("board", &R::board));
};

template <>
struct Record<DeviceProperties> {
    using R = DeviceProperties;
    static constexpr const char* name = "device properties";
    static constexpr auto fields = std::make_tuple(
        field("image_size", &R::image_size), field("network", &R::network), field("cover", &R::cover),
        field("cover_travel_ms", &R::cover_travel_ms), field("color_camera", &R::color_camera),
        field("calibration", &R::calibration), field("scene", &R::scene),
        field("disparity_noise_px", &R::disparity_noise_px),
        field("emulate_acquisition_time", &R::emulate_acquisition_time), field("targets", &R::targets),
        field("ambient_light", &R::ambient_light), field("full_well_e", &R::full_well_e),
        field("read_noise_e", &R::read_noise_e), field("trueness_error_mm", &R::trueness_error_mm),
        field("trueness_seed", &R::trueness_seed), field("thermal_drift_mm", &R::thermal_drift_mm),
        field("warm_up_s", &R::warm_up_s), field("inter_reflection", &R::inter_reflection),
        field("projector_defocus_px", &R::projector_defocus_px), field("decoding_outliers", &R::decoding_outliers));
};

// The devices the system offers after a reset: a USB unit that opens as X1 and X2 (mono), a
// GigE colour unit with a protective cover and network settings, and an X1-only USB unit.
std::vector<DeviceDescription> default_devices();

// What a device given to set_devices() has in the keys it leaves out.
DeviceDescription device_template();

// Whether a device with `cameras` has `unit`: the light machine always, a camera unit when the
// device has that camera.
bool has_network_unit(ZOX::CameraID cameras, ZOX::NetworkDevice unit);

// The settings of `unit` of a device with `cameras`, or null when the device has no such unit
// (a camera it lacks, or a value outside NetworkDevice).
const NetworkSettings* network_unit(const NetworkUnits& units, ZOX::CameraID cameras, ZOX::NetworkDevice unit);
NetworkSettings* network_unit(NetworkUnits& units, ZOX::CameraID cameras, ZOX::NetworkDevice unit);

const char* network_unit_name(ZOX::NetworkDevice unit);

// Empty when the description is one the simulator can run, otherwise the first problem,
// naming its key: texts that fit their fields with a NUL, a serial number, a known port type,
// a usable image size and working range, a known cover status and valid network settings.
std::string check_description(const DeviceDescription& device);

// Empty when the device's scene of objects (if any) suits its cameras, otherwise the problem,
// naming the object: one lying wholly behind the left camera. Defined with the device model
// (cameras/model.cpp), which knows where the cameras stand.
std::string scene_problem(const DeviceDescription& device);

}  // namespace zoxsim
