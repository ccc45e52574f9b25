#pragma once
// Printed calibration targets for the virtual scenes: a card of coded circle markers and a board
// of circles, each a texture over its card's plane (metres, the card's centre at the origin).
//
// Card frame: seen along its local +z (the card's normal pointing away from the viewer), local
// x runs to the viewer's right and y downwards, as a camera's image axes do. Markers read their
// codes in that frame (see vision/markers.hpp): sector k spans the angles atan2(y, x) from
// 2 pi k / N to 2 pi (k + 1) / N around the marker's centre and is printed when bit k is set.

#include <memory>
#include <vector>

#include "scene/scene.hpp"
#include "scene/texture.hpp"

namespace zoxsim::scene {

// Printing tones, linear albedo: a matte light-grey card rather than white paper, so the
// projector's pattern stays below saturation on it at a device's default exposure from
// mid-range outwards; black ink gives depth too, though far noisier.
inline constexpr Rgb kInk{0.04, 0.04, 0.04};
inline constexpr Rgb kPaper{0.7, 0.7, 0.7};

// Centres of `count` items on a grid of `cols` columns with `spacing` between neighbours, row
// after row, the grid of ceil(count / cols) rows centred on the origin.
std::vector<Vec2> grid_centres(int count, int cols, double spacing);

// The first `count` codes of N-sector markers, ascending: nonzero N-bit words that are their own
// smallest cyclic rotation, so each reads back as itself whichever way the marker lies. Fewer
// when N bits have fewer such words.
std::vector<int> marker_codes(int count, int sectors);

struct MarkerCardSpec {
    int count = 0;
    double r0 = 0.005;  // disc radius, metres
    int sectors = 12;
    double r1_to_r0 = 2.0;
    double r2_to_r0 = 3.0;
    double spacing = 0.04;  // between neighbouring marker centres, metres
};

// ceil(sqrt(count)) markers to a row, on a grid_centres() layout, codes marker_codes() in
// that order.
class MarkerCard final : public Texture {
public:
    // Throws std::invalid_argument for a card that cannot be printed (no markers, bad ratios,
    // neighbours that overlap, or more markers than N bits have codes).
    explicit MarkerCard(const MarkerCardSpec& spec);
    Rgb albedo(double x, double y) const override;

    const std::vector<Vec2>& centres() const { return centres_; }
    const std::vector<int>& codes() const { return codes_; }
    // Half the card's width and height: one spacing of paper around the outer markers.
    Vec2 half_size() const { return half_size_; }

private:
    bool inked(double x, double y) const;

    MarkerCardSpec spec_;
    int cols_;
    std::vector<Vec2> centres_;
    std::vector<int> codes_;
    Vec2 half_size_;
};

struct CircleBoardSpec {
    int rows = 0;
    int cols = 0;
    double spacing = 0.03;  // metres
    double radius = 0.0075;
};

// Dark circles on paper; circle (r, c) lies at grid_centres(rows * cols, cols, spacing)[r * cols
// + c], i.e. column c along x and row r along y.
class CircleBoard final : public Texture {
public:
    explicit CircleBoard(const CircleBoardSpec& spec);
    Rgb albedo(double x, double y) const override;

    std::vector<Vec2> centres() const { return grid_centres(spec_.rows * spec_.cols, spec_.cols, spec_.spacing); }
    Vec2 half_size() const { return half_size_; }

private:
    CircleBoardSpec spec_;
    Vec2 half_size_;
};

// The card as a solid at world_from_card: a paper rectangle of the card's size carrying it.
Solid marker_card(const Pose& world_from_card, std::shared_ptr<const MarkerCard> card);
Solid circle_board(const Pose& world_from_card, std::shared_ptr<const CircleBoard> board);

}  // namespace zoxsim::scene
