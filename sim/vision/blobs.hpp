#pragma once
// Candidates for circles and discs: connected regions clearly darker or clearly brighter than
// their surroundings whose shape is a filled ellipse. Their centres and second moments are
// only a start; ellipse.hpp refines them on the edge.

#include <string>
#include <vector>

#include <Eigen/Core>

#include "vision/gray_image.hpp"

namespace zoxsim::vision {

using Mat2 = Eigen::Matrix2d;

struct Blob {
    Vec2 centre;
    Mat2 covariance;  // second central moments of the pixels, pixels squared
    double area = 0;  // pixels
    bool dark = false;
};

// The largest image the tools search: 64 megapixels. Their working memory grows with the
// image (about 8 bytes a pixel at worst), so larger ones are refused rather than risked.
inline constexpr long long kMaxSearchPixels = 1LL << 26;

// Blobs of at least `min_area` pixels that do not touch the image border, in the order of
// their first row. Throws a Failure (invalid argument) for an image above kMaxSearchPixels.
std::vector<Blob> find_blobs(const GrayImage& image, double min_area = 12.0);

}  // namespace zoxsim::vision
