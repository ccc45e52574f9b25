#pragma once
// 3-D positions of image features, taken from a point map: the map's pixels are the image's
// pixels, so a feature's sub-pixel centre names a place on the measured surface.

#include <ZOX/Maps.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <Eigen/Core>

#include "maps/objects.hpp"
#include "vision/ellipse.hpp"

namespace zoxsim::vision {

using Vec3 = Eigen::Vector3d;

// A point map's points as seen under its lock: x, y, z in metres per pixel, row after row.
struct PointView {
    ZOX::Size size;
    const double* points;

    const double* at(int col, int row) const {
        return points + 3 * (static_cast<std::size_t>(row) * static_cast<std::size_t>(size.width) +
                             static_cast<std::size_t>(col));
    }
    bool valid(int col, int row) const {
        const double* p = at(col, row);
        return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
    }
};

// Runs look(const PointView&) with the point map's memory held still. Throws a Failure
// (invalid handle) for a handle that is not live.
template <class Look>
decltype(auto) read_points(const ZOX::PointMap& pointmap, Look&& look) {
    auto object = maps::live(pointmap);
    return object->read([&](const auto& view) { return look(PointView{view.size, view.data}); });
}

// Calls visit(col, row, const double* point) for every valid point whose pixel lies inside the
// window, row after row.
template <class Visit>
void for_each_point_in(const PointView& points, const Ellipse& window, Visit&& visit) {
    const double reach = window.major_radius();
    if (!(reach > 0.0) || !window.centre.allFinite() || reach > points.size.width + points.size.height) return;
    const Mat2 to_unit = window.shape.inverse();
    const int col0 = std::max(0, static_cast<int>(std::floor(window.centre.x() - reach)));
    const int col1 = std::min(points.size.width - 1, static_cast<int>(std::ceil(window.centre.x() + reach)));
    const int row0 = std::max(0, static_cast<int>(std::floor(window.centre.y() - reach)));
    const int row1 = std::min(points.size.height - 1, static_cast<int>(std::ceil(window.centre.y() + reach)));
    for (int row = row0; row <= row1; ++row)
        for (int col = col0; col <= col1; ++col)
            if ((to_unit * (Vec2(col, row) - window.centre)).squaredNorm() <= 1.0 && points.valid(col, row))
                visit(col, row, points.at(col, row));
}

// Throws a Failure (invalid argument) unless the point map has the image's size.
void check_same_size(const PointView& points, int image_width, int image_height);

// The surface point at `window.centre`: x, y and z each modelled as a quadratic function of the
// pixel position over the valid points inside the window (so noise averages out and the
// perspective's curvature is followed), evaluated at the centre. Empty when the window holds
// too few valid points.
std::optional<Vec3> surface_point(const PointView& points, const Ellipse& window);

}  // namespace zoxsim::vision
