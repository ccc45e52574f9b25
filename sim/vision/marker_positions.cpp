/*
 * Finds coded markers in an image, takes their centres from the matching point map and pairs two
 * such sets by code. Detection finishes before the point map is read, and the size check precedes
 * the lookups because the marker ellipses are in image pixels.
 */
#include "vision/marker_positions.hpp"

#include <set>

#include "vision/markers.hpp"

namespace zoxsim::vision {

std::map<int, Vec3> marker_positions(const ZOX::PointMap& pointmap, const ZOX::Image& image,
                                     const ZOX::CodedCircleMarkerType& type) {
    const GrayImage gray = gray_copy(image);
    const std::vector<FoundMarker> found = find_markers(gray, type);
    std::map<int, Vec3> positions;
    std::set<int> repeated;
    read_points(pointmap, [&](const PointView& points) {
        check_same_size(points, gray.width, gray.height);
        for (const FoundMarker& marker : found) {
            // The whole marker is flat: its ring and gap carry the surface where the dark
            // disc may give no points.
            Ellipse window = marker.disc;
            window.shape *= type.r2_to_r0_ratio;
            std::optional<Vec3> centre = surface_point(points, window);
            if (!centre) continue;
            if (!positions.emplace(marker.code, *centre).second) repeated.insert(marker.code);
        }
    });
    // Done after the loop: erasing a code at its second sighting would let a third one insert it
    // again.
    for (int code : repeated) positions.erase(code);
    return positions;
}

// Entry k of both lists belongs to the same code; with no shared code both are empty.
MatchedPositions match_codes(const std::map<int, Vec3>& first, const std::map<int, Vec3>& second) {
    MatchedPositions matched;
    for (const auto& [code, position] : first) {
        auto other = second.find(code);
        if (other == second.end()) continue;
        matched.first.push_back(position);
        matched.second.push_back(other->second);
    }
    return matched;
}

}  // namespace zoxsim::vision
