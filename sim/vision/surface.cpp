#include "vision/surface.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <Eigen/Cholesky>
#include <Eigen/LU>

#include "maps/failure.hpp"

namespace zoxsim::vision {

namespace {

using Terms = Eigen::Matrix<double, 6, 1>;

// 1, u, v, u^2, uv, v^2 of a position relative to the window's centre, in units of its radius.
Terms terms(double u, double v) {
    Terms t;
    t << 1.0, u, v, u * u, u * v, v * v;
    return t;
}

struct Sample {
    Terms terms;
    Vec3 point;
};

// Least squares of the quadratic model; empty when the samples do not determine it.
std::optional<Eigen::Matrix<double, 6, 3>> fit_model(const std::vector<Sample>& samples) {
    Eigen::Matrix<double, 6, 6> normal = Eigen::Matrix<double, 6, 6>::Zero();
    Eigen::Matrix<double, 6, 3> right = Eigen::Matrix<double, 6, 3>::Zero();
    for (const Sample& s : samples) {
        normal.selfadjointView<Eigen::Lower>().rankUpdate(s.terms);
        right += s.terms * s.point.transpose();
    }
    normal = normal.selfadjointView<Eigen::Lower>();
    Eigen::LDLT<Eigen::Matrix<double, 6, 6>> solver(normal);
    // The positions are scaled to the window, so a well-spread window gives a well-conditioned
    // system; a near-singular one means the valid points lie on a line or in a corner.
    if (solver.info() != Eigen::Success || !(solver.vectorD().minCoeff() > 1e-6 * samples.size())) return std::nullopt;
    return solver.solve(right);
}

constexpr std::size_t kMinSamples = 12;
// One sigma of normal noise per median absolute deviation.
constexpr double kSigmaPerMedian = 1.4826;

}  // namespace

void check_same_size(const PointView& points, int image_width, int image_height) {
    if (points.size.width != image_width || points.size.height != image_height)
        throw Failure(ErrorCode::InvalidArgument,
                      "the point map is " + maps::size_text(points.size) + " but its image is " +
                          maps::size_text(ZOX::Size{image_width, image_height}));
}

std::optional<Vec3> surface_point(const PointView& points, const Ellipse& window) {
    const double radius = window.major_radius();
    std::vector<Sample> samples;
    for_each_point_in(points, window, [&](int col, int row, const double* p) {
        samples.push_back({terms((col - window.centre.x()) / radius, (row - window.centre.y()) / radius),
                           Vec3(p[0], p[1], p[2])});
    });
    if (samples.size() < kMinSamples) return std::nullopt;
    std::optional<Eigen::Matrix<double, 6, 3>> model = fit_model(samples);
    if (!model) return std::nullopt;

    // Points far off the model (a depth edge, a stray point, the far noisier depth of dark
    // print) are left out of a second fit. The spread is judged by the median miss, which those
    // points barely move, where an RMS would grow with them and keep them all.
    std::vector<double> misses;
    misses.reserve(samples.size());
    for (const Sample& s : samples) misses.push_back((model->transpose() * s.terms - s.point).norm());
    std::vector<double> sorted = misses;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double limit = 3.0 * kSigmaPerMedian * sorted[sorted.size() / 2];
    std::vector<Sample> kept;
    kept.reserve(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k)
        if (misses[k] <= limit) kept.push_back(samples[k]);
    if (kept.size() < samples.size() && kept.size() >= kMinSamples) model = fit_model(kept);
    if (!model) return std::nullopt;
    const Vec3 centre = model->row(0).transpose();
    if (!centre.allFinite()) return std::nullopt;
    return centre;
}

}  // namespace zoxsim::vision
