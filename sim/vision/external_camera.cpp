// An external 2-D camera beside the 3-D camera: its pose from boards both see, and point maps
// reprojected into it.

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "maps/failure.hpp"
#include "vision/board_points.hpp"
#include "vision/camera_model.hpp"
#include "vision/pose.hpp"
#include "vision/tools.hpp"

namespace zoxsim::vision {

namespace {

// best_pose has one hand-written loop per view and external_camera_extrinsic one set of arguments
// per view, so this number can't change on its own.
constexpr int kViews = 3;

// Iterations for trying one pairing of the boards, and for refining the best.
constexpr int kTrialIterations = 8;
// An upper bound that only the winning pairing gets; refine stops sooner once no step lowers the
// error.
constexpr int kFinalIterations = 100;

// One view of the board: its circles' 3-D centres from the 3-D camera and where the external
// camera sees them, in the external grid's own order.
struct View {
    // An empty entry keeps its place, so index k still means the same circle; best_pose skips it
    // when pairing.
    std::vector<std::optional<Vec3>> points;  // in the 3-D grid's order
    CircleGrid external;
};

// The circles are found in image and looked up in pointmap, so these two must share one size; the
// external image has its own. The number only labels error messages.
View read_view(int number, const ZOX::Image& image, const ZOX::PointMap& pointmap, const unsigned char* external,
               int width, int height) {
    const std::string which = "view " + std::to_string(number) + ": ";
    try {
        const GrayImage gray = gray_copy(image);
        const CircleGrid grid = find_any_circle_grid(gray);
        View view;
        view.points = read_points(pointmap, [&](const PointView& points) {
            // Has to come before the lookup, because the grid's circle positions are pixels of the
            // grey image and are used as positions in the map.
            check_same_size(points, gray.width, gray.height);
            return board_positions(points, grid);
        });
        view.external = find_any_circle_grid(gray_from_bytes(external, width, height));
        // Both counts must agree, not just their product: best_pose pairs circle k of one grid
        // with circle order[k] of the other, which means nothing for grids of different shape.
        if (view.external.rows != grid.rows || view.external.cols != grid.cols)
            throw Failure(ErrorCode::NotFound, "the 3-D camera sees a board of " + std::to_string(grid.rows) + " x " +
                                                   std::to_string(grid.cols) + " circles, the external camera one of " +
                                                   std::to_string(view.external.rows) + " x " +
                                                   std::to_string(view.external.cols));
        return view;
    } catch (const Failure& failure) {
        // Keeps the error code, so the caller still sees the same kind of failure, and adds which
        // view it came from.
        throw Failure(failure.code, which + failure.what());
    }
}

// A board looks the same turned by a half (or quarter) turn, so which external circle matches
// which 3-D one is open in each view; the pairing of all views that one camera pose explains
// best is the right one.
PoseFit best_pose(const std::array<View, kViews>& views, const capture::Intrinsics& camera) {
    // orderings[v][c][k] is the external circle that turn c of view v pairs with 3-D circle k. Two
    // turns per view make 2 * 2 * 2 = 8 trial poses, four make 64.
    std::array<std::vector<std::vector<int>>, kViews> orderings;
    for (int v = 0; v < kViews; ++v) orderings[v] = turned_orderings(views[v].external);
    auto correspondences = [&](const std::array<std::size_t, kViews>& choice, std::vector<Vec3>& points,
                               std::vector<Vec2>& pixels) {
        points.clear();
        pixels.clear();
        for (int v = 0; v < kViews; ++v) {
            const std::vector<int>& order = orderings[v][choice[v]];
            for (std::size_t k = 0; k < order.size(); ++k) {
                // Skips the point and its pixel together, so that both lists stay in step entry by
                // entry.
                if (!views[v].points[k]) continue;
                points.push_back(*views[v].points[k]);
                pixels.push_back(views[v].external.circles[static_cast<std::size_t>(order[k])].centre);
            }
        }
    };
    std::optional<std::array<std::size_t, kViews>> best_choice;
    double best_error = std::numeric_limits<double>::infinity();
    std::vector<Vec3> points;
    std::vector<Vec2> pixels;
    std::array<std::size_t, kViews> choice{};
    // The views can't be decided one at a time: a single symmetric board fits just as well when
    // turned, with a different camera pose. Only the demand that one pose fits all three boards
    // tells the turns apart.
    for (choice[0] = 0; choice[0] < orderings[0].size(); ++choice[0])
        for (choice[1] = 0; choice[1] < orderings[1].size(); ++choice[1])
            for (choice[2] = 0; choice[2] < orderings[2].size(); ++choice[2]) {
                correspondences(choice, points, pixels);
                try {
                    const PoseFit trial = solve_pose(points, pixels, camera, kTrialIterations);
                    // On equal errors the earlier pairing stays. The error is finite here, since
                    // solve_pose throws otherwise, so the first pose found beats the initial
                    // infinity.
                    if (trial.rms_pixels < best_error) best_error = trial.rms_pixels, best_choice = choice;
                } catch (const Failure&) {
                    // This pairing puts the board behind the camera: not the right one.
                }
            }
    // Also reached when every pairing failed for a common reason, such as fewer than six circles
    // with a 3-D position, because the trials' own failures are swallowed above.
    if (!best_choice) throw Failure(ErrorCode::NotFound, "no camera pose explains the three views of the board");
    // The lists still hold the last pairing tried, so they are rebuilt for the best one before the
    // final solve.
    correspondences(*best_choice, points, pixels);
    return solve_pose(points, pixels, camera, kFinalIterations);
}

}  // namespace

// The pose goes from the point maps' frame to the external camera's, and error is the RMS
// reprojection distance in pixels over all three views. Both are written last, so a failure in
// detection or in the solve leaves them as they were.
int external_camera_extrinsic(const ZOX::Image& image1, const ZOX::PointMap& pointmap1,
                              const unsigned char* external_image1, const ZOX::Image& image2,
                              const ZOX::PointMap& pointmap2, const unsigned char* external_image2,
                              const ZOX::Image& image3, const ZOX::PointMap& pointmap3,
                              const unsigned char* external_image3, int external_width, int external_height,
                              const float* intrinsic, const float* distortion, float* extrinsic, double& error) {
    // A flag, nonzero for success.
    return reported<bool>([&] {
        if (!extrinsic) throw Failure(ErrorCode::InvalidArgument, "the extrinsic area (16 floats) is a null pointer");
        const capture::Intrinsics camera = intrinsics_from(intrinsic, distortion, external_width, external_height);
        // A braced list is evaluated from left to right, so the views are read in order and the
        // first bad one is the one reported.
        const std::array<View, kViews> views{
            read_view(1, image1, pointmap1, external_image1, external_width, external_height),
            read_view(2, image2, pointmap2, external_image2, external_width, external_height),
            read_view(3, image3, pointmap3, external_image3, external_width, external_height)};
        const PoseFit fit = best_pose(views, camera);
        write_motion(fit.camera_from_world, extrinsic);
        error = fit.rms_pixels;
        return true;
    });
}

// Each source point is moved into the external camera's frame and lands in at most one pixel of
// the new map. Nothing is interpolated: a pixel that no point reaches keeps what blank() put
// there.
ZOX::PointMap external_camera_point_map(const ZOX::PointMap& pointmap, int external_width, int external_height,
                                        const float* intrinsic, const float* distortion, const float* extrinsic) {
    return reported<ZOX::PointMap>([&] {
        const capture::Intrinsics camera = intrinsics_from(intrinsic, distortion, external_width, external_height);
        const Motion external_from_map = motion_from(extrinsic);
        const ZOX::Size size{external_width, external_height};
        auto source = maps::live(pointmap);
        return source->read([&](const auto& from) {
            const std::size_t pixels = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
            const bool normals = from.format == ZOX::PointMapType::PointsNormals;
            // Normals follow all positions in the same array, so their offset depends on the map's
            // own pixel count. In a 4 x 2 source (8 pixels) the normal of pixel 1 starts at 3 * (8
            // + 1) = 27; the target uses its own count instead.
            const std::size_t from_pixels =
                static_cast<std::size_t>(from.size.width) * static_cast<std::size_t>(from.size.height);
            // Normals are directions, so they are turned but not shifted.
            const Mat3 rotation = external_from_map.linear();
            auto reprojected = maps::MapObject<ZOX::PointMap>::blank(from.format, size);
            reprojected->write(from.format, size, [&](const auto& to) {
                // The nearest point per pixel wins.
                std::vector<double> nearest(pixels, std::numeric_limits<double>::infinity());
                for (std::size_t k = 0; k < from_pixels; ++k) {
                    const Vec3 p(from.data[3 * k], from.data[3 * k + 1], from.data[3 * k + 2]);
                    if (!p.allFinite()) continue;
                    const Vec3 q = external_from_map * p;
                    const Vec2 pixel = camera.project(q);
                    // The index below needs this check first: a position that isn't finite or lies
                    // outside the image has no element to land in.
                    if (!pixel.allFinite() || !camera.inside(pixel)) continue;
                    // inside() keeps positions in [-0.5, side - 0.5): these round to 0 .. side - 1.
                    const std::size_t at = static_cast<std::size_t>(std::floor(pixel.y() + 0.5)) * size.width +
                                           static_cast<std::size_t>(std::floor(pixel.x() + 0.5));
                    // Nearness is depth along the optical axis, not distance from the camera. With
                    // depths 0.80 and then 0.75 at one pixel the second replaces the first; in the
                    // other order it is dropped, and of equal depths the first stays.
                    if (!(q.z() < nearest[at])) continue;
                    nearest[at] = q.z();
                    for (int axis = 0; axis < 3; ++axis) to.data[3 * at + axis] = q(axis);
                    if (normals) {
                        const Vec3 n = rotation * Vec3(from.data[3 * (from_pixels + k)],
                                                       from.data[3 * (from_pixels + k) + 1],
                                                       from.data[3 * (from_pixels + k) + 2]);
                        // Written together with the position, so a pixel's normal comes from the
                        // same source point even after a nearer one has replaced it.
                        for (int axis = 0; axis < 3; ++axis) to.data[3 * (pixels + at) + axis] = n(axis);
                    }
                }
            });
            return maps::publish<ZOX::PointMap>(std::move(reprojected));
        });
    });
}

}  // namespace zoxsim::vision
