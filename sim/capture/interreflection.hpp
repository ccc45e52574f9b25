#pragma once
// One bounce of the projector's light between surfaces: what a surface point receives from the
// other surfaces the projector lights, as fringes of their own phase.
//
// A point P sees the hemisphere over its normal. Each surface point Q there that the projector
// lights returns a share albedo(Q) of its irradiance E(Q) diffusely; with directions drawn by
// the cosine of their angle to the normal, P's indirect irradiance is the mean of albedo(Q) E(Q)
// over the directions, and the fringes it carries are the mean of albedo(Q) E(Q) exp(i phase(Q))
// (the N-step decoder is linear in the light). Added to P's own fringe, that phasor turns the
// decoded phase, the more so where much light comes back from a bright surface with another
// phase: in a concave corner. Broad sources spread their phases over many fringe periods and
// average out, which is why fine fringes suffer less.
//
// The directions are one fixed Fibonacci spiral over the hemisphere, so the result is smooth
// from point to point and the same in every capture.

#include <cstddef>

#include "capture/optics.hpp"
#include "scene/scene.hpp"

namespace zoxsim::capture {

struct IndirectFringe {
    double mean = 0.0;  // indirect irradiance (relative units), before P's own albedo
    double re = 0.0;    // its fringe phasor for period `period_px`, cos and sin of the phase
    double im = 0.0;
    bool none() const { return mean == 0.0; }
};

class OneBounce {
public:
    // `albedo_of` picks the reflectance the pattern's colour meets (see the engine).
    OneBounce(const scene::Scene& scene, const Rig& rig, double period_px, int samples);

    // At surface point `point` (world) with unit normal `normal` facing the viewer; `channel`
    // chooses which of a source's albedo channels counts (0 r, 1 g, 2 b, 3 their mean).
    IndirectFringe at(const Vec3& point, const Vec3& normal, int channel) const;

private:
    const scene::Scene& scene_;
    const Rig& rig_;
    scene::Viewpoint projector_;
    double period_px_;
    std::vector<Vec3> directions_;  // local frame, z along the normal, cosine-distributed
};

}  // namespace zoxsim::capture
