// GetTwoCameraTransformByCodedCircleMarker and TransformPointCloud.

#include <algorithm>
#include <cmath>

#include "maps/failure.hpp"
#include "vision/marker_positions.hpp"
#include "vision/rigid.hpp"
#include "vision/tools.hpp"

namespace zoxsim::vision {

// Locates the markers in both views, pairs them by code and fits the motion between the pairs. The
// caller's arrays are written only after the fit has succeeded, so a failure on the way leaves
// them as they were.
int two_camera_transform(const ZOX::PointMap& pointmap1, const ZOX::Image& image1, const ZOX::PointMap& pointmap2,
                         const ZOX::Image& image2, const ZOX::CodedCircleMarkerType& type, double* rotation,
                         double* translation) {
    return reported<int>([&] {
        if (!rotation || !translation)
            throw Failure(ErrorCode::InvalidArgument, "the rotation and translation areas must not be null");
        const MatchedPositions matched =
            match_codes(marker_positions(pointmap1, image1, type), marker_positions(pointmap2, image2, type));
        // fit_rigid has the same minimum, but checking here lets the message speak of markers.
        // Three markers on one line pass this test and are refused by the fit.
        if (matched.first.size() < 3)
            throw Failure(ErrorCode::NotFound, std::to_string(matched.first.size()) +
                                                   " markers found in both views; at least 3 are needed");
        // Points of the second map into the first one's frame.
        const RigidFit fit = fit_rigid(matched.second, matched.first);
        // Eigen stores matrices column by column by default, so the elements are placed by index
        // to give row order: R(1, 2) goes to rotation[5].
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) rotation[3 * row + col] = fit.motion.linear()(row, col);
            translation[row] = fit.motion.translation()(row);
        }
        return 0;
    });
}

void transform_point_cloud(const double* rotation, const double* translation, ZOX::PointMap& pointmap) {
    reported<void>([&] {
        // The null test must come first, because the finiteness test below reads all twelve
        // numbers.
        if (!rotation || !translation)
            throw Failure(ErrorCode::InvalidArgument, "the rotation and translation must not be null pointers");
        // NaN marks an invalid point in the map, so a NaN let through here would wipe out valid
        // points for good, as the move is done in place.
        if (!std::all_of(rotation, rotation + 9, [](double v) { return std::isfinite(v); }) ||
            !std::all_of(translation, translation + 3, [](double v) { return std::isfinite(v); }))
            throw Failure(ErrorCode::InvalidArgument, "the rotation and translation must be finite numbers");
        // The RowMajor map reads the nine doubles in the caller's order; converting it to Mat3
        // makes a temporary that lives until the call returns.
        move_point_map(pointmap, Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(rotation),
                       Eigen::Map<const Vec3>(translation));
    });
}

}  // namespace zoxsim::vision
