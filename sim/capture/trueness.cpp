/*
 * Spreads a depth error given in metres over the coefficients of CalibrationError, first from a
 * device's seed and then from its warm-up.
 */
#include "capture/trueness.hpp"

#include <cmath>

#include "capture/random.hpp"

namespace zoxsim::capture {

CalibrationError factory_error(std::uint64_t seed, double error_m, double z_ref, double half_fov_x, double half_fov_y) {
    CalibrationError e;
    e.z_ref = z_ref;
    if (!(error_m > 0.0)) return e;
    auto draw = [&](std::uint64_t k) { return gaussian(seed, k, Stream::Trueness); };
    // RMS of x, y and of x^2 + y^2 about its mean over a uniform view.
    const double rms_x = half_fov_x / std::sqrt(3.0), rms_y = half_fov_y / std::sqrt(3.0);
    const double a = half_fov_x * half_fov_x, b = half_fov_y * half_fov_y;
    e.r2_mean = (a + b) / 3.0;
    const double rms_r2 = std::sqrt(4.0 / 45.0 * (a * a + b * b));
    // The draw indices are fixed per coefficient; renumbering them would change the device a seed
    // stands for.
    e.scale = error_m / z_ref * draw(0);
    e.c[0] = error_m * draw(1);
    e.c[1] = error_m / rms_x * draw(2);
    e.c[2] = error_m / rms_y * draw(3);
    e.c[3] = error_m / rms_r2 * draw(4);
    return e;
}

CalibrationError warmed(CalibrationError e, double drift_m, double warmth) {
    const double shift = drift_m * warmth;
    // At z_ref this half contributes 0.5 * shift, as c[0] does, so together they give the whole
    // shift.
    e.scale += 0.5 * shift / e.z_ref;
    e.c[0] += 0.5 * shift;
    return e;
}

}  // namespace zoxsim::capture
