// The physical laws behind the capture's effects, on the functions that carry them: photon
// noise, the phase error of clipped fringes, the glossy lobe and the calibration error.

#include <cmath>
#include <numbers>

#include <doctest/doctest.h>

#include "capture/materials.hpp"
#include "capture/photons.hpp"
#include "capture/trueness.hpp"

namespace {

using namespace zoxsim;

TEST_CASE("photon noise grows as the square root of the signal and as the gain") {
    capture::SensorModel sensor;
    sensor.full_well_e = 10000.0;
    sensor.read_noise_e = 0.0;
    const capture::PhotonModel photons(sensor);
    // Shot noise alone: four times the level, twice the noise.
    CHECK(photons.level_sigma(0.4, 1.0) / photons.level_sigma(0.1, 1.0) == doctest::Approx(2.0));
    // Gain g on the same light: the level grows by g, its noise by g as well.
    CHECK(photons.level_sigma(0.4, 4.0) / photons.level_sigma(0.1, 1.0) == doctest::Approx(4.0));
    // Phase noise sqrt(mean) / swing: a quarter of the light, twice the noise.
    CHECK(photons.relative_phase_noise(0.1, 0.1, 1.0) / photons.relative_phase_noise(0.4, 0.4, 1.0) ==
          doctest::Approx(2.0));
    sensor.read_noise_e = 1e4;  // read noise rules: noise as 1 / signal
    const capture::PhotonModel noisy(sensor);
    CHECK(noisy.relative_phase_noise(0.1, 0.1, 1.0) / noisy.relative_phase_noise(0.4, 0.4, 1.0) ==
          doctest::Approx(4.0).epsilon(0.01));
}

TEST_CASE("clipped fringes bias the phase by a ripple that averages out over a period") {
    CHECK(capture::clipped_phase_error(0.4, 0.4, 1.0, 4) == 0.0);  // nothing clips
    double largest = 0.0, sum = 0.0;
    constexpr int n = 720;
    for (int k = 0; k < n; ++k) {
        const double phase = 2.0 * std::numbers::pi * k / n;
        const double error = capture::clipped_phase_error(0.6, 0.5, phase, 4);
        largest = std::max(largest, std::abs(error));
        sum += error;
    }
    CHECK(largest > 0.01);
    CHECK(std::abs(sum / n) < 1e-3 * largest);
    // More phase steps take the aliased harmonics further out: a smaller ripple.
    double eight = 0.0;
    for (int k = 0; k < n; ++k)
        eight = std::max(eight, std::abs(capture::clipped_phase_error(0.6, 0.5, 2.0 * std::numbers::pi * k / n, 8)));
    CHECK(eight < 0.5 * largest);
}

TEST_CASE("the glossy lobe peaks where the surface mirrors the light into the eye") {
    const double normal[3] = {0.0, 0.0, 1.0};
    const double tilt = 0.3;
    const double light[3] = {std::sin(tilt), 0.0, std::cos(tilt)};
    const double mirror[3] = {-std::sin(tilt), 0.0, std::cos(tilt)};
    const double elsewhere[3] = {-std::sin(tilt + 1.0), 0.0, std::cos(tilt + 1.0)};
    const scene::Rgb grey{0.5, 0.5, 0.5}, gold{0.9, 0.6, 0.25};
    CHECK(capture::reflectance({}, grey, normal, light, mirror).gloss.g == 0.0);  // matte
    const scene::Material glossy{0.5, 0.2, false};
    const capture::Reflectance peak = capture::reflectance(glossy, grey, normal, light, mirror);
    const double p = 2.0 / (0.2 * 0.2) - 2.0;
    CHECK(peak.gloss.g == doctest::Approx(0.5 * (p + 8.0) / 8.0));
    CHECK(capture::reflectance(glossy, grey, normal, light, elsewhere).gloss.g < 0.05 * peak.gloss.g);
    const capture::Reflectance metal = capture::reflectance({0.5, 0.2, true}, gold, normal, light, mirror);
    CHECK(metal.diffuse.r == doctest::Approx(0.09));
    CHECK(metal.gloss.b / metal.gloss.r == doctest::Approx(0.25 / 0.9));  // tinted by its albedo
}

TEST_CASE("the calibration error has the size asked for and drifts with warmth") {
    constexpr int devices = 4000;
    double offset = 0.0, scale = 0.0;
    for (int seed = 0; seed < devices; ++seed) {
        const capture::CalibrationError e = capture::factory_error(seed, 1e-4, 0.7, 0.45, 0.36);
        offset += e.c[0] * e.c[0];
        scale += (e.scale * 0.7) * (e.scale * 0.7);
    }
    CHECK(std::sqrt(offset / devices) == doctest::Approx(1e-4).epsilon(0.05));
    CHECK(std::sqrt(scale / devices) == doctest::Approx(1e-4).epsilon(0.05));
    CHECK(capture::factory_error(7, 0.0, 0.7, 0.45, 0.36).none());
    const capture::CalibrationError cold = capture::factory_error(7, 1e-4, 0.7, 0.45, 0.36);
    // At the reference depth a full warm-up adds the whole drift, half of it at half warmth.
    const double full = capture::warmed(cold, 3e-4, 1.0).depth_error(0.0, 0.0, 0.7) - cold.depth_error(0.0, 0.0, 0.7);
    const double half = capture::warmed(cold, 3e-4, 0.5).depth_error(0.0, 0.0, 0.7) - cold.depth_error(0.0, 0.0, 0.7);
    CHECK(full == doctest::Approx(3e-4));
    CHECK(half == doctest::Approx(1.5e-4));
}

}  // namespace
