#pragma once
// Albedo functions for planar patches (printed boards, markers, labels). A texture is evaluated
// in the patch's own plane coordinates, metres along the local x and y axes, from any number of
// threads at once: implementations are immutable after construction.

#include <memory>

#include "scene/geometry.hpp"

namespace zoxsim::scene {

class Texture {
public:
    virtual ~Texture() = default;
    // Reflectance at plane point (x, y); each channel in [0, 1].
    virtual Rgb albedo(double x, double y) const = 0;
};

// Squares of side `square` metres alternating between two albedos; the square touching the
// origin on its positive side has `first`.
class Checkerboard final : public Texture {
public:
    Checkerboard(double square, Rgb first, Rgb second);
    Rgb albedo(double x, double y) const override;

private:
    double square_;
    Rgb first_;
    Rgb second_;
};

}  // namespace zoxsim::scene
