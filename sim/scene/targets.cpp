/*
 * Decides, point by point, whether a printed card shows ink or paper, and wraps such cards as
 * textured solids. Both card types check their spec in the constructor, and lookups then rely on
 * those limits without checking again. A lookup finds the nearest grid cell, measures the distance
 * to that cell's centre, and for markers also picks a code bit by angle. The layout in
 * grid_centres and its inverse in nearest_cell must stay in step, or ink is tested against the
 * wrong centre.
 */
#include "scene/targets.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

namespace zoxsim::scene {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// More markers than anyone prints on one card; keeps the code search short.
constexpr int kMaxMarkers = 1000;
// Also keeps rows * cols at 10000 or less, far from int overflow.
constexpr int kMaxBoardSide = 100;

bool positive(double v) { return std::isfinite(v) && v > 0.0; }

// ceil(sqrt(count)), in integers.
int columns_for(int count) {
    // Ten items need 4 columns, since 3 * 3 < 10; a count of 1 or less gives 1.
    int cols = 1;
    while (cols * cols < count) ++cols;
    return cols;
}

// Division rounded up: 10 items in 4 columns take (10 + 3) / 4 = 3 rows.
int rows_for(int count, int cols) { return (count + cols - 1) / cols; }

// Rotates right n - 1 times and keeps the least word seen. With n = 3, 110 becomes 011 and then
// 101, so the result is 011. The shifts need n between 1 and 31.
unsigned smallest_rotation(unsigned bits, int n) {
    const unsigned mask = (1u << n) - 1u;
    unsigned best = bits;
    for (int k = 1; k < n; ++k) {
        bits = ((bits >> 1) | (bits << (n - 1))) & mask;
        best = std::min(best, bits);
    }
    return best;
}

// The grid cell nearest (x, y) on a grid_centres() layout, or -1 outside the grid.
int nearest_cell(double x, double y, int count, int cols, double spacing) {
    const int rows = rows_for(count, cols);
    // Inverts the centre formula: with 4 columns, x = half a spacing gives 0.5 + 1.5 = column 2.
    const double c = std::round(x / spacing + (cols - 1) / 2.0);
    const double r = std::round(y / spacing + (rows - 1) / 2.0);
    // Tested as doubles before the casts, so NaN or a far-away point never reaches an int
    // conversion.
    if (!(c >= 0.0 && c < cols && r >= 0.0 && r < rows)) return -1;
    const int k = static_cast<int>(r) * cols + static_cast<int>(c);
    // The last row may be partly filled; its empty cells hold no item.
    return k < count ? k : -1;
}

Solid card_solid(const Pose& world_from_card, const Vec2& half_size, std::shared_ptr<const Texture> texture) {
    return patch(plane(world_from_card, half_size.x(), half_size.y(), kPaper), std::move(texture));
}

}  // namespace

std::vector<Vec2> grid_centres(int count, int cols, double spacing) {
    std::vector<Vec2> centres;
    if (count <= 0 || cols <= 0) return centres;
    const int rows = rows_for(count, cols);
    for (int k = 0; k < count; ++k)
        centres.emplace_back((k % cols - (cols - 1) / 2.0) * spacing, (k / cols - (rows - 1) / 2.0) * spacing);
    return centres;
}

std::vector<int> marker_codes(int count, int sectors) {
    std::vector<int> codes;
    if (sectors < 1 || sectors > 31) return codes;
    const unsigned end = 1u << sectors;
    // Starts at 1 because 0 would print no sector. Three sectors yield 1, 3 and 7, so a larger
    // count returns just those three.
    for (unsigned bits = 1; bits < end && static_cast<int>(codes.size()) < count; ++bits)
        if (smallest_rotation(bits, sectors) == bits) codes.push_back(static_cast<int>(bits));
    return codes;
}

MarkerCard::MarkerCard(const MarkerCardSpec& spec) : spec_(spec) {
    if (spec.count < 1 || spec.count > kMaxMarkers)
        throw std::invalid_argument("a marker card holds 1 to " + std::to_string(kMaxMarkers) + " markers");
    if (spec.sectors < 3 || spec.sectors > 31) throw std::invalid_argument("markers have 3 to 31 sectors");
    if (!positive(spec.r0) || !(spec.r1_to_r0 > 1.0) || !(spec.r2_to_r0 > spec.r1_to_r0) || !(spec.r2_to_r0 <= 20.0))
        throw std::invalid_argument("marker radii must satisfy r0 > 0 and 1 < r1/r0 < r2/r0 <= 20");
    // Rings that cannot touch also mean that a point can lie only in its nearest marker, which
    // inked() depends on.
    if (!positive(spec.spacing) || !(spec.spacing > 2.0 * spec.r2_to_r0 * spec.r0))
        throw std::invalid_argument("marker spacing must exceed the ring's diameter, 2 r2");
    codes_ = marker_codes(spec.count, spec.sectors);
    if (static_cast<int>(codes_.size()) < spec.count)
        throw std::invalid_argument("markers of " + std::to_string(spec.sectors) + " sectors have only " +
                                    std::to_string(codes_.size()) + " codes");
    cols_ = columns_for(spec.count);
    centres_ = grid_centres(spec.count, cols_, spec.spacing);
    // Four columns put the outer centres 1.5 spacings out, so the half width is 2.5 spacings.
    half_size_ = Vec2((cols_ - 1) / 2.0 + 1.0, (rows_for(spec.count, cols_) - 1) / 2.0 + 1.0) * spec.spacing;
}

bool MarkerCard::inked(double x, double y) const {
    const int k = nearest_cell(x, y, spec_.count, cols_, spec_.spacing);
    if (k < 0) return false;
    const double dx = x - centres_[static_cast<std::size_t>(k)].x(), dy = y - centres_[static_cast<std::size_t>(k)].y();
    // Distance in units of r0, ready to compare with the two ratios.
    const double r = std::hypot(dx, dy) / spec_.r0;
    if (r <= 1.0) return true;
    if (r < spec_.r1_to_r0 || r > spec_.r2_to_r0) return false;
    double turn = std::atan2(dy, dx) / kTwoPi;
    // atan2 returns negative angles for the half with dy < 0; adding a turn moves them into the
    // sector range.
    if (turn < 0.0) turn += 1.0;
    // A tiny negative angle can round up to a full turn, which would select sector N; the clamp
    // keeps it in the last one.
    const int sector = std::min(static_cast<int>(turn * spec_.sectors), spec_.sectors - 1);
    return (static_cast<unsigned>(codes_[static_cast<std::size_t>(k)]) >> sector) & 1u;
}

Rgb MarkerCard::albedo(double x, double y) const { return inked(x, y) ? kInk : kPaper; }

CircleBoard::CircleBoard(const CircleBoardSpec& spec) : spec_(spec) {
    if (spec.rows < 2 || spec.cols < 2 || spec.rows > kMaxBoardSide || spec.cols > kMaxBoardSide)
        throw std::invalid_argument("a circle board has 2 to " + std::to_string(kMaxBoardSide) + " rows and columns");
    if (!positive(spec.radius) || !positive(spec.spacing) || !(spec.spacing > 2.0 * spec.radius))
        throw std::invalid_argument("board circles need a radius > 0 and a spacing above their diameter");
    half_size_ = Vec2((spec.cols - 1) / 2.0 + 1.0, (spec.rows - 1) / 2.0 + 1.0) * spec.spacing;
}

Rgb CircleBoard::albedo(double x, double y) const {
    const int k = nearest_cell(x, y, spec_.rows * spec_.cols, spec_.cols, spec_.spacing);
    if (k < 0) return kPaper;
    // The same formula as grid_centres, worked out for one circle so that no list is built per
    // lookup.
    const double cx = (k % spec_.cols - (spec_.cols - 1) / 2.0) * spec_.spacing;
    const double cy = (k / spec_.cols - (spec_.rows - 1) / 2.0) * spec_.spacing;
    return std::hypot(x - cx, y - cy) <= spec_.radius ? kInk : kPaper;
}

Solid marker_card(const Pose& world_from_card, std::shared_ptr<const MarkerCard> card) {
    // Read before the pointer is moved from; the card must not be null.
    const Vec2 half = card->half_size();
    return card_solid(world_from_card, half, std::move(card));
}

Solid circle_board(const Pose& world_from_card, std::shared_ptr<const CircleBoard> board) {
    const Vec2 half = board->half_size();
    return card_solid(world_from_card, half, std::move(board));
}

}  // namespace zoxsim::scene
