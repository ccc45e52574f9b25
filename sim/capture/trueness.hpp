#pragma once
// Trueness: the difference between the calibration a device reports and the one its optics
// really have, and its drift as the device warms.
//
// A device triangulates through its reported calibration while the light goes through the true
// one. Small errors of the factory calibration (the baseline's length, the projector's
// pointing, the lenses' residual distortion) and the warm-up (the bracket between camera and
// projector expanding, the projector's pointing creeping) all land as a smooth error of the
// decoded disparity; a disparity error d gives a depth error d z^2 / (f b), a baseline error a
// depth error in proportion to z. So a point moves along its own pixel's ray by
//   dz = z * scale + (z / z_ref)^2 * (c0 + c1 x + c2 y + c3 (x^2 + y^2 - r2_mean)),
// with (x, y) the pixel's ray at z = 1 and z_ref the device's table distance. Unlike noise this
// is the same capture after capture: averaging does not remove it.
//
// Each device draws its coefficients once from its seed, each term about `error_m` across the
// view at z_ref. Warming adds `drift_m` at z_ref when fully warm, half as baseline expansion and
// half as pointing.

#include <cstdint>

namespace zoxsim::capture {

struct CalibrationError {
    double scale = 0.0;           // relative depth error (baseline length)
    double z_ref = 1.0;           // metres
    double c[4] = {0.0, 0.0, 0.0, 0.0};  // metres at z_ref: offset, x tilt, y tilt, bowl
    double r2_mean = 0.0;         // the bowl's mean over the view, taken out so that c0 is the offset

    bool none() const { return scale == 0.0 && c[0] == 0.0 && c[1] == 0.0 && c[2] == 0.0 && c[3] == 0.0; }

    // The depth error of a point at depth z on the pixel ray (x, y, 1).
    double depth_error(double x, double y, double z) const {
        const double s = z / z_ref;
        return z * scale + s * s * (c[0] + c[1] * x + c[2] * y + c[3] * (x * x + y * y - r2_mean));
    }
};

// The factory error of a device: coefficients drawn from `seed`, each term giving about
// `error_m` RMS over a view of half-width `half_fov_x` and half-height `half_fov_y` (ray
// slopes) at `z_ref`.
CalibrationError factory_error(std::uint64_t seed, double error_m, double z_ref, double half_fov_x, double half_fov_y);

// The error once the device has warmed by `warmth` (0 cold, 1 at working temperature).
CalibrationError warmed(CalibrationError factory, double drift_m, double warmth);

}  // namespace zoxsim::capture
