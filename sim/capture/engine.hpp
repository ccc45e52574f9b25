#pragma once
// The capture engine: renders a scene through a device's rig into buffers the caller owns.
//
// A capture casts one ray per pixel of the view camera into the scene. A point is valid when
// it lies in the ROI and the working range, the projector lights it (no shadow, inside the
// projector image), for two-camera captures the partner camera sees it too, and the pattern
// shows on it strongly enough without overexposure. Its depth carries structured-light noise,
//   sigma_z = sigma_d * z^2 / (f * b),
// with f the view camera's focal length, b the baseline to the projector (or to the partner
// camera), and sigma_d the disparity noise, which falls as the pattern's modulation rises and
// as the square root of the scans averaged. The point moves along its pixel's ray, so it
// always projects back into its own pixel. Mixed pixels appear along depth edges; the
// options' filters then run (see filters.hpp), and the points are finally mapped into the
// output frame.
//
// Everything is a pure function of the request: no global state, no locks, deterministic in
// the seed. Any number of captures may run at once, on the same scene and rig too.

#include <cstdint>
#include <span>

#include "capture/optics.hpp"
#include "capture/patterns.hpp"
#include "capture/sensor.hpp"
#include "capture/settings.hpp"
#include "capture/trueness.hpp"
#include "scene/scene.hpp"

namespace zoxsim::capture {

struct CaptureRequest {
    const scene::Scene* scene = nullptr;
    const Rig* rig = nullptr;
    const SensorModel* sensor = nullptr;
    CaptureSettings settings{};
    int view = 0;      // camera whose pixels the maps follow: 0 left, 1 right
    int partner = -1;  // two-camera captures: the other camera; -1 for one camera with the projector
    // Maps view-camera points into the frame the results are given in (the camera frame, the
    // projector frame, a user's transformation, or their product); must be affine and
    // invertible. Depth and truncation use the z of this frame.
    Mat4 output_from_view = Mat4::Identity();
    std::uint64_t seed = 0;
    // How the true calibration differs from the reported one now (none: exactly the same). An
    // ideal decoder (the sensor's disparity_noise_px 0) ignores it.
    CalibrationError calibration_error{};
};

// Where the results go, each laid out row after row over the view camera's pixels. An empty
// span is not produced (and costs nothing); a non-empty one must have exactly its size.
struct CaptureTargets {
    std::span<double> points{};          // 3 per pixel, metres; NaN x, y, z where invalid
    std::span<double> normals{};         // 3 per pixel, unit length; NaN where invalid or not calc_normal
    std::span<double> depth{};           // 1 per pixel: the points' z, NaN where invalid
    std::span<double> confidence{};      // 1 per pixel in [0, 1]; 0 where invalid
    std::span<double> correspondence{};  // 2 per pixel: partner image column and row; NaN where invalid
    std::span<std::uint8_t> image{};        // the view camera's 2-D image, Mono8 or BGR8 by sensor
    std::span<std::uint8_t> partner_image{};  // the partner camera's 2-D image
    std::span<float> depth_sigma{};      // simulated one-sigma depth noise, metres; NaN where invalid
    std::span<std::int32_t> object_index{};  // 1 per pixel: the scene solid the view ray meets first, -1 none
    EncodedImages* encoded = nullptr;  // receives what the encoded images of this capture need
};

// Pixel counts and sizes the targets must have.
std::size_t pixel_count(const Intrinsics& camera);
std::size_t image_bytes(const Intrinsics& camera, const SensorModel& sensor);

// Checks the request and the targets' sizes; nothing is written when this finds a problem.
Problem check(const CaptureRequest& request, const CaptureTargets& targets);

// A 3-D capture with its 2-D images.
Problem capture_3d(const CaptureRequest& request, const CaptureTargets& targets);

// The encoded images alone, the same as capture_3d gives with them and the 2-D images: a pure
// function of the request, so they can be rendered when asked for rather than kept.
Problem encode_images(const CaptureRequest& request, EncodedImages& encoded);

// 2-D images only (the 3-D settings are not used): the view camera's, and the partner's when
// partner_image is not empty.
Problem capture_2d(const CaptureRequest& request, std::span<std::uint8_t> image,
                   std::span<std::uint8_t> partner_image = {});

// The white balance ratios (red, green, blue; green 1) that make the mean colour of the view
// camera's 2-D image inside `roi` grey (zero width or height: the whole image). Fails when the
// sensor is not a colour one or no pixel of the ROI is usable.
Problem grey_balance(const CaptureRequest& request, const ZOX::ROI& roi, scene::Rgb& ratios);

}  // namespace zoxsim::capture
