#include "vision/ellipse.hpp"

#include <algorithm>
#include <numbers>

#include <Eigen/Eigenvalues>
#include <Eigen/LU>
#include <Eigen/SVD>

namespace zoxsim::vision {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Grey levels between a disc and its surroundings below which no edge is looked for.
constexpr double kMinContrast = 12.0;

// Symmetric square root of a positive definite 2 x 2 matrix.
std::optional<Mat2> square_root(const Mat2& m) {
    Eigen::SelfAdjointEigenSolver<Mat2> solver(m);
    if (solver.info() != Eigen::Success || !(solver.eigenvalues()(0) > 0.0)) return std::nullopt;
    return solver.eigenvectors() * solver.eigenvalues().cwiseSqrt().asDiagonal() * solver.eigenvectors().transpose();
}

// The ellipse of a conic a x^2 + b xy + c y^2 + d x + e y + f = 0.
std::optional<Ellipse> ellipse_of_conic(const Eigen::Matrix<double, 6, 1>& conic) {
    const double a = conic(0), b = conic(1), c = conic(2), d = conic(3), e = conic(4), f = conic(5);
    Mat2 q;
    q << a, b / 2, b / 2, c;
    const double det = q.determinant();
    if (!(std::abs(det) > 0.0)) return std::nullopt;
    const Vec2 centre = q.inverse() * Vec2(-d / 2, -e / 2);
    const double at_centre = a * centre.x() * centre.x() + b * centre.x() * centre.y() + c * centre.y() * centre.y() +
                             d * centre.x() + e * centre.y() + f;
    if (!(std::abs(at_centre) > 0.0)) return std::nullopt;
    // (p - centre)^T P (p - centre) = 1 with P = q / -at_centre; shape = P^(-1/2).
    const Mat2 p = q / -at_centre;
    Eigen::SelfAdjointEigenSolver<Mat2> solver(p);
    if (!(solver.eigenvalues()(0) > 0.0)) return std::nullopt;
    Ellipse ellipse;
    ellipse.centre = centre;
    ellipse.shape = solver.eigenvectors() * solver.eigenvalues().cwiseInverse().cwiseSqrt().asDiagonal() *
                    solver.eigenvectors().transpose();
    if (!ellipse.centre.allFinite() || !ellipse.shape.allFinite()) return std::nullopt;
    return ellipse;
}

// Distances of points from an ellipse, along the ray from its centre (close to the geometric
// distance for the near points that matter).
class RadialDistance {
public:
    explicit RadialDistance(const Ellipse& ellipse) : ellipse_(ellipse), to_unit_(ellipse.shape.inverse()) {}

    double operator()(const Vec2& p) const {
        const double dx = p.x() - ellipse_.centre.x(), dy = p.y() - ellipse_.centre.y();
        const double ux = to_unit_(0, 0) * dx + to_unit_(0, 1) * dy, uy = to_unit_(1, 0) * dx + to_unit_(1, 1) * dy;
        const double n = std::hypot(ux, uy);
        if (!(n > 0.0)) return ellipse_.minor_radius();
        // The ray meets the ellipse at |p - centre| / n.
        return std::abs(n - 1.0) * std::hypot(dx, dy) / n;
    }

private:
    const Ellipse& ellipse_;
    Mat2 to_unit_;
};

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Median grey value around the ellipse scaled by `radius`; empty when it leaves the image.
std::optional<double> ring_tone(const GrayImage& image, const Ellipse& ellipse, double radius, int samples) {
    std::vector<double> values;
    values.reserve(samples);
    for (int k = 0; k < samples; ++k) {
        double v;
        if (!image.sample(ellipse.at(radius, kTwoPi * (k + 0.5) / samples), v)) return std::nullopt;
        values.push_back(v);
    }
    return median(std::move(values));
}

}  // namespace

std::optional<double> crossing_radius(const GrayImage& image, const Ellipse& ellipse, double angle, double from,
                                      double to, double step, double threshold, bool from_below) {
    const Vec2 spoke = ellipse.spoke(angle);
    const double cx = ellipse.centre.x(), cy = ellipse.centre.y(), sx = spoke.x(), sy = spoke.y();
    double previous_value = 0.0, previous_radius = from;
    bool first = true;
    for (double radius = from; radius <= to; radius += step) {
        double v;
        if (!image.sample(cx + radius * sx, cy + radius * sy, v)) return std::nullopt;
        const bool crossed = from_below ? v >= threshold : v <= threshold;
        if (crossed) {
            if (first) return std::nullopt;  // not on the expected side where the ray starts
            const double t = (threshold - previous_value) / (v - previous_value);
            return previous_radius + t * (radius - previous_radius);
        }
        previous_value = v;
        previous_radius = radius;
        first = false;
    }
    return std::nullopt;
}

double Ellipse::major_radius() const {
    Eigen::JacobiSVD<Mat2> svd(shape);
    return svd.singularValues()(0);
}

double Ellipse::minor_radius() const {
    Eigen::JacobiSVD<Mat2> svd(shape);
    return svd.singularValues()(1);
}

Ellipse ellipse_of(const Blob& blob) {
    Ellipse ellipse;
    ellipse.centre = blob.centre;
    // A filled ellipse of semi-axes a, b has variances a^2 / 4 and b^2 / 4 along its axes.
    ellipse.shape = square_root(4.0 * blob.covariance).value_or(Mat2::Identity());
    return ellipse;
}

// Halir and Flusser's numerically stable form of Fitzgibbon's direct ellipse fit, on points
// moved to their mean and scaled to unit spread.
std::optional<Ellipse> fit_ellipse(const std::vector<Vec2>& points) {
    const Eigen::Index n = static_cast<Eigen::Index>(points.size());
    if (n < 6) return std::nullopt;
    Vec2 mean = Vec2::Zero();
    for (const Vec2& p : points) mean += p;
    mean /= static_cast<double>(n);
    double spread = 0.0;
    for (const Vec2& p : points) spread += (p - mean).squaredNorm();
    spread = std::sqrt(spread / static_cast<double>(n));
    if (!(spread > 0.0)) return std::nullopt;

    // The scatter matrices of the quadratic terms (x^2, xy, y^2) and the linear ones (x, y, 1).
    Eigen::Matrix3d s1 = Eigen::Matrix3d::Zero(), s2 = Eigen::Matrix3d::Zero(), s3 = Eigen::Matrix3d::Zero();
    for (const Vec2& point : points) {
        const double x = (point.x() - mean.x()) / spread, y = (point.y() - mean.y()) / spread;
        const double q[3] = {x * x, x * y, y * y}, l[3] = {x, y, 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                s1(r, c) += q[r] * q[c];
                s2(r, c) += q[r] * l[c];
                s3(r, c) += l[r] * l[c];
            }
        }
    }
    Eigen::FullPivLU<Eigen::Matrix3d> s3_lu(s3);
    if (!s3_lu.isInvertible()) return std::nullopt;
    const Eigen::Matrix3d t = -s3_lu.solve(s2.transpose());
    const Eigen::Matrix3d m = s1 + s2 * t;
    Eigen::Matrix3d reduced;  // the inverse of the constraint matrix applied to m
    reduced.row(0) = m.row(2) / 2.0;
    reduced.row(1) = -m.row(1);
    reduced.row(2) = m.row(0) / 2.0;
    Eigen::EigenSolver<Eigen::Matrix3d> solver(reduced);
    if (solver.info() != Eigen::Success) return std::nullopt;
    for (int k = 0; k < 3; ++k) {
        const Eigen::Vector3d v = solver.eigenvectors().col(k).real();
        if (!(4.0 * v(0) * v(2) - v(1) * v(1) > 0.0)) continue;
        Eigen::Matrix<double, 6, 1> conic;
        conic << v, t * v;
        std::optional<Ellipse> unit = ellipse_of_conic(conic);
        if (!unit) return std::nullopt;
        unit->centre = mean + spread * unit->centre;
        unit->shape *= spread;
        return unit;
    }
    return std::nullopt;
}

std::optional<Disc> fit_disc(const GrayImage& image, const Ellipse& guess, double outside_radius) {
    Disc disc;
    disc.edge = guess;
    for (int round = 0; round < 3; ++round) {
        const Ellipse& e = disc.edge;
        const double major = e.major_radius();
        if (!(major >= 1.0) || !(major < std::max(image.width, image.height))) return std::nullopt;
        std::optional<double> inside = ring_tone(image, e, 0.35, 16);
        std::optional<double> outside = ring_tone(image, e, outside_radius, 48);
        if (!inside || !outside) return std::nullopt;
        double centre_value;
        if (!image.sample(e.centre, centre_value)) return std::nullopt;
        disc.inside = (*inside + centre_value) / 2.0;
        disc.outside = *outside;
        if (std::abs(disc.inside - disc.outside) < kMinContrast) return std::nullopt;

        const double threshold = (disc.inside + disc.outside) / 2.0;
        const bool inside_below = disc.inside < disc.outside;
        const int rays = std::clamp(static_cast<int>(kTwoPi * major), 32, 256);
        const double step = 0.25 / major;  // a quarter pixel along the longest ray
        const double reach = 1.0 + 0.8 * (outside_radius - 1.0);  // short of the surroundings' samples
        std::vector<Vec2> edge;
        edge.reserve(rays);
        for (int k = 0; k < rays; ++k) {
            const double angle = kTwoPi * k / rays;
            if (auto r = crossing_radius(image, e, angle, 0.35, reach, step, threshold, inside_below))
                edge.push_back(e.at(*r, angle));
        }
        if (edge.size() < static_cast<std::size_t>(rays) * 3 / 4) return std::nullopt;
        std::optional<Ellipse> fitted = fit_ellipse(edge);
        if (!fitted) return std::nullopt;

        // Drop points far off the fit (a speck of noise, a neighbour's edge) and fit again.
        std::vector<double> distances;
        distances.reserve(edge.size());
        const RadialDistance first_fit(*fitted);
        for (const Vec2& p : edge) distances.push_back(first_fit(p));
        const double limit = 3.0 * median(distances) + 0.1;
        std::vector<Vec2> kept;
        for (std::size_t k = 0; k < edge.size(); ++k)
            if (distances[k] <= limit) kept.push_back(edge[k]);
        if (kept.size() < static_cast<std::size_t>(rays) * 2 / 3) return std::nullopt;
        if (kept.size() < edge.size()) fitted = fit_ellipse(kept);
        if (!fitted) return std::nullopt;

        double squares = 0.0;
        const RadialDistance final_fit(*fitted);
        for (const Vec2& p : kept) squares += std::pow(final_fit(p), 2);
        disc.residual = std::sqrt(squares / static_cast<double>(kept.size()));
        // The new ellipse must still be about the one the rays were cast from, and its edge an
        // ellipse (a ring's sector or a blot is not, and is dropped at once).
        if ((fitted->centre - e.centre).norm() > 0.5 * major) return std::nullopt;
        const double minor = fitted->minor_radius();
        if (!(minor > 0.0) || minor < 0.3 * fitted->major_radius() || disc.residual > 0.1 * minor + 0.3)
            return std::nullopt;
        const bool settled = (fitted->centre - e.centre).norm() < 0.01 && (fitted->shape - e.shape).norm() < 0.01;
        disc.edge = *fitted;
        if (settled) break;
    }
    return disc;
}

}  // namespace zoxsim::vision
