/*
 * Builds the DeviceModel that cameras work from out of a device description: optical rig, scene,
 * sensor, seeds and error terms. The rig starts from nominal values derived from the image size
 * and working distance, and any calibration given then replaces them. It has to exist before the
 * scene, because the printed cards are placed relative to its left camera. A calibration that
 * gives no usable rig throws std::invalid_argument, which make_model lets through and
 * objects_problem swallows.
 */
#include "cameras/model.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "capture/random.hpp"
#include "scene/tabletop.hpp"
#include "scene/targets.hpp"

namespace zoxsim::cameras {
namespace {

using capture::Intrinsics;
using capture::Rig;
using scene::Mat4;
using scene::Pose;

// Where the table lies within the working range, as a share of it from the near end: far
// enough in that the tallest solids stay in range too.
constexpr double kTableShare = 0.65;
// A horizontal field of view of about 49 degrees.
constexpr double kFocalPerWidth = 1.1;
// The cameras stand this share of the table distance apart, the projector midway.
constexpr double kBaselinePerDistance = 0.2;

// Calibration is reported in single precision; the model uses exactly the reported values.
double single(double v) { return static_cast<double>(static_cast<float>(v)); }

// One nonzero value is enough to make the whole array count as given; NaN counts as nonzero.
bool all_zero(const double* values, std::size_t count) {
    return std::all_of(values, values + count, [](double v) { return v == 0.0; });
}

capture::RigSpec rig_spec(const DeviceDescription& device) {
    const ZOX::DeviceInfo& info = device.info;
    capture::RigSpec spec;
    spec.width = device.properties.image_size.width;
    spec.height = device.properties.image_size.height;
    spec.near_m = info.workingdist_near_mm / 1000.0;
    spec.far_m = info.workingdist_far_mm / 1000.0;
    // For a range of 500 to 1000 mm the table lies at 0.5 + 0.65 * 0.5 = 0.825 m, and the baseline
    // below becomes 0.165 m.
    spec.table_distance_m = spec.near_m + kTableShare * (spec.far_m - spec.near_m);
    // Derived from the width alone, so the height changes only the vertical field: 1280 columns
    // give 1408 px.
    spec.focal_px = kFocalPerWidth * spec.width;
    spec.baseline_m = kBaselinePerDistance * spec.table_distance_m;
    return spec;
}

void apply_camera_calibration(const CameraCalibration& given, Intrinsics& k) {
    const double* m = given.camera_matrix;
    // Nine zeros mean that no calibration was given. The nominal intrinsics then stay, and the
    // given distortion is not read either.
    if (all_zero(m, 9)) return;
    // The matrix is row-major, with fx, skew and cx in the first row and fy and cy at 4 and 5; the
    // remaining entries are ignored.
    k.fx = single(m[0]);
    k.skew = single(m[1]);
    k.cx = single(m[2]);
    k.fy = single(m[4]);
    k.cy = single(m[5]);
    for (std::size_t i = 0; i < 5; ++i) k.distortion[i] = single(given.distortion[i]);
}

// A given matrix maps left-camera points into `frame`; `frame` then stands at
// world_from_left * inverse(matrix).
void apply_motion(const double (&given)[16], const Pose& world_from_left, Pose& world_from_frame) {
    // Sixteen zeros mean that no motion was given, and the frame keeps its nominal pose.
    if (all_zero(given, 16)) return;
    Mat4 m = capture::from_row_major(given);
    Pose frame_from_left(m);
    // Re-orthonormalise: the check allows rounding in the rotation.
    Eigen::JacobiSVD<scene::Mat3> svd(m.topLeftCorner<3, 3>(), Eigen::ComputeFullU | Eigen::ComputeFullV);
    // U * V^T leaves out the singular values, so a rotation whose axes have length 1.0001 gets
    // unit axes again. The translation is unaffected.
    frame_from_left.linear() = svd.matrixU() * svd.matrixV().transpose();
    world_from_frame = world_from_left * frame_from_left.inverse();
}

Rig make_device_rig(const DeviceDescription& device) {
    Rig rig = capture::make_rig(rig_spec(device));
    const Calibration& c = device.properties.calibration;
    apply_camera_calibration(c.left, rig.cameras[0].intrinsics);
    apply_camera_calibration(c.right, rig.cameras[1].intrinsics);
    // The left camera keeps its nominal pose whatever the calibration says; the right camera and
    // the projector are placed from it.
    const Pose world_from_left = rig.cameras[0].world_from_camera;
    apply_motion(c.left_to_right, world_from_left, rig.cameras[1].world_from_camera);
    apply_motion(c.left_to_projector, world_from_left, rig.projector.world_from_camera);
    // Checked once all given values are in place, because it is the combined rig that has to be
    // usable.
    if (std::string problem = rig.problem(); !problem.empty())
        throw std::invalid_argument("the device's calibration gives no usable rig: " + problem);
    return rig;
}

// left_from_card of a pose given as a rotation vector and a translation.
Pose left_from_card(const CardPose& given) {
    const scene::Vec3 rotation(given.rotation[0], given.rotation[1], given.rotation[2]);
    Pose pose = Pose::Identity();
    // The vector's length is the angle in radians and its direction the axis: (0, 0, 1.5708) is a
    // quarter turn about z. A zero vector has no axis, and dividing by its length would give NaN,
    // so the rotation stays the identity.
    if (const double angle = rotation.norm(); angle > 0.0)
        pose.linear() = Eigen::AngleAxisd(angle, rotation / angle).toRotationMatrix();
    // Taken as metres without conversion, unlike the card sizes in add_targets, which are divided
    // by 1000.
    pose.translation() = scene::Vec3(given.translation[0], given.translation[1], given.translation[2]);
    return pose;
}

// The printed cards stand where the description puts them relative to the left camera.
void add_targets(const TargetPlacement& targets, const Pose& world_from_left, scene::Scene& scene) {
    const MarkerCardPlacement& m = targets.markers;
    // A count of 0 means no marker card, just as 0 rows below mean no circle board; both cards may
    // be present together.
    if (m.count > 0) {
        auto card = std::make_shared<const scene::MarkerCard>(scene::MarkerCardSpec{
            .count = m.count,
            .r0 = m.r0_mm / 1000.0,
            .sectors = m.N,
            .r1_to_r0 = m.r1_to_r0_ratio,
            .r2_to_r0 = m.r2_to_r0_ratio,
            .spacing = m.spacing_mm / 1000.0});
        scene.add(scene::marker_card(world_from_left * left_from_card(m.pose), std::move(card)), "marker card");
    }
    const CircleBoardPlacement& b = targets.board;
    if (b.rows > 0) {
        auto board = std::make_shared<const scene::CircleBoard>(scene::CircleBoardSpec{
            .rows = b.rows, .cols = b.cols, .spacing = b.spacing_mm / 1000.0, .radius = b.radius_mm / 1000.0});
        scene.add(scene::circle_board(world_from_left * left_from_card(b.pose), std::move(board)), "circle board");
    }
}

scene::Scene make_base_scene(const DeviceDescription& device) {
    // Given objects take the place of the chosen scene altogether, so no table is added to them.
    // The result is a copy, so adding the cards does not alter the description's own scene.
    if (device.properties.objects) return *device.properties.objects;  // shares its meshes' hierarchy
    const SceneChoice& choice = device.properties.scene;
    // The array may be filled to its last byte without a terminator, so its size bounds the
    // length.
    const std::string kind(choice.kind, strnlen(choice.kind, sizeof choice.kind));
    scene::TabletopSpec spec;
    spec.field_width_m = rig_spec(device).field_width_m();
    spec.variant = choice.seed;
    if (kind == "tabletop") return scene::make_tabletop(spec);
    scene::Scene scene;
    if (kind == "plane") {
        const double inf = std::numeric_limits<double>::infinity();
        scene.add(scene::plane(Pose::Identity(), inf, inf, spec.table), "table");
    }
    // A kind other than "tabletop" or "plane" ends up here with an empty scene, which then holds
    // only the printed cards.
    return scene;
}

scene::Scene make_scene(const DeviceDescription& device, const Rig& rig) {
    scene::Scene scene = make_base_scene(device);
    add_targets(device.properties.targets, rig.cameras[0].world_from_camera, scene);
    // Comes after the last add, so that it takes in the cards as well as the objects.
    scene.build();
    return scene;
}

// Whether every point of the solid's bounding sphere lies behind the camera (z <= 0).
bool behind(const scene::Scene& scene, std::size_t index, const Pose& camera_from_world) {
    const auto [centre, radius] = scene.bound(index);
    // A sphere centred at z = -0.5 with radius 0.3 reaches only to -0.2 and is behind; with radius
    // 0.6 it reaches 0.1 and is not. A solid without a finite bound, such as an endless plane,
    // never counts as behind.
    return std::isfinite(radius) && (camera_from_world * centre).z() + radius <= 0.0;
}

capture::SensorModel make_sensor(const DeviceDescription& device) {
    capture::SensorModel sensor;
    sensor.image_type = device.properties.color_camera ? ZOX::ImageType::BGR8 : ZOX::ImageType::Mono8;
    sensor.supported_modes = static_cast<unsigned>(device.info.support_capture_mode);
    sensor.disparity_noise_px = device.properties.disparity_noise_px;
    sensor.ambient = device.properties.ambient_light;
    sensor.full_well_e = device.properties.full_well_e;
    sensor.read_noise_e = device.properties.read_noise_e;
    sensor.inter_reflection = device.properties.inter_reflection;
    sensor.defocus_px = device.properties.projector_defocus_px;
    sensor.decoding_outliers = device.properties.decoding_outliers;
    return sensor;
}

}  // namespace

// Names the first object that the left camera cannot see any part of because it lies behind it.
// Built-in scenes pass without a rig being built.
std::string objects_problem(const DeviceDescription& device) {
    if (!device.properties.objects) return "";
    Rig rig;
    try {
        rig = make_device_rig(device);
    } catch (const std::invalid_argument&) {
        return "";  // creating a camera reports an unusable calibration
    }
    const scene::Scene& scene = *device.properties.objects;
    const Pose left_from_world = rig.cameras[0].world_from_camera.inverse();
    for (std::size_t i = 0; i < scene.solids().size(); ++i)
        if (behind(scene, i, left_from_world))
            return "object '" + scene.solids()[i].name + "' lies wholly behind the camera";
    return "";
}

std::shared_ptr<const DeviceModel> make_model(const DeviceDescription& device) {
    auto model = std::make_shared<DeviceModel>();
    model->rig = make_device_rig(device);
    model->scene = make_scene(device, model->rig);
    model->sensor = make_sensor(device);
    // The serial number gives devices with the same scene seed different noise. std::hash promises
    // equal results only within one run of a program, so the seed may differ under another
    // standard library.
    model->seed = capture::mix64(static_cast<std::uint64_t>(device.properties.scene.seed) ^
                                 std::hash<std::string>{}(device.info.sn));
    model->emulate_acquisition_time = device.properties.emulate_acquisition_time;
    model->recording = device.properties.recording;
    const DeviceProperties& p = device.properties;
    const capture::Intrinsics& left = model->rig.cameras[0].intrinsics;
    // The serial number's hash is mixed once more before the XOR, so that equal scene and trueness
    // seeds do not lead to the same value as model->seed.
    const std::uint64_t trueness_seed =
        capture::mix64(static_cast<std::uint64_t>(p.trueness_seed) ^ capture::mix64(std::hash<std::string>{}(device.info.sn)));
    // The last two arguments are half the field's width and height per metre of distance: 1280
    // columns with fx = 1408 give about 0.455. They follow the calibrated left camera, while the
    // table distance is the nominal one.
    model->factory_error = capture::factory_error(trueness_seed, p.trueness_error_mm / 1000.0,
                                                  rig_spec(device).table_distance_m, 0.5 * left.width / left.fx,
                                                  0.5 * left.height / left.fy);
    model->thermal_drift_m = p.thermal_drift_mm / 1000.0;
    model->warm_up_s = p.warm_up_s;
    return model;
}

}  // namespace zoxsim::cameras

namespace zoxsim {
std::string scene_problem(const DeviceDescription& device) { return cameras::objects_problem(device); }
}  // namespace zoxsim
