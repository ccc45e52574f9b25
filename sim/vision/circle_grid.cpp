#include "vision/circle_grid.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "maps/failure.hpp"
#include "vision/blobs.hpp"

namespace zoxsim::vision {

namespace {

// Where a board circle's surroundings are sampled, in circle radii: short of the next circle
// on any board whose spacing is at least 2.5 radii.
constexpr double kBoardOutsideRadius = 1.4;

// Neighbours looked at per circle: enough to hold the four grid neighbours even when a steep
// view halves the spacing along one axis.
constexpr std::size_t kNeighbours = 12;

// A grid step may miss its prediction by this fraction of the step.
constexpr double kStepTolerance = 0.3;

struct Circle {
    Ellipse edge;
    bool dark;
    double radius;  // geometric mean of the semi-axes
};

std::vector<Circle> find_circles(const GrayImage& image) {
    std::vector<Circle> circles;
    for (const Blob& blob : find_blobs(image)) {
        if (std::optional<Disc> disc = fit_disc(image, ellipse_of(blob), kBoardOutsideRadius))
            circles.push_back({disc->edge, blob.dark, std::sqrt(disc->edge.major_radius() * disc->edge.minor_radius())});
    }
    return circles;
}

using Cell = std::pair<int, int>;  // grid coordinates along the two grid axes

// A connected set of circles with grid coordinates, each coordinate taken once.
struct Component {
    std::map<Cell, int> circle_at;
    int i0 = 0, j0 = 0, ni = 0, nj = 0;  // bounding box of the coordinates

    bool complete() const { return static_cast<long>(circle_at.size()) == static_cast<long>(ni) * nj; }
};

class GridGrower {
public:
    explicit GridGrower(const std::vector<Circle>& circles) : circles_(circles), near_(circles.size()) {
        for (std::size_t k = 0; k < circles.size(); ++k) {
            std::vector<std::pair<double, int>> by_distance;
            for (std::size_t m = 0; m < circles.size(); ++m) {
                if (m == k || !alike(circles[k], circles[m])) continue;
                by_distance.emplace_back((centre(m) - centre(k)).squaredNorm(), static_cast<int>(m));
            }
            const std::size_t keep = std::min(kNeighbours, by_distance.size());
            std::partial_sort(by_distance.begin(), by_distance.begin() + keep, by_distance.end());
            for (std::size_t n = 0; n < keep; ++n) near_[k].push_back(by_distance[n].second);
        }
    }

    // The components grown from every circle not yet part of one.
    std::vector<Component> components() const {
        std::vector<Component> found;
        std::vector<bool> used(circles_.size(), false);
        for (std::size_t seed = 0; seed < circles_.size(); ++seed) {
            if (used[seed]) continue;
            std::optional<Component> component = grow(static_cast<int>(seed));
            if (!component) continue;
            for (const auto& entry : component->circle_at) used[static_cast<std::size_t>(entry.second)] = true;
            found.push_back(std::move(*component));
        }
        return found;
    }

private:
    Vec2 centre(std::size_t k) const { return circles_[k].edge.centre; }

    static bool alike(const Circle& a, const Circle& b) {
        return a.dark == b.dark && a.radius < 1.5 * b.radius && b.radius < 1.5 * a.radius;
    }

    struct Node {
        Cell cell;
        Vec2 along_i, along_j;  // the local grid steps
    };

    // Two grid steps at the seed: its nearest neighbour and the nearest one clearly off that line.
    std::optional<Node> seed_node(int seed) const {
        const std::vector<int>& near = near_[static_cast<std::size_t>(seed)];
        if (near.size() < 2) return std::nullopt;
        const Vec2 a = centre(static_cast<std::size_t>(near[0])) - centre(static_cast<std::size_t>(seed));
        for (std::size_t n = 1; n < near.size(); ++n) {
            const Vec2 b = centre(static_cast<std::size_t>(near[n])) - centre(static_cast<std::size_t>(seed));
            const double cosine = a.dot(b) / (a.norm() * b.norm());
            if (std::abs(cosine) < 0.8 && b.norm() < 2.5 * a.norm()) return Node{{0, 0}, a, b};
        }
        return std::nullopt;
    }

    // The neighbour of `from` nearest to where a step should land, if close enough.
    std::optional<int> landing(int from, const Vec2& step) const {
        const Vec2 target = centre(static_cast<std::size_t>(from)) + step;
        std::optional<int> best;
        double best_distance = kStepTolerance * step.norm();
        for (int m : near_[static_cast<std::size_t>(from)]) {
            const double d = (centre(static_cast<std::size_t>(m)) - target).norm();
            if (d <= best_distance) best_distance = d, best = m;
        }
        return best;
    }

    // Breadth-first from the seed, following the grid steps as they change across the image.
    // Empty when the seed has no grid around it or the steps contradict each other.
    std::optional<Component> grow(int seed) const {
        std::optional<Node> start = seed_node(seed);
        if (!start) return std::nullopt;
        std::map<int, Node> nodes{{seed, *start}};
        Component component;
        component.circle_at[start->cell] = seed;
        std::deque<int> queue{seed};
        while (!queue.empty()) {
            const int from = queue.front();
            queue.pop_front();
            const Node node = nodes.at(from);
            const std::array<std::pair<Cell, Vec2>, 4> steps{{{{1, 0}, node.along_i},
                                                              {{-1, 0}, -node.along_i},
                                                              {{0, 1}, node.along_j},
                                                              {{0, -1}, -node.along_j}}};
            for (const auto& [delta, step] : steps) {
                std::optional<int> to = landing(from, step);
                if (!to) continue;
                const Cell cell{node.cell.first + delta.first, node.cell.second + delta.second};
                if (auto known = nodes.find(*to); known != nodes.end()) {
                    if (known->second.cell != cell) return std::nullopt;
                    continue;
                }
                if (component.circle_at.count(cell)) return std::nullopt;
                Node next = node;
                next.cell = cell;
                const Vec2 taken = centre(static_cast<std::size_t>(*to)) - centre(static_cast<std::size_t>(from));
                if (delta.first != 0) next.along_i = taken * delta.first;
                else next.along_j = taken * delta.second;
                nodes.emplace(*to, next);
                component.circle_at[cell] = *to;
                queue.push_back(*to);
            }
        }
        int i0 = std::numeric_limits<int>::max(), j0 = i0, i1 = std::numeric_limits<int>::min(), j1 = i1;
        for (const auto& [cell, circle] : component.circle_at) {
            i0 = std::min(i0, cell.first), i1 = std::max(i1, cell.first);
            j0 = std::min(j0, cell.second), j1 = std::max(j1, cell.second);
        }
        component.i0 = i0, component.j0 = j0, component.ni = i1 - i0 + 1, component.nj = j1 - j0 + 1;
        return component;
    }

    const std::vector<Circle>& circles_;
    std::vector<std::vector<int>> near_;  // of each circle, the nearest circles of its tone and size
};

double cross(const Vec2& a, const Vec2& b) { return a.x() * b.y() - a.y() * b.x(); }

// The component's circles in the documented order, `cols` to a row.
CircleGrid ordered(const std::vector<Circle>& circles, const Component& component, int rows, int cols) {
    std::optional<CircleGrid> best;
    double best_start = std::numeric_limits<double>::infinity();
    // The eight ways to lay rows and columns over the two grid axes.
    for (bool rows_along_i : {true, false}) {
        for (int row_sign : {1, -1}) {
            for (int col_sign : {1, -1}) {
                const int along_row = rows_along_i ? component.ni : component.nj;
                const int across = rows_along_i ? component.nj : component.ni;
                if (along_row != cols || across != rows) continue;
                auto circle = [&](int r, int c) -> const Ellipse& {
                    const int a = row_sign > 0 ? c : cols - 1 - c;  // position along the row axis
                    const int b = col_sign > 0 ? r : rows - 1 - r;
                    const Cell cell = rows_along_i ? Cell{component.i0 + a, component.j0 + b}
                                                   : Cell{component.i0 + b, component.j0 + a};
                    return circles[static_cast<std::size_t>(component.circle_at.at(cell))].edge;
                };
                const Vec2 start = circle(0, 0).centre;
                if (cross(circle(0, 1).centre - start, circle(1, 0).centre - start) <= 0.0) continue;
                if (start.x() + start.y() >= best_start) continue;
                best_start = start.x() + start.y();
                CircleGrid grid{rows, cols, {}};
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < cols; ++c) grid.circles.push_back(circle(r, c));
                best = std::move(grid);
            }
        }
    }
    if (!best) throw Failure(ErrorCode::NotFound, "the grid of circles is folded flat in the image");
    return *best;
}

// The complete grids of at least 2 x 2 circles; `largest` counts the circles of the largest grid,
// complete or not, so a failure can say how much of a board showed.
std::vector<Component> complete_components(const GrayImage& image, std::vector<Circle>& circles,
                                           std::size_t* largest = nullptr) {
    circles = find_circles(image);
    std::vector<Component> complete;
    for (Component& component : GridGrower(circles).components()) {
        if (largest) *largest = std::max(*largest, component.circle_at.size());
        if (component.complete() && component.ni >= 2 && component.nj >= 2) complete.push_back(std::move(component));
    }
    return complete;
}

std::string sizes_text(const std::vector<Component>& components) {
    if (components.empty()) return "no complete grid of circles";
    std::string text = "only grids of";
    for (std::size_t k = 0; k < components.size() && k < 5; ++k)
        text += (k ? ", " : " ") + std::to_string(components[k].nj) + " x " + std::to_string(components[k].ni);
    return text + " circles";
}

}  // namespace

CircleGrid find_circle_grid(const GrayImage& image, int rows, int cols) {
    std::vector<Circle> circles;
    std::size_t largest = 0;
    const std::vector<Component> components = complete_components(image, circles, &largest);
    for (const Component& component : components) {
        const bool fits = (component.ni == cols && component.nj == rows) || (component.ni == rows && component.nj == cols);
        if (fits) return ordered(circles, component, rows, cols);
    }
    const long wanted = static_cast<long>(rows) * cols;
    std::string found = "found " + std::to_string(std::min<long>(static_cast<long>(largest), wanted)) + " of its " +
                        std::to_string(wanted) + " circles in one grid";
    if (largest > 0 && static_cast<long>(largest) < wanted) found += " (is part of the board hidden or outside the image?)";
    throw Failure(ErrorCode::NotFound, "no board of " + std::to_string(rows) + " x " + std::to_string(cols) +
                                           " circles in the image: " + found + "; it shows " + sizes_text(components));
}

CircleGrid find_any_circle_grid(const GrayImage& image) {
    std::vector<Circle> circles;
    const std::vector<Component> components = complete_components(image, circles);
    const Component* largest = nullptr;
    for (const Component& component : components)
        if (!largest || component.circle_at.size() > largest->circle_at.size()) largest = &component;
    if (!largest) throw Failure(ErrorCode::NotFound, "no complete grid of at least 2 x 2 circles in the image");
    return ordered(circles, *largest, std::min(largest->ni, largest->nj), std::max(largest->ni, largest->nj));
}

std::vector<std::vector<int>> turned_orderings(const CircleGrid& grid) {
    const int n = grid.rows * grid.cols;
    std::vector<int> identity(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) identity[static_cast<std::size_t>(k)] = k;
    std::vector<int> half(identity.rbegin(), identity.rend());  // a half turn reverses row-major order
    std::vector<std::vector<int>> orderings{identity, half};
    if (grid.rows == grid.cols) {
        // A quarter turn: place (r, c) takes the circle at (c, m - 1 - r); three quarters likewise.
        const int m = grid.rows;
        std::vector<int> quarter(static_cast<std::size_t>(n)), three_quarters(static_cast<std::size_t>(n));
        for (int r = 0; r < m; ++r) {
            for (int c = 0; c < m; ++c) {
                quarter[static_cast<std::size_t>(r * m + c)] = c * m + (m - 1 - r);
                three_quarters[static_cast<std::size_t>(r * m + c)] = (m - 1 - c) * m + r;
            }
        }
        orderings.push_back(quarter);
        orderings.push_back(three_quarters);
    }
    return orderings;
}

}  // namespace zoxsim::vision
