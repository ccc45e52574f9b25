#include "vision/blobs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include <Eigen/Eigenvalues>

#include "maps/failure.hpp"

namespace zoxsim::vision {

namespace {

// Grey levels by which a pixel (averaged over 3 x 3, to calm noise) must differ from its
// neighbourhood's mean to belong to a dark or bright region.
constexpr std::int64_t kContrast = 10;

// The neighbourhood: large against the discs looked for, so that a disc's inside still
// differs from it, small enough to follow uneven lighting.
int neighbourhood_radius(const GrayImage& image) {
    return std::clamp(std::min(image.width, image.height) / 8, 15, 255);
}

// Box sums over the image. The sums wrap modulo 2^32; differences of them are exact for any
// box of fewer than 2^24 pixels, which every box here is.
class BoxSums {
public:
    explicit BoxSums(const GrayImage& image) : width_(image.width), height_(image.height), stride_(image.width + 1) {
        sums_.assign(static_cast<std::size_t>(stride_) * (height_ + 1), 0u);
        for (int y = 0; y < height_; ++y) {
            std::uint32_t row_sum = 0;
            const std::uint8_t* in = &image.pixels[static_cast<std::size_t>(y) * width_];
            std::uint32_t* above = &sums_[static_cast<std::size_t>(y) * stride_];
            std::uint32_t* out = above + stride_;
            for (int x = 0; x < width_; ++x) {
                row_sum += in[x];
                out[x + 1] = above[x + 1] + row_sum;
            }
        }
    }

    // Sum and pixel count of the box of radius r around (x, y), cut at the image border.
    void box(int x, int y, int r, std::int64_t& sum, std::int64_t& count) const {
        const int x0 = std::max(x - r, 0), x1 = std::min(x + r + 1, width_);
        const int y0 = std::max(y - r, 0), y1 = std::min(y + r + 1, height_);
        const std::uint32_t* top = &sums_[static_cast<std::size_t>(y0) * stride_];
        const std::uint32_t* bottom = &sums_[static_cast<std::size_t>(y1) * stride_];
        sum = static_cast<std::uint32_t>(bottom[x1] - bottom[x0] - top[x1] + top[x0]);
        count = static_cast<std::int64_t>(x1 - x0) * (y1 - y0);
    }

private:
    int width_, height_, stride_;
    std::vector<std::uint32_t> sums_;
};

enum Tone : std::uint8_t { Plain = 0, Dark = 1, Bright = 2 };

struct Run {
    int row, x0, x1;  // x0..x1 inclusive
    Tone tone;
    int parent;
};

int root(std::vector<Run>& runs, int k) {
    while (runs[k].parent != k) {
        runs[k].parent = runs[runs[k].parent].parent;
        k = runs[k].parent;
    }
    return k;
}

void unite(std::vector<Run>& runs, int a, int b) {
    a = root(runs, a);
    b = root(runs, b);
    if (a != b) runs[std::max(a, b)].parent = std::min(a, b);  // the earlier run stays the root
}

// Runs of dark and bright pixels, row after row, joined into regions (8-connected).
std::vector<Run> labelled_runs(const GrayImage& image) {
    const BoxSums sums(image);
    const int radius = neighbourhood_radius(image);
    std::vector<Run> runs;
    std::vector<Tone> tones(static_cast<std::size_t>(image.width));
    std::size_t previous_begin = 0, previous_end = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::int64_t local, local_count, around, around_count;
            sums.box(x, y, 1, local, local_count);
            sums.box(x, y, radius, around, around_count);
            // local / local_count against around / around_count +- kContrast, without division.
            const std::int64_t lhs = local * around_count;
            if (lhs < (around - kContrast * around_count) * local_count) {
                tones[x] = Dark;
            } else if (lhs > (around + kContrast * around_count) * local_count) {
                tones[x] = Bright;
            } else {
                tones[x] = Plain;
            }
        }
        const std::size_t begin = runs.size();
        for (int x = 0; x < image.width;) {
            const Tone tone = tones[x];
            int end = x;
            while (end + 1 < image.width && tones[end + 1] == tone) ++end;
            if (tone != Plain) runs.push_back({y, x, end, tone, static_cast<int>(runs.size())});
            x = end + 1;
        }
        // Join with overlapping runs of the row above (diagonal contact included).
        std::size_t above = previous_begin;
        for (std::size_t k = begin; k < runs.size(); ++k) {
            while (above < previous_end && runs[above].x1 < runs[k].x0 - 1) ++above;
            for (std::size_t j = above; j < previous_end && runs[j].x0 <= runs[k].x1 + 1; ++j)
                if (runs[j].tone == runs[k].tone) unite(runs, static_cast<int>(j), static_cast<int>(k));
        }
        previous_begin = begin;
        previous_end = runs.size();
    }
    return runs;
}

// Sum of x and of x^2 over the integers a..b.
double sum_of(double a, double b) { return (a + b) * (b - a + 1) / 2.0; }
double sum_of_squares(double a, double b) {
    auto upto = [](double n) { return n * (n + 1) * (2 * n + 1) / 6.0; };
    return upto(b) - upto(a - 1);
}

struct Moments {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    bool touches_border = false;
    Tone tone = Plain;
};

}  // namespace

std::vector<Blob> find_blobs(const GrayImage& image, double min_area) {
    if (static_cast<long long>(image.width) * image.height > kMaxSearchPixels)
        throw Failure(ErrorCode::InvalidArgument, "an image of " + std::to_string(image.width) + " x " +
                                                      std::to_string(image.height) +
                                                      " pixels is larger than the 64 megapixels searched");
    std::vector<Blob> blobs;
    if (image.width < 3 || image.height < 3) return blobs;
    std::vector<Run> runs = labelled_runs(image);

    std::vector<int> region_of(runs.size(), -1);
    std::vector<Moments> regions;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const int r = root(runs, static_cast<int>(k));
        if (region_of[r] < 0) {
            region_of[r] = static_cast<int>(regions.size());
            regions.emplace_back();
            regions.back().tone = runs[r].tone;
        }
        Moments& m = regions[region_of[r]];
        const Run& run = runs[k];
        const double n = run.x1 - run.x0 + 1, y = run.row;
        const double sx = sum_of(run.x0, run.x1);
        m.n += n;
        m.sx += sx;
        m.sy += n * y;
        m.sxx += sum_of_squares(run.x0, run.x1);
        m.sxy += sx * y;
        m.syy += n * y * y;
        if (run.x0 == 0 || run.x1 == image.width - 1 || run.row == 0 || run.row == image.height - 1)
            m.touches_border = true;
    }

    const double max_area = static_cast<double>(image.width) * image.height / 4.0;
    for (const Moments& m : regions) {
        if (m.touches_border || m.n < min_area || m.n > max_area) continue;
        Blob blob;
        blob.area = m.n;
        blob.dark = m.tone == Dark;
        blob.centre = Vec2(m.sx / m.n, m.sy / m.n);
        const double cxx = m.sxx / m.n - blob.centre.x() * blob.centre.x();
        const double cxy = m.sxy / m.n - blob.centre.x() * blob.centre.y();
        const double cyy = m.syy / m.n - blob.centre.y() * blob.centre.y();
        // Pixels are squares of side 1, which adds 1/12 to each variance.
        blob.covariance << cxx + 1.0 / 12.0, cxy, cxy, cyy + 1.0 / 12.0;
        const double det = blob.covariance.determinant();
        if (!(det > 0.0)) continue;
        // A filled ellipse of semi-axes a, b has variances a^2/4, b^2/4: area pi a b.
        const double fill = m.n / (4.0 * std::numbers::pi * std::sqrt(det));
        if (fill < 0.8 || fill > 1.2) continue;
        Eigen::SelfAdjointEigenSolver<Mat2> axes(blob.covariance);
        if (axes.eigenvalues()(0) < 0.09 * axes.eigenvalues()(1)) continue;  // minor / major below 0.3
        blobs.push_back(blob);
    }
    return blobs;
}

}  // namespace zoxsim::vision
