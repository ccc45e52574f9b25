#include "capture/filters.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "capture/random.hpp"
#include "core/parallel.hpp"

namespace zoxsim::capture {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The row is widened before the multiplication, so a large grid does not overflow int. The column
// must already be on the grid: column -1 would quietly name the last pixel of the row above.
std::size_t index_of(const PointGrid& g, int col, int row) {
    return static_cast<std::size_t>(row) * g.width + col;
}

bool on_grid(const PointGrid& g, int col, int row) {
    return col >= 0 && row >= 0 && col < g.width && row < g.height;
}

// Runs pixel(col, row, index) for every pixel of the grid, rows shared out over the cores.
template <class Pixel>
void for_pixels(const PointGrid& g, Pixel&& pixel) {
    parallel_for(static_cast<std::size_t>(g.height), [&](std::size_t begin, std::size_t end) {
        for (int row = static_cast<int>(begin); row < static_cast<int>(end); ++row)
            for (int col = 0; col < g.width; ++col) pixel(col, row, index_of(g, col, row));
    });
}

// One value per pixel: the grid's scratch memory, or memory of its own when it has none.
class Scratch {
public:
    explicit Scratch(const PointGrid& g) : data_(g.scratch) {
        if (!data_) {
            own_.resize(g.size());
            data_ = own_.data();
        }
    }
    double& operator[](std::size_t i) { return data_[i]; }
    const double* data() const { return data_; }

private:
    std::vector<double> own_;
    double* data_;
};

// Every valid point's depth as it was before a filter started, so that a filter reads only
// unfiltered neighbours.
void copy_depths(const PointGrid& g, Scratch& z) {
    for_pixels(g, [&](int, int, std::size_t i) { z[i] = g.z(i); });
}

// Invalidates the points whose mark is set (non-zero).
void invalidate_marked(PointGrid& g, Scratch& marked) {
    for_pixels(g, [&](int, int, std::size_t i) {
        if (marked[i] != 0.0) g.invalidate(i);
    });
}

// Visits the pixels of a (2r+1)^2 window around (col, row) that lie on the grid, but not the
// centre: f(index, dx, dy).
template <class F>
void for_window(const PointGrid& g, int col, int row, int r, F&& f) {
    // Clipping the window once keeps the inner loop free of border tests: with r = 1 at pixel (0,
    // 0) it spans columns and rows 0 to 1, which leaves three neighbours.
    int y0 = std::max(0, row - r), y1 = std::min(g.height - 1, row + r);
    int x0 = std::max(0, col - r), x1 = std::min(g.width - 1, col + r);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (x != col || y != row) {
                // The callback returns true to go on; false ends the whole visit, not just the
                // row.
                if (!f(index_of(g, x, y), x - col, y - row)) return;
            }
}

}  // namespace

// z alone decides validity, but x and y become NaN too, so arithmetic on a dropped point cannot
// give a plausible number. The noise in sigma stays as it was.
void PointGrid::invalidate(std::size_t i) {
    points[3 * i] = points[3 * i + 1] = points[3 * i + 2] = kNaN;
    confidence[i] = 0.0;
}

void PointGrid::set_depth(std::size_t i, double z) {
    // The ratio must be taken before z is overwritten, and needs a valid point with nonzero z.
    // Moving (0.1, 0.2, 1.0) to depth 1.1 scales by 1.1 and gives (0.11, 0.22, 1.1).
    double scale = z / points[3 * i + 2];
    points[3 * i] *= scale;
    points[3 * i + 1] *= scale;
    points[3 * i + 2] = z;
}

// The allowed gap grows with the pixel distance for slope but not for noise, and uses the depth
// and noise of point i only. With fx = 2000 and z = 1 m the spacing is 0.5 mm, so direct
// neighbours may differ by 3 mm unless sigma exceeds 0.3 mm. A NaN depth compares false and so
// reads as no jump; callers must rule out invalid neighbours themselves.
bool depth_jump(const PointGrid& grid, std::size_t i, double other_z, int pixels) {
    double z = grid.z(i);
    double gap = std::max(10.0 * grid.sigma[i], 6.0 * pixels * grid.spacing(z));
    return std::abs(other_z - z) > gap;
}

void add_mixed_pixels(PointGrid& grid, double share, std::uint64_t seed) {
    if (!(share > 0.0)) return;
    // Decided on the unmixed depths (NaN: stays as it is), applied afterwards.
    Scratch mixed(grid);
    for_pixels(grid, [&](int col, int row, std::size_t i) {
        mixed[i] = kNaN;
        if (!grid.valid(i)) return;
        const double z = grid.z(i);
        const double gap = std::max(10.0 * grid.sigma[i], 6.0 * grid.spacing(z));  // as depth_jump
        // The nearest foreground neighbour across an edge, if any.
        double front = z;
        auto consider = [&](std::size_t j) {
            double other = grid.points[3 * j + 2];
            if (other < front && z - other > gap) front = other;  // false for NaN
        };
        if (col > 0) consider(i - 1);
        if (col + 1 < grid.width) consider(i + 1);
        if (row > 0) consider(i - grid.width);
        if (row + 1 < grid.height) consider(i + grid.width);
        if (front == z || uniform(seed, i, Stream::MixedPixel) >= share) return;
        double blend = 0.2 + 0.6 * uniform(seed, i, Stream::MixedDepth);
        mixed[i] = z + blend * (front - z);
    });
    for_pixels(grid, [&](int, int, std::size_t i) {
        if (std::isnan(mixed[i])) return;
        grid.set_depth(i, mixed[i]);
        grid.confidence[i] *= 0.3;
    });
}

void drop_edge_points(PointGrid& grid, int radius_px) {
    if (radius_px <= 0) return;
    Scratch marked(grid);
    for_pixels(grid, [&](int col, int row, std::size_t i) {
        marked[i] = 0.0;
        if (!grid.valid(i)) return;
        for (int k = 1; k <= radius_px && marked[i] == 0.0; ++k)
            for (auto [dx, dy] : {std::pair{k, 0}, {-k, 0}, {0, k}, {0, -k}}) {
                if (!on_grid(grid, col + dx, row + dy)) continue;
                std::size_t j = index_of(grid, col + dx, row + dy);
                if (grid.valid(j) && depth_jump(grid, i, grid.z(j), k)) marked[i] = 1.0;
            }
    });
    invalidate_marked(grid, marked);
}

void drop_below_confidence(PointGrid& grid, double threshold) {
    if (!(threshold > 0.0)) return;
    for_pixels(grid, [&](int, int, std::size_t i) {
        if (grid.valid(i) && grid.confidence[i] < threshold) grid.invalidate(i);
    });
}

void smooth_depth(PointGrid& grid, int level, double sigma_px) {
    if (level <= 0) return;
    const int r = std::min(level, 3);
    Scratch depth(grid);
    copy_depths(grid, depth);
    const double* z0 = depth.data();
    for_pixels(grid, [&](int col, int row, std::size_t i) {
        if (!grid.valid(i)) return;
        double sum = z0[i], weights = 1.0;
        for_window(grid, col, row, r, [&](std::size_t j, int dx, int dy) {
            if (!std::isnan(z0[j]) && !depth_jump(grid, i, z0[j], std::max(std::abs(dx), std::abs(dy)))) {
                double w = std::exp(-(dx * dx + dy * dy) / (2.0 * sigma_px * sigma_px));
                sum += w * z0[j];
                weights += w;
            }
            return true;
        });
        grid.set_depth(i, sum / weights);
    });
}

void bilateral_depth(PointGrid& grid, int kernel, double depth_sigma_m, double space_sigma_px) {
    if (kernel < 3) return;
    const int r = kernel / 2;
    const double space = space_sigma_px > 0.0 ? space_sigma_px : std::max(0.5, kernel / 4.0);
    Scratch depth(grid);
    copy_depths(grid, depth);
    const double* z0 = depth.data();
    for_pixels(grid, [&](int col, int row, std::size_t i) {
        if (!grid.valid(i)) return;
        double range = depth_sigma_m > 0.0 ? depth_sigma_m : std::max(3.0 * grid.sigma[i], 1e-7);
        double sum = z0[i], weights = 1.0;
        for_window(grid, col, row, r, [&](std::size_t j, int dx, int dy) {
            if (!std::isnan(z0[j])) {
                double dz = z0[j] - z0[i];
                double w = std::exp(-(dx * dx + dy * dy) / (2.0 * space * space) - dz * dz / (2.0 * range * range));
                sum += w * z0[j];
                weights += w;
            }
            return true;
        });
        grid.set_depth(i, sum / weights);
    });
}

void remove_outliers(PointGrid& grid, double radius_m, int min_neighbours) {
    if (min_neighbours <= 0) return;
    constexpr int kMaxWindow = 12;  // bounds the work per point whatever radius is asked for
    // Window offsets nearest first, so the search for a point with enough neighbours ends at
    // the first few it looks at.
    struct Offset {
        int dx, dy;
        double pixels;
    };
    std::vector<Offset> offsets;
    for (int dy = -kMaxWindow; dy <= kMaxWindow; ++dy)
        for (int dx = -kMaxWindow; dx <= kMaxWindow; ++dx)
            if (dx != 0 || dy != 0) offsets.push_back({dx, dy, std::hypot(dx, dy)});
    std::stable_sort(offsets.begin(), offsets.end(), [](const Offset& a, const Offset& b) { return a.pixels < b.pixels; });

    Scratch marked(grid);
    for_pixels(grid, [&](int col, int row, std::size_t i) {
        marked[i] = 0.0;
        if (!grid.valid(i)) return;
        const double* p = &grid.points[3 * i];
        const double spacing = grid.spacing(p[2]);
        const double radius = radius_m > 0.0 ? radius_m : std::max(4.0 * spacing, 5.0 * grid.sigma[i]);
        // Points further away on the grid lie further apart than the radius.
        const double reach = std::min<double>(kMaxWindow, radius / spacing + 1.0);
        // Away from the borders every offset of the window is on the grid.
        const bool interior = col >= kMaxWindow && row >= kMaxWindow && col + kMaxWindow < grid.width &&
                              row + kMaxWindow < grid.height;
        int found = 0;
        for (const Offset& o : offsets) {
            if (o.pixels > reach || found >= min_neighbours) break;
            if (!interior && !on_grid(grid, col + o.dx, row + o.dy)) continue;
            const double* q = p + 3 * (static_cast<std::ptrdiff_t>(o.dy) * grid.width + o.dx);
            double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
            if (dx * dx + dy * dy + dz * dz <= radius * radius) ++found;  // false for NaN
        }
        if (found < min_neighbours) marked[i] = 1.0;
    });
    invalidate_marked(grid, marked);
}

void estimate_normals(const PointGrid& grid, int radius_px, double* normals) {
    const int r = std::max(1, radius_px);
    // The widest chord through point i along (sx, sy) that stays on its surface; one-sided
    // when only one side has such a neighbour. Plain arithmetic: this runs for every pixel.
    auto tangent = [&](int col, int row, std::size_t i, int sx, int sy, double out[3]) {
        auto neighbour = [&](int k) -> const double* {
            int x = col + k * sx, y = row + k * sy;
            if (!on_grid(grid, x, y)) return nullptr;
            std::size_t j = index_of(grid, x, y);
            if (!grid.valid(j) || depth_jump(grid, i, grid.z(j), std::abs(k))) return nullptr;
            return &grid.points[3 * j];
        };
        auto chord = [&](const double* from, const double* to) {
            for (int c = 0; c < 3; ++c) out[c] = to[c] - from[c];
            return true;
        };
        for (int k = r; k >= 1; --k) {
            const double *a = neighbour(-k), *b = neighbour(k);
            if (a && b) return chord(a, b);
        }
        const double* here = &grid.points[3 * i];
        for (int k = r; k >= 1; --k) {
            if (const double* b = neighbour(k)) return chord(here, b);
            if (const double* a = neighbour(-k)) return chord(a, here);
        }
        return false;
    };
    for_pixels(grid, [&](int col, int row, std::size_t i) {
        double* n = normals + 3 * i;
        if (!grid.valid(i)) {
            n[0] = n[1] = n[2] = kNaN;
            return;
        }
        const double* p = &grid.points[3 * i];
        // A point with no neighbour on its surface faces the camera.
        n[0] = -p[0], n[1] = -p[1], n[2] = -p[2];
        double u[3], v[3];
        if (tangent(col, row, i, 1, 0, u) && tangent(col, row, i, 0, 1, v)) {
            double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            if (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] > 1e-300) n[0] = c[0], n[1] = c[1], n[2] = c[2];
        }
        double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        double sign = n[0] * p[0] + n[1] * p[1] + n[2] * p[2] > 0.0 ? -1.0 : 1.0;  // towards the camera
        for (int c = 0; c < 3; ++c) n[c] *= sign / length;
    });
}

// The bottom row is ignored and nothing is divided by w, hence the need for an affine matrix.
Vec3 transform_point(const Mat4& m, const Vec3& p) {
    return m.topLeftCorner<3, 3>() * p + m.topRightCorner<3, 1>();
}

void truncate_z(PointGrid& grid, const Mat4& output_from_view, double z_min_m, double z_max_m) {
    const double row[4] = {output_from_view(2, 0), output_from_view(2, 1), output_from_view(2, 2), output_from_view(2, 3)};
    for_pixels(grid, [&](int, int, std::size_t i) {
        if (!grid.valid(i)) return;
        const double* p = &grid.points[3 * i];
        double z = row[0] * p[0] + row[1] * p[1] + row[2] * p[2] + row[3];
        if (!(z >= z_min_m && z <= z_max_m)) grid.invalidate(i);
    });
}

namespace {

// A cube of the downsampling grid, and a point's distance from its centre.
struct Cell {
    std::int64_t x, y, z;
    bool operator==(const Cell&) const = default;
};
struct CellHash {
    std::size_t operator()(const Cell& c) const {
        return mix64(static_cast<std::uint64_t>(c.x) * 0x9e3779b97f4a7c15ULL ^
                     mix64(static_cast<std::uint64_t>(c.y) + 0x632be59bd9b4e019ULL) ^
                     (static_cast<std::uint64_t>(c.z) << 1));
    }
};

Cell cell_of(const PointGrid& grid, const Mat4& output_from_view, double cell_m, std::size_t i, double& off_centre) {
    auto cell_index = [](double v) { return static_cast<std::int64_t>(std::floor(std::clamp(v, -1e15, 1e15))); };
    Vec3 q = transform_point(output_from_view, grid.point(i)) / cell_m;
    Cell cell{cell_index(q.x()), cell_index(q.y()), cell_index(q.z())};
    off_centre = (q - Vec3(cell.x + 0.5, cell.y + 0.5, cell.z + 0.5)).squaredNorm();
    return cell;
}

}  // namespace

// The cells are dealt out to shards by their hash, the points of each shard listed in pixel
// order (a counting sort over fixed blocks of pixels), and each shard keeps, cell by cell, the
// first point closest to the centre: the choice a single pass in pixel order makes, whatever
// the threads.
void downsample(PointGrid& grid, const Mat4& output_from_view, double cell_m) {
    if (!(cell_m >= 1e-5)) return;
    constexpr std::size_t kShards = 64, kBlock = 1 << 14;
    const std::size_t n = grid.size(), blocks = (n + kBlock - 1) / kBlock;
    auto shard_of = [&](std::size_t i) {
        double off;
        return CellHash{}(cell_of(grid, output_from_view, cell_m, i, off)) % kShards;
    };
    // counts[b * kShards + s]: points of block b in shard s; then where they start in `order`.
    std::vector<std::size_t> counts(blocks * kShards, 0);
    parallel_for(blocks, [&](std::size_t begin, std::size_t end) {
        for (std::size_t b = begin; b < end; ++b)
            for (std::size_t i = b * kBlock; i < std::min(n, (b + 1) * kBlock); ++i)
                if (grid.valid(i)) ++counts[b * kShards + shard_of(i)];
    });
    std::vector<std::size_t> shard_start(kShards + 1, 0);
    std::size_t total = 0;
    for (std::size_t s = 0; s < kShards; ++s) {
        shard_start[s] = total;
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t c = counts[b * kShards + s];
            counts[b * kShards + s] = total;
            total += c;
        }
    }
    shard_start[kShards] = total;
    std::vector<std::uint32_t> order(total);  // images have at most 8192 x 8192 pixels
    parallel_for(blocks, [&](std::size_t begin, std::size_t end) {
        for (std::size_t b = begin; b < end; ++b)
            for (std::size_t i = b * kBlock; i < std::min(n, (b + 1) * kBlock); ++i)
                if (grid.valid(i)) order[counts[b * kShards + shard_of(i)]++] = static_cast<std::uint32_t>(i);
    });
    Scratch marked(grid);
    parallel_for(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) marked[i] = grid.valid(i) ? 1.0 : 0.0;
    }, 4096);
    parallel_for(kShards, [&](std::size_t begin, std::size_t end) {
        std::unordered_map<Cell, std::pair<std::size_t, double>, CellHash> kept;
        for (std::size_t s = begin; s < end; ++s) {
            kept.clear();
            for (std::size_t k = shard_start[s]; k < shard_start[s + 1]; ++k) {
                const std::size_t i = order[k];
                double off_centre;
                const Cell cell = cell_of(grid, output_from_view, cell_m, i, off_centre);
                auto [it, inserted] = kept.try_emplace(cell, i, off_centre);
                if (!inserted && off_centre < it->second.second) it->second = {i, off_centre};
            }
            for (const auto& entry : kept) marked[entry.second.first] = 0.0;
        }
    });
    invalidate_marked(grid, marked);
}

}  // namespace zoxsim::capture
