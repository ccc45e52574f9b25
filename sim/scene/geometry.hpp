#pragma once
// Vocabulary of the scene and capture code. Lengths are metres, frames are right-handed, and a
// Pose maps coordinates of its local frame into its parent frame (world_from_local).

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace zoxsim::scene {

using Vec2 = Eigen::Vector2d;
using Vec3 = Eigen::Vector3d;
using Mat3 = Eigen::Matrix3d;
using Mat4 = Eigen::Matrix4d;
using Pose = Eigen::Isometry3d;

// Linear diffuse reflectance per colour channel, each in [0, 1].
struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

inline double mean(const Rgb& c) { return (c.r + c.g + c.b) / 3.0; }

struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit length
};

}  // namespace zoxsim::scene
