// TestAccuracy: a board of known circle spacing measured by the camera. Every pair of circle
// centres gives a length whose nominal value the grid fixes; the figures are the mean and the
// largest absolute deviation over all pairs, as in a length-measurement test.

#include <cmath>
#include <optional>
#include <string>

#include "maps/failure.hpp"
#include "vision/board_points.hpp"
#include "vision/camera_model.hpp"
#include "vision/tools.hpp"

namespace zoxsim::vision {

namespace {

// Boards larger than this are no calibration target (and would make the pair count absurd).
constexpr int kMaxBoardCircles = 10000;

// Admits only finite positive spacings and boards from 2 x 2 up to the limit, so the grid search
// and the pair loop run on a bounded size. The limit itself passes: 100 x 100 is exactly 10000
// circles.
void check_board(int rows, int cols, float spacing) {
    if (rows < 2 || cols < 2)
        throw Failure(ErrorCode::InvalidArgument, "a board needs at least 2 x 2 circles, not " + std::to_string(rows) +
                                                      " x " + std::to_string(cols));
    if (static_cast<long>(rows) * cols > kMaxBoardCircles)
        throw Failure(ErrorCode::InvalidArgument, "a board of " + std::to_string(rows) + " x " +
                                                      std::to_string(cols) + " circles is larger than " +
                                                      std::to_string(kMaxBoardCircles) + " circles");
    if (!std::isfinite(spacing) || !(spacing > 0.0f))
        throw Failure(ErrorCode::InvalidArgument, "the circle spacing must be a positive number of millimetres");
}

struct LengthErrors {
    double mean = 0.0, max = 0.0;  // millimetres
};

// Deviations of all centre-to-centre distances from the nominal ones, millimetres.
LengthErrors length_errors(const std::vector<Vec3>& centres, int cols, double spacing_mm) {
    LengthErrors errors;
    double sum = 0.0;
    // Each unordered pair is visited once because b starts after a, so n circles give n(n-1)/2
    // pairs: 6 for a 2 x 2 board, 4950 for 100 circles.
    std::size_t pairs = 0;
    for (std::size_t a = 0; a < centres.size(); ++a) {
        for (std::size_t b = a + 1; b < centres.size(); ++b) {
            // Index k stands for row k / cols and column k % cols. The casts come before the
            // subtraction because the indices are unsigned and a negative step would wrap. With
            // cols = 4, a = 1 is (0, 1) and b = 6 is (1, 2), so both steps are -1 and a 20 mm
            // spacing gives a nominal 28.28 mm.
            const double di = static_cast<double>(a / cols) - static_cast<double>(b / cols);
            const double dj = static_cast<double>(a % cols) - static_cast<double>(b % cols);
            const double nominal = spacing_mm * std::hypot(di, dj);
            // The centres are in metres and the spacing in millimetres, hence the factor 1000:
            // centres 0.0203 m apart against a nominal 20 mm deviate by 0.3 mm.
            const double deviation = std::abs((centres[a] - centres[b]).norm() * 1000.0 - nominal);
            sum += deviation;
            errors.max = std::max(errors.max, deviation);
            ++pairs;
        }
    }
    // Needs at least two centres, otherwise this is 0 / 0 and the mean becomes NaN.
    errors.mean = sum / static_cast<double>(pairs);
    return errors;
}

}  // namespace

std::size_t board_value_count(int rows, int cols, int per_point) {
    // A negative factor would turn into a huge size_t, so any non-positive one yields zero. An 11
    // x 9 board with 3 values per point needs 297.
    if (rows <= 0 || cols <= 0 || per_point <= 0) return 0;
    return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * static_cast<std::size_t>(per_point);
}

// The outputs are written only after the last step that can throw a Failure, so a failed
// measurement leaves the caller's arrays and both error figures as they were.
int test_accuracy(const ZOX::Image& image, const ZOX::PointMap& pointmap, const float* intrinsic,
                  const float* distortion, int rows, int cols, float spacing, float* image_points, float* board_points,
                  float& mean_error, float& max_error) {
    return reported<int>([&] {
        check_board(rows, cols, spacing);
        if (!image_points || !board_points)
            throw Failure(ErrorCode::InvalidArgument, "the image point and board point areas must not be null");
        // Distortion is only read together with a camera matrix; given alone it would be silently
        // ignored, so it is refused.
        if (distortion && !intrinsic)
            throw Failure(ErrorCode::InvalidArgument, "distortion coefficients were given without a camera matrix");
        const GrayImage gray = gray_copy(image);
        std::optional<capture::Intrinsics> camera;
        if (intrinsic) camera = intrinsics_from(intrinsic, distortion, gray.width, gray.height);
        const CircleGrid grid = find_circle_grid(gray, rows, cols);

        std::vector<std::optional<Vec3>> found = read_points(pointmap, [&](const PointView& points) {
            // The circles were found in image pixels and are looked up at the same pixels in the
            // map, so both must have the same size.
            check_same_size(points, gray.width, gray.height);
            // With a camera, each centre is its viewing ray cut with one plane fitted to the whole
            // board; without one, it comes from the map points around that circle alone.
            return camera ? board_positions_on_plane(points, grid, *camera) : board_positions(points, grid);
        });
        std::vector<Vec3> centres;
        for (std::size_t k = 0; k < found.size(); ++k) {
            // A missing circle can't be skipped: the later ones would move up an index and be
            // compared with the wrong nominal lengths.
            if (!found[k])
                throw Failure(ErrorCode::NotFound, "the point map has no surface at board circle " +
                                                       std::to_string(k / cols) + ", " + std::to_string(k % cols) +
                                                       " (row, column)");
            centres.push_back(*found[k]);
        }
        const LengthErrors errors = length_errors(centres, cols, spacing);
        // Both areas follow the grid's row-by-row order, with 2 floats per circle in one and 3 in
        // the other: circle 4 fills image_points[8..9] and board_points[12..14]. The board points
        // stay in metres, while the errors are in millimetres.
        for (std::size_t k = 0; k < centres.size(); ++k) {
            image_points[2 * k] = static_cast<float>(grid.circles[k].centre.x());
            image_points[2 * k + 1] = static_cast<float>(grid.circles[k].centre.y());
            for (int axis = 0; axis < 3; ++axis) board_points[3 * k + axis] = static_cast<float>(centres[k](axis));
        }
        mean_error = static_cast<float>(errors.mean);
        max_error = static_cast<float>(errors.max);
        return 0;
    });
}

}  // namespace zoxsim::vision
