/*
 * Splits a surface's reflection of light into diffuse, gloss and sheen, without keeping state; a
 * matte material leaves after the diffuse step, and the gloss peaks where the half vector meets
 * the normal.
 */
#include "capture/materials.hpp"

#include <algorithm>
#include <cmath>

namespace zoxsim::capture {

namespace {

constexpr double kMetalDiffuse = 0.1;

scene::Rgb scaled(const scene::Rgb& c, double k) { return {c.r * k, c.g * k, c.b * k}; }

}  // namespace

Reflectance reflectance(const scene::Material& material, const scene::Rgb& albedo, const double* normal,
                        const double* to_light, const double* to_eye) {
    Reflectance r;
    r.diffuse = material.metal ? scaled(albedo, kMetalDiffuse) : albedo;
    if (material.matte()) return r;
    const scene::Rgb tint = material.metal ? albedo : scene::Rgb{1.0, 1.0, 1.0};
    r.sheen = scaled(tint, material.specular);
    double h[3] = {to_light[0] + to_eye[0], to_light[1] + to_eye[1], to_light[2] + to_eye[2]};
    const double length = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    // Light and eye in exactly opposite directions leave no half vector to normalise, so the sheen
    // stands without a lobe.
    if (!(length > 0.0)) return r;
    const double nh = std::max(0.0, (normal[0] * h[0] + normal[1] * h[1] + normal[2] * h[2]) / length);
    // Roughness 1 gives p = 0, a flat lobe of factor 1; roughness 0.5 gives p = 6 and a peak of 14
    // / 8 = 1.75 times `specular`.
    const double p = 2.0 / (material.roughness * material.roughness) - 2.0;
    r.gloss = scaled(tint, material.specular * (p + 8.0) / 8.0 * std::pow(nh, p));
    return r;
}

}  // namespace zoxsim::capture
