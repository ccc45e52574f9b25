#pragma once
// How a surface's material returns the light that falls on it towards a camera.
//
// Reflectances are relative to a white Lambertian surface (albedo 1 returns the irradiance the
// engine works with). The diffuse part is the albedo (a metal's, a tenth of it). The glossy lobe
// is a normalised Blinn-Phong lobe: for light from direction l seen from direction v, with
// h = (l + v) / |l + v| and n the normal,
//   gloss = specular * (p + 8) / 8 * (n . h)^p,   p = 2 / roughness^2 - 2,
// which holds its energy as it narrows: a smooth surface returns the projector's light many
// times brighter than a matte one right where it mirrors the projector into the camera (a
// highlight that saturates), and almost nothing elsewhere. Metals tint the lobe by their albedo.
// Diffuse ambient light meets the lobe from every side: it returns `specular` of it.

#include "scene/scene.hpp"

namespace zoxsim::capture {

struct Reflectance {
    scene::Rgb diffuse;
    scene::Rgb gloss;    // of the projector's light, towards this camera
    scene::Rgb sheen;    // of the ambient light

    scene::Rgb of_projector() const { return {diffuse.r + gloss.r, diffuse.g + gloss.g, diffuse.b + gloss.b}; }
    scene::Rgb of_ambient() const { return {diffuse.r + sheen.r, diffuse.g + sheen.g, diffuse.b + sheen.b}; }
};

// Unit vectors: `normal`, `to_light` and `to_eye` from the surface point (plain arrays: this
// runs per pixel, see engine.cpp).
Reflectance reflectance(const scene::Material& material, const scene::Rgb& albedo, const double* normal,
                        const double* to_light, const double* to_eye);

}  // namespace zoxsim::capture
