#pragma once
// The grey image the tools look at: a private copy of an SDK image's luminance (or of a caller's
// Mono8 bytes), so that the long work of detection holds no lock on the SDK's object.
//
// Pixel convention (as the capture code's): x runs along a row, y down the image, and the
// centre of pixel (col, row) lies at (col, row).

#include <ZOX/Maps.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace zoxsim::vision {

using Vec2 = Eigen::Vector2d;

struct GrayImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // row after row

    // Bilinear value at a sub-pixel position; false when the 2 x 2 neighbourhood leaves the image.
    bool sample(const Vec2& p, double& value) const { return sample(p.x(), p.y(), value); }
    bool sample(double px, double py, double& value) const {
        const double fx = std::floor(px), fy = std::floor(py);
        if (!(fx >= 0.0) || !(fy >= 0.0) || fx + 1.0 > width - 1 || fy + 1.0 > height - 1) return false;
        const int x = static_cast<int>(fx), y = static_cast<int>(fy);
        const double ax = px - fx, ay = py - fy;
        const std::uint8_t* row0 = &pixels[static_cast<std::size_t>(y) * width + x];
        const std::uint8_t* row1 = row0 + width;
        const double top = row0[0] + ax * (row0[1] - row0[0]);
        const double bottom = row1[0] + ax * (row1[1] - row1[0]);
        value = top + ay * (bottom - top);
        return true;
    }
};

// The luminance of a Mono8, RGB8 or BGR8 SDK image. Throws a Failure for a stale handle
// (invalid handle) and for an image of another type (invalid argument).
GrayImage gray_copy(const ZOX::Image& image);

// A caller's Mono8 pixels, width x height bytes row after row. Throws a Failure (invalid
// argument) for a null pointer or a size that is not positive or too large.
GrayImage gray_from_bytes(const unsigned char* pixels, int width, int height);

}  // namespace zoxsim::vision
