#pragma once
// The scene virtual devices look at: a table (the world plane z = 0, z up) with a few solids of
// different shape, height and reflectance around the world origin.

#include "scene/scene.hpp"

namespace zoxsim::scene {

struct TabletopSpec {
    // Width of the table the camera sees at the table centre; the solids are sized to it and
    // fill its middle half, heights up to about a fifth of it.
    double field_width_m = 0.8;
    // Turns the arrangement in steps of 90 degrees, so devices can have scenes of their own.
    int variant = 0;
    Rgb table{0.45, 0.45, 0.42};
};

// A tall red post, a white block, a grey ball, a black tile, a green ramp and a grey puck on
// the table, named "table", "post", "block", "ball", "tile", "ramp" and "puck". Throws
// std::invalid_argument for a width that is not positive and finite.
Scene make_tabletop(const TabletopSpec& spec);

// The pose of a solid standing at (x, y, z), turned by yaw about the world z axis and then
// tilted by pitch about its own x axis (radians).
Pose placed_at(const Vec3& position, double yaw = 0.0, double pitch = 0.0);

}  // namespace zoxsim::scene
