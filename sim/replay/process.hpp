#pragma once
// The options that act after acquisition, applied to a recorded capture exactly as a live
// capture applies them: the ROI, the confidence threshold, the z truncation and downsampling
// (by the live capture's own filters), and the output frame. Options that need a new
// acquisition (exposure, gain, projector, the depth filters) cannot change recorded frames.

#include <span>

#include "capture/settings.hpp"
#include "scene/geometry.hpp"

namespace zoxsim::replay {

// A recorded capture's maps, laid out over its pixels; empty spans are not there.
struct RecordedMaps {
    int width = 0;
    int height = 0;
    std::span<double> points;          // 3 per pixel, in the recorded output frame
    std::span<double> normals;         // 3 per pixel, or empty
    std::span<double> depth;           // 1 per pixel, or empty
    std::span<double> confidence;      // 1 per pixel, or empty
    std::span<double> correspondence;  // 2 per pixel, or empty
};

// Applies `settings` in place. `recorded_from_view` maps view-camera points into the frame the
// recording holds them in, `output_from_view` into the frame asked for; when the two are the
// same the points are never moved, so a capture replayed with its own options is bit-exact.
void post_process(const RecordedMaps& maps, const capture::CaptureSettings& settings,
                  const scene::Mat4& recorded_from_view, const scene::Mat4& output_from_view);

}  // namespace zoxsim::replay
