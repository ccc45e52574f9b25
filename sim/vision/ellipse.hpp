#pragma once
// Ellipses in the image, and the sub-pixel edge of a disc: a circle seen at any tilt is an
// ellipse, so its centre comes from an ellipse fitted to points on its edge.

#include <cmath>
#include <optional>
#include <vector>

#include "vision/blobs.hpp"
#include "vision/gray_image.hpp"

namespace zoxsim::vision {

struct Ellipse {
    Vec2 centre = Vec2::Zero();
    // Maps the unit circle onto the ellipse; its determinant is positive, so angles keep their
    // sense of turning (clockwise on the screen, with y down).
    Mat2 shape = Mat2::Identity();

    // From the centre to the point at `angle` on the ellipse.
    Vec2 spoke(double angle) const { return shape * Vec2(std::cos(angle), std::sin(angle)); }
    // The point at `angle` on the ellipse scaled by `radius` about its centre.
    Vec2 at(double radius, double angle) const { return centre + radius * spoke(angle); }
    double major_radius() const;
    double minor_radius() const;
};

// The ellipse a blob's second moments describe (a filled ellipse of the same moments).
Ellipse ellipse_of(const Blob& blob);

// Least-squares ellipse through edge points (a direct conic fit that can only give an
// ellipse); empty for fewer than 6 points or when the points describe no ellipse.
std::optional<Ellipse> fit_ellipse(const std::vector<Vec2>& points);

// The first radius (in units of the ellipse) from `from` to `to` at which the grey value along
// the ray at `angle` crosses `threshold`, interpolated between samples `step` apart; empty when
// the value at `from` is not on the expected side (below when `from_below`), when it never
// crosses, or when the ray leaves the image.
std::optional<double> crossing_radius(const GrayImage& image, const Ellipse& ellipse, double angle, double from,
                                      double to, double step, double threshold, bool from_below);

struct Disc {
    Ellipse edge;          // where the grey value crosses halfway between inside and outside
    double inside = 0;     // grey value of the disc
    double outside = 0;    // grey value around it
    double residual = 0;   // RMS distance of the edge points from the ellipse, pixels
};

// Refines a disc from a first guess: samples rays from its centre, takes the sub-pixel place
// where each first crosses the halfway grey value, and fits an ellipse to those places.
// `outside_radius` (in units of the disc's radius) is where its surroundings are sampled; it
// must lie on plain background. Empty when the edge is not found all round, the contrast is
// too weak, or the region needed leaves the image.
std::optional<Disc> fit_disc(const GrayImage& image, const Ellipse& guess, double outside_radius);

}  // namespace zoxsim::vision
