#include "replay/process.hpp"

#include <limits>
#include <vector>

#include "capture/filters.hpp"
#include "core/parallel.hpp"

namespace zoxsim::replay {
namespace {

using scene::Mat3;
using scene::Mat4;
using scene::Vec3;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void for_points(std::size_t n, const auto& f) {
    parallel_for(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) f(i);
    });
}

// Moves points (and normals) by the affine `m`, as the live capture maps its results.
void move_points(const RecordedMaps& maps, const Mat4& m) {
    const Mat3 normal_map = m.topLeftCorner<3, 3>().inverse().transpose();
    for_points(maps.points.size() / 3, [&](std::size_t i) {
        double* p = &maps.points[3 * i];
        if (std::isnan(p[2])) return;
        const Vec3 q = capture::transform_point(m, Vec3(p[0], p[1], p[2]));
        p[0] = q.x(), p[1] = q.y(), p[2] = q.z();
        if (maps.normals.empty()) return;
        double* n = &maps.normals[3 * i];
        const Vec3 turned = (normal_map * Vec3(n[0], n[1], n[2])).normalized();
        n[0] = turned.x(), n[1] = turned.y(), n[2] = turned.z();
    });
}

void drop_outside_roi(capture::PointGrid& grid, const ZOX::ROI& roi) {
    if (roi.width <= 0 || roi.height <= 0) return;
    for_points(grid.size(), [&](std::size_t i) {
        const int col = static_cast<int>(i % grid.width), row = static_cast<int>(i / grid.width);
        if (col < roi.x || col >= roi.x + roi.width || row < roi.y || row >= roi.y + roi.height) grid.invalidate(i);
    });
}

// The maps beside the points follow them: nothing where a point is invalid, depth its z.
void follow_points(const RecordedMaps& maps) {
    for_points(maps.points.size() / 3, [&](std::size_t i) {
        const bool valid = !std::isnan(maps.points[3 * i + 2]);
        if (!maps.depth.empty()) maps.depth[i] = valid ? maps.points[3 * i + 2] : kNaN;
        if (valid) return;
        if (!maps.confidence.empty()) maps.confidence[i] = 0.0;
        if (!maps.normals.empty()) maps.normals[3 * i] = maps.normals[3 * i + 1] = maps.normals[3 * i + 2] = kNaN;
        if (!maps.correspondence.empty()) maps.correspondence[2 * i] = maps.correspondence[2 * i + 1] = kNaN;
    });
}

}  // namespace

void post_process(const RecordedMaps& maps, const capture::CaptureSettings& s, const Mat4& recorded_from_view,
                  const Mat4& output_from_view) {
    const std::size_t n = static_cast<std::size_t>(maps.width) * maps.height;
    // The filters work in the view camera's frame and are told the output frame; when the
    // output frame is the recorded one, they work on the recorded points as they are.
    const bool same_frame = recorded_from_view == output_from_view;
    if (!same_frame && !recorded_from_view.isIdentity(0.0)) move_points(maps, recorded_from_view.inverse());
    const Mat4 filter_frame = same_frame ? Mat4::Identity() : output_from_view;

    std::vector<double> no_confidence;
    std::span<double> confidence = maps.confidence;
    if (confidence.empty()) {
        no_confidence.assign(n, 1.0);
        confidence = no_confidence;
    }
    // No depth noise: the filters used here never read it (the ones that do need a new acquisition).
    capture::PointGrid grid{maps.width, maps.height, 1.0, maps.points.data(), nullptr, confidence.data(), nullptr};
    drop_outside_roi(grid, s.roi);
    capture::drop_below_confidence(grid, s.confidence_threshold);
    capture::truncate_z(grid, filter_frame, s.truncate_z_min_mm / 1000.0, s.truncate_z_max_mm / 1000.0);
    capture::downsample(grid, filter_frame, s.downsample_distance_mm / 1000.0);

    if (!same_frame && !output_from_view.isIdentity(0.0)) move_points(maps, output_from_view);
    follow_points(maps);
}

}  // namespace zoxsim::replay
