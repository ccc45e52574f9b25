#pragma once
// Photon statistics of the camera pixels: what sets the noise of the 2-D images and of the
// decoded phase.
//
// A pixel collects electrons in proportion to the light on it and its exposure; full scale
// without gain is `full_well_e` electrons. Gain multiplies the electrons' signal after they are
// counted, so it reaches full scale with fewer of them: a level L (fraction of full scale,
// gain g as a factor) stands for L * full_well / g electrons. The noise of a frame is the
// photon shot noise, sqrt(electrons), and the read noise, added in quadrature, and gain
// amplifies both with the signal:
//   sigma_L = g * sqrt(L * full_well / g + read^2) / full_well.
// N-step phase shifting recovers the phase from N frames of mean m and swing a either way; its
// noise is sqrt(2 / N) times the frames' noise over the swing, so in electrons
//   sigma_phase ∝ sqrt(m_e + read^2) / a_e,
// which grows as 1 / sqrt(signal) where shot noise rules and as 1 / signal where read noise
// does. Averaging s scans divides it by sqrt(s).
//
// Saturation: the sensor clips at full scale. A fringe whose peaks clip is no longer a cosine,
// and the clipped harmonics alias into the N samples, so the phase comes out biased by a ripple
// that depends on the true phase; this is computed from the clipped samples themselves.

#include <cmath>

#include "capture/sensor.hpp"

namespace zoxsim::capture {

struct PhotonModel {
    double full_well_e = 12000.0;
    double read_noise_e = 6.0;

    explicit PhotonModel(const SensorModel& sensor) : full_well_e(sensor.full_well_e), read_noise_e(sensor.read_noise_e) {}

    double electrons(double level, double gain) const { return std::max(level, 0.0) * full_well_e / gain; }

    // One-sigma noise of a level (fraction of full scale) read at gain factor `gain`.
    double level_sigma(double level, double gain) const {
        return gain * std::sqrt(electrons(level, gain) + read_noise_e * read_noise_e) / full_well_e;
    }

    // The phase noise of a fringe of mean `mean` and swing `swing` (levels, at `gain`), up to a
    // constant factor: sqrt(mean electrons + read^2) / swing electrons.
    double relative_phase_noise(double mean, double swing, double gain) const {
        return std::sqrt(electrons(mean, gain) + read_noise_e * read_noise_e) / electrons(swing, gain);
    }
};

// The phase error (radians) N-step phase shifting makes when samples of mean `mean` and swing
// `swing` clip at `full_scale`, at true phase `phase`. Zero where nothing clips.
double clipped_phase_error(double mean, double swing, double phase, int steps, double full_scale = 1.0);

}  // namespace zoxsim::capture
