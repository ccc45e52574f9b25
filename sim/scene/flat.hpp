#pragma once
// Flat forms of a point and a rotation, for the per-pixel and per-ray loops only; everything
// else uses Vec3, Mat3 and Pose (geometry.hpp), and converts to these here.
//
// Why they exist: the sanitized test builds compile at -O1 (scripts/lib/build.sh), where an
// Eigen 3 x 3 rotation of a vector costs 25 times these plain products (95 times at -O0; ASan
// and UBSan, GCC 12, two million rotations); optimised builds run both in the same time.

#include "scene/geometry.hpp"

namespace zoxsim::scene {

struct Point3 {
    double x, y, z;
    explicit Point3(const Vec3& v) : x(v.data()[0]), y(v.data()[1]), z(v.data()[2]) {}
    Point3(double a, double b, double c) : x(a), y(b), z(c) {}
};
inline double dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Point3 minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// A rotation, row after row.
struct FlatRotation {
    double m[9];

    static FlatRotation of(const Mat3& rotation) {
        FlatRotation flat;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) flat.m[3 * r + c] = rotation(r, c);
        return flat;
    }
    Mat3 matrix() const { return Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(m); }

    void apply(const double v[3], double out[3]) const {
        out[0] = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
        out[1] = m[3] * v[0] + m[4] * v[1] + m[5] * v[2];
        out[2] = m[6] * v[0] + m[7] * v[1] + m[8] * v[2];
    }
    // The inverse rotation, its transpose.
    void apply_inverse(const double v[3], double out[3]) const {
        out[0] = m[0] * v[0] + m[3] * v[1] + m[6] * v[2];
        out[1] = m[1] * v[0] + m[4] * v[1] + m[7] * v[2];
        out[2] = m[2] * v[0] + m[5] * v[1] + m[8] * v[2];
    }
};

}  // namespace zoxsim::scene
