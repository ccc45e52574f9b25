#include "capture/photons.hpp"

#include <algorithm>
#include <numbers>

namespace zoxsim::capture {

double clipped_phase_error(double mean, double swing, double phase, int steps, double full_scale) {
    if (!(mean + swing > full_scale) || steps < 3) return 0.0;
    // Sample j shows mean + swing * cos(phase - 2 pi j / N); the decoder's estimate is the
    // argument of sum_j I_j exp(i 2 pi j / N).
    double re = 0.0, im = 0.0;
    for (int j = 0; j < steps; ++j) {
        const double shift = 2.0 * std::numbers::pi * j / steps;
        const double sample = std::min(mean + swing * std::cos(phase - shift), full_scale);
        re += sample * std::cos(shift);
        im += sample * std::sin(shift);
    }
    const double error = std::atan2(im, re) - phase;
    return std::remainder(error, 2.0 * std::numbers::pi);
}

}  // namespace zoxsim::capture
