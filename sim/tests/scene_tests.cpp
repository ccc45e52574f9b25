// Tests of the scene model: ray queries against solids whose answers are known in closed form,
// the viewpoint shortcut against the plain queries, and refusal of malformed solids.

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <numbers>
#include <random>
#include <utility>
#include <stdexcept>
#include <vector>

#include <doctest/doctest.h>

#include "scene/scene.hpp"
#include "scene/tabletop.hpp"
#include "scene/targets.hpp"
#include "scene/texture.hpp"

namespace {

using namespace zoxsim::scene;

constexpr double inf = std::numeric_limits<double>::infinity();
const Rgb grey{0.5, 0.5, 0.5};

bool near(double a, double b, double tolerance = 1e-9) { return std::abs(a - b) <= tolerance; }
bool near(const Vec3& a, const Vec3& b, double tolerance = 1e-9) { return (a - b).norm() <= tolerance; }

Ray ray_from(const Vec3& origin, const Vec3& towards) { return {origin, (towards - origin).normalized()}; }

template <class F>
bool throws_invalid_argument(F&& f) {
    try {
        f();
    } catch (const std::invalid_argument&) {
        return true;
    }
    return false;
}

// Distances and normals of the first surface met, for each shape, from outside and inside.
TEST_CASE("closed form hits") {
    Scene scene;
    std::size_t ball = scene.add(sphere(Vec3(0, 0, 2), 0.5, grey));
    std::size_t block = scene.add(box(placed_at(Vec3(3, 0, 2), std::numbers::pi / 4), Vec3(0.5, 0.5, 0.25), grey));
    std::size_t post = scene.add(cylinder(placed_at(Vec3(-3, 0, 2)), 0.25, 1.0, grey));

    auto hit = scene.intersect(ray_from(Vec3(0, 0, 0), Vec3(0, 0, 2)));
    CHECK((hit && hit->solid == ball && near(hit->t, 1.5) && near(hit->normal, Vec3(0, 0, -1))));
    // From inside the ball the far wall is met, with its normal turned towards the origin.
    hit = scene.intersect(ray_from(Vec3(0, 0, 2), Vec3(0, 0, 3)));
    CHECK((hit && near(hit->t, 0.5) && near(hit->normal, Vec3(0, 0, -1))));
    // A ray grazing past the ball misses it.
    CHECK(!scene.intersect(ray_from(Vec3(0.51, 0, 0), Vec3(0.51, 0, 4))));

    // The block is turned 45 degrees: looking along x, its edge is nearest, at sqrt(2)/2.
    hit = scene.intersect(ray_from(Vec3(1.5, 0, 2), Vec3(3, 0, 2)));
    CHECK((hit && hit->solid == block && near(hit->t, 1.5 - std::sqrt(0.5), 1e-9)));
    hit = scene.intersect(ray_from(Vec3(3, 0, 0), Vec3(3, 0, 2)));
    CHECK((hit && near(hit->t, 1.75) && near(hit->normal, Vec3(0, 0, -1))));

    // The post: its side seen from the side, its cap from below.
    hit = scene.intersect(ray_from(Vec3(-3, -2, 2.5), Vec3(-3, 0, 2.5)));
    CHECK((hit && hit->solid == post && near(hit->t, 1.75) && near(hit->normal, Vec3(0, -1, 0))));
    hit = scene.intersect(ray_from(Vec3(-3.1, 0, 0), Vec3(-3.1, 0, 5)));
    CHECK((hit && near(hit->t, 1.0) && near(hit->normal, Vec3(0, 0, -1))));
    CHECK(!scene.intersect(ray_from(Vec3(-3.26, 0, 0), Vec3(-3.26, 0, 5))));

    // Nothing behind the origin, and the range limits are respected.
    CHECK(!scene.intersect(ray_from(Vec3(0, 0, 0), Vec3(0, 0, -2))));
    CHECK(!scene.intersect(ray_from(Vec3(0, 0, 0), Vec3(0, 0, 2)), 1e-9, 1.4));
}

TEST_CASE("planes discs and patches") {
    Scene scene;
    std::size_t floor = scene.add(plane(Pose::Identity(), inf, inf, grey));
    std::size_t tile = scene.add(plane(placed_at(Vec3(0, 0, 1)), 0.5, 0.25, grey));
    std::size_t spot = scene.add(disc(placed_at(Vec3(5, 0, 1)), 0.3, grey));

    // Planes are two-sided: seen from below, the normal faces down.
    auto hit = scene.intersect(ray_from(Vec3(0.4, 0.2, 3), Vec3(0.4, 0.2, 0)));
    CHECK((hit && hit->solid == tile && near(hit->t, 2.0) && near(hit->normal, Vec3(0, 0, 1))));
    CHECK((near(hit->plane_xy.x(), 0.4) && near(hit->plane_xy.y(), 0.2)));
    hit = scene.intersect(ray_from(Vec3(0.4, 0.2, 0.5), Vec3(0.4, 0.2, 3)));
    CHECK((hit && hit->solid == tile && near(hit->normal, Vec3(0, 0, -1))));
    // Just outside the tile the floor is met.
    hit = scene.intersect(ray_from(Vec3(0.4, 0.26, 3), Vec3(0.4, 0.26, 0)));
    CHECK((hit && hit->solid == floor && near(hit->t, 3.0)));
    hit = scene.intersect(ray_from(Vec3(5.29, 0, 3), Vec3(5.29, 0, 0)));
    CHECK((hit && hit->solid == spot));
    hit = scene.intersect(ray_from(Vec3(5.22, 0.22, 3), Vec3(5.22, 0.22, 0)));
    CHECK((hit && hit->solid == floor));

    // A printed patch lying on a box top wins the tie with it, and its texture shows.
    Scene printed;
    printed.add(box(placed_at(Vec3(0, 0, 0.5)), Vec3(1, 1, 0.5), grey));
    auto checker = std::make_shared<Checkerboard>(0.1, Rgb{0.9, 0.9, 0.9}, Rgb{0.1, 0.1, 0.1});
    std::size_t label = printed.add(patch(plane(placed_at(Vec3(0, 0, 1)), 0.5, 0.5, grey), checker));
    for (auto [x, expected] : {std::pair{0.05, 0.9}, {0.15, 0.1}, {-0.05, 0.1}, {-0.15, 0.9}}) {
        CAPTURE(x);
        hit = printed.intersect(ray_from(Vec3(x, 0.05, 3), Vec3(x, 0.05, 0)));
        CHECK((hit && hit->solid == label && near(hit->t, 2.0)));
        CHECK((hit && near(printed.albedo(hit->solid, hit->plane_xy).r, expected)));
    }
    // Light reaching the patch from above is not blocked by the box it lies on.
    CHECK(!printed.occluded(Vec3(0.05, 0.05, 1), Vec3(0, 0, 1), Vec3(0, 0, 3)));
}

TEST_CASE("occlusion") {
    Scene scene;
    scene.add(plane(Pose::Identity(), inf, inf, grey));
    scene.add(box(placed_at(Vec3(0, 0, 0.5)), Vec3(0.2, 0.2, 0.5), grey));
    const Vec3 up(0, 0, 1);
    // A floor point behind the box (seen from a light high above at x = 1) is in its shadow;
    // one in front is not; the light's own surface point is never shadowed by its own surface.
    CHECK(scene.occluded(Vec3(-0.4, 0, 0), up, Vec3(1, 0, 2)));
    CHECK(!scene.occluded(Vec3(0.6, 0, 0), up, Vec3(1, 0, 2)));
    CHECK(!scene.occluded(Vec3(0.1, 0.1, 1), up, Vec3(1, 0, 2)));
    // A segment that stops before the box is clear.
    CHECK(!scene.occluded(Vec3(-0.4, 0, 0), up, Vec3(-0.3, 0, 0.2)));
}

// The viewpoint shortcut must answer exactly as the plain queries do, in every direction.
TEST_CASE("viewpoints agree with plain queries") {
    Scene scene = make_tabletop({0.8, 1});
    scene.add(patch(plane(placed_at(Vec3(0.1, -0.25, 0.0)), 0.05, 0.05, grey),
                    std::make_shared<Checkerboard>(0.01, Rgb{1, 1, 1}, Rgb{0, 0, 0})));
    Pose eye = Pose::Identity();
    eye.translation() = Vec3(0.1, -0.2, 1.1);
    eye.linear() = Eigen::AngleAxisd(std::numbers::pi * 0.95, Vec3::UnitX()).toRotationMatrix();
    Viewpoint view(scene, eye);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-0.5, 0.5);
    int hits = 0, disagreements = 0, blocked = 0;
    for (int k = 0; k < 4000; ++k) {
        Vec3 direction(spread(random), spread(random), 1.0);
        auto fast = view.intersect(direction);
        auto plain = scene.intersect({eye.translation(), (eye.linear() * direction).normalized()});
        if (fast.has_value() != plain.has_value()) {
            ++disagreements;
            continue;
        }
        if (!fast) continue;
        ++hits;
        if (fast->solid != plain->solid || !near(fast->point, plain->point, 1e-9) || !near(fast->t, plain->t, 1e-9))
            ++disagreements;
        // Occlusion seen from a second viewpoint, compared both ways.
        Vec3 light(-0.2, 0.3, 1.2);
        Pose lamp = Pose::Identity();
        lamp.translation() = light;
        lamp.linear() = eye.linear();
        Viewpoint from_lamp(scene, lamp);
        bool fast_blocked = from_lamp.blocked(from_lamp.frame_from_world() * fast->point);
        bool plain_blocked = scene.occluded(fast->point, fast->normal, light);
        if (fast->normal.dot(light - fast->point) > 0.0 && fast_blocked != plain_blocked) ++disagreements;
        blocked += plain_blocked;
    }
    CHECK(disagreements == 0);
    CHECK(hits > 3000);
    CHECK(blocked > 20);
}

TEST_CASE("malformed solids are refused") {
    Scene scene;
    Pose skewed = Pose::Identity();
    skewed.linear()(0, 1) = 0.5;
    Pose nowhere = Pose::Identity();
    nowhere.translation().x() = std::nan("");
    CHECK(throws_invalid_argument([&] { scene.add(box(Pose::Identity(), Vec3(0.1, -0.1, 0.1), grey)); }));
    CHECK(throws_invalid_argument([&] { scene.add(box(Pose::Identity(), Vec3(0.1, inf, 0.1), grey)); }));
    CHECK(throws_invalid_argument([&] { scene.add(sphere(Vec3::Zero(), std::nan(""), grey)); }));
    CHECK(throws_invalid_argument([&] { scene.add(cylinder(Pose::Identity(), 0.0, 1.0, grey)); }));
    CHECK(throws_invalid_argument([&] { scene.add(disc(Pose::Identity(), inf, grey)); }));
    CHECK(throws_invalid_argument([&] { scene.add(plane(Pose::Identity(), 0.0, 1.0, grey)); }));
    CHECK(throws_invalid_argument([&] { scene.add(box(skewed, Vec3(0.1, 0.1, 0.1), grey)); }));
    CHECK(throws_invalid_argument([&] { scene.add(box(nowhere, Vec3(0.1, 0.1, 0.1), grey)); }));
    CHECK(throws_invalid_argument([&] { scene.add(sphere(Vec3::Zero(), 1.0, Rgb{1.2, 0.5, 0.5})); }));
    auto checker = std::make_shared<Checkerboard>(0.1, grey, grey);
    CHECK(throws_invalid_argument([&] { scene.add(patch(sphere(Vec3::Zero(), 1.0, grey), checker)); }));
    CHECK(throws_invalid_argument([] { Checkerboard(0.0, grey, grey); }));
    CHECK(throws_invalid_argument([] { make_tabletop({-1.0}); }));
    CHECK(scene.solids().empty());
}

// A texture is user code: whatever it returns comes out as a reflectance.
class Wild final : public Texture {
public:
    Rgb albedo(double x, double) const override { return {x, -x, std::nan("")}; }
};

TEST_CASE("textures") {
    Checkerboard checker(0.1, Rgb{1, 1, 1}, Rgb{0, 0, 0});
    CHECK(checker.albedo(0.05, 0.05).r == 1.0);
    CHECK(checker.albedo(0.15, 0.05).r == 0.0);
    CHECK(checker.albedo(-0.05, 0.05).r == 0.0);
    CHECK(checker.albedo(-0.05, -0.05).r == 1.0);
    // Far away and non-finite coordinates still give one of the two colours.
    for (double x : {1e300, -1e300, inf, std::nan("")}) {
        CAPTURE(x);
        double r = checker.albedo(x, 0.0).r;
        CHECK((r == 0.0 || r == 1.0));
    }
    Scene scene;
    std::size_t wild = scene.add(patch(disc(Pose::Identity(), 1.0, grey), std::make_shared<Wild>()));
    Rgb a = scene.albedo(wild, Vec2(5.0, 0.0));
    CHECK((a.r == 1.0 && a.g == 0.0 && a.b == 0.0));
}

bool inked(const Texture& t, double x, double y) { return t.albedo(x, y).r == kInk.r; }

// Every word whose rotations are all at least itself, the slow way.
bool own_smallest_rotation(unsigned bits, int n) {
    for (int k = 1; k < n; ++k) {
        unsigned turned = ((bits >> k) | (bits << (n - k))) & ((1u << n) - 1u);
        if (turned < bits) return false;
    }
    return true;
}

TEST_CASE("printed targets") {
    std::vector<int> codes = marker_codes(20, 12);
    CHECK((codes.size() == 20 && codes[0] == 1 && codes[1] == 3 && codes[2] == 5 && codes[16] == 33 && codes[18] == 37));
    for (std::size_t k = 0; k < codes.size(); ++k) {
        CHECK(own_smallest_rotation(static_cast<unsigned>(codes[k]), 12));
        CHECK((k == 0 || codes[k] > codes[k - 1]));
    }
    // Three sectors have only three codes: 001, 011 and 111.
    CHECK(marker_codes(10, 3) == (std::vector<int>{1, 3, 7}));
    CHECK(throws_invalid_argument([] { MarkerCard({.count = 4, .sectors = 3}); }));

    // Five markers: three to a row, two rows, centred on the card.
    const MarkerCard card({.count = 5, .r0 = 0.01, .sectors = 4, .spacing = 0.1});
    CHECK(card.codes() == (std::vector<int>{1, 3, 5, 7, 15}));
    CHECK((near(card.centres()[0].x(), -0.1) && near(card.centres()[0].y(), -0.05)));
    CHECK((near(card.centres()[4].x(), 0.0) && near(card.centres()[4].y(), 0.05)));
    CHECK((near(card.half_size().x(), 0.2) && near(card.half_size().y(), 0.15)));
    // Marker 1 (code 0b0011): disc, plain gap, sectors 0 and 1 (angles 0 to 180 degrees) printed.
    const Vec2 m = card.centres()[1];
    auto at = [&](double radius_r0, double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        return inked(card, m.x() + 0.01 * radius_r0 * std::cos(a), m.y() + 0.01 * radius_r0 * std::sin(a));
    };
    CHECK((at(0.0, 0) && at(0.95, 200)));
    CHECK((!at(1.5, 45) && !at(1.5, 300)));
    CHECK((at(2.5, 45) && at(2.5, 135) && !at(2.5, 225) && !at(2.5, 315)));
    CHECK(!at(3.2, 45));
    // The missing sixth marker and the margin are plain paper.
    CHECK((!inked(card, 0.1, 0.05) && !inked(card, 0.19, 0.0) && !inked(card, 1e300, std::nan(""))));

    const CircleBoard board({.rows = 3, .cols = 4, .spacing = 0.02, .radius = 0.005});
    const std::vector<Vec2> centres = board.centres();
    CHECK((centres.size() == 12 && near(centres[0].x(), -0.03) && near(centres[0].y(), -0.02)));
    CHECK((near(centres[11].x(), 0.03) && near(centres[11].y(), 0.02)));
    for (const Vec2& c : centres) CHECK((inked(board, c.x() + 0.0049, c.y()) && !inked(board, c.x() + 0.0051, c.y())));
    CHECK(!inked(board, 0.0, 0.0));  // between circles
    CHECK(throws_invalid_argument([] { CircleBoard({.rows = 3, .cols = 4, .spacing = 0.01, .radius = 0.005}); }));

    // As a solid the card stands at its pose and carries its print.
    Scene scene;
    Pose pose = Pose::Identity();
    pose.translation() = Vec3(0.0, 0.0, 1.0);
    std::size_t index = scene.add(circle_board(pose, std::make_shared<const CircleBoard>(board)));
    auto hit = scene.intersect(ray_from(Vec3::Zero(), Vec3(centres[5].x(), centres[5].y(), 1.0)));
    CHECK((hit && hit->solid == index && near(hit->t, Vec3(centres[5].x(), centres[5].y(), 1.0).norm())));
    CHECK((hit && scene.albedo(index, hit->plane_xy).r == kInk.r));
    CHECK(!scene.intersect(ray_from(Vec3::Zero(), Vec3(0.06, 0.0, 1.0))));  // beyond its margin
}

TEST_CASE("tabletops") {
    Scene a = make_tabletop({0.8, 0});
    Scene b = make_tabletop({0.8, 1});
    CHECK((a.solids().size() == b.solids().size() && a.solids().size() >= 6));
    bool moved = false;
    for (std::size_t i = 1; i < a.solids().size(); ++i) {
        const Solid& s = a.solids()[i];
        Vec3 at = s.world_from_local.translation();
        // Every solid stands on the table inside the middle of the field.
        CHECK((at.z() > 0.0 && std::hypot(at.x(), at.y()) < 0.4));
        moved |= !near(at, b.solids()[i].world_from_local.translation(), 1e-6);
    }
    CHECK(moved);
    // Seen from straight above, the tallest solid is met first near the centre.
    auto hit = a.intersect(ray_from(Vec3(0.04, 0.10, 2.0), Vec3(0.04, 0.10, 0.0)));
    CHECK((hit && near(hit->point.z(), 0.18, 1e-9)));
}

// A closed box of 12 triangles with half extents h, centred on its origin.
std::shared_ptr<const TriangleMesh> box_mesh(const Vec3& h) {
    std::vector<double> v;
    for (int c = 0; c < 8; ++c)
        for (int k = 0; k < 3; ++k) v.push_back((c >> k & 1 ? 1.0 : -1.0) * h[k]);
    // Two triangles per face; corners numbered by the bits x, y, z.
    const std::vector<std::int64_t> t = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                         2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return std::make_shared<const TriangleMesh>(v, t);
}

// A mesh box answers as the analytic box in the same place does, through every query, and
// copies of one mesh placed apart (turned and scaled) are each met where they stand.
TEST_CASE("meshes match analytic solids") {
    const Pose pose = placed_at(Vec3(0.1, -0.3, 0.04), 0.4);
    Scene exact = make_tabletop({0.8, 0});
    Scene meshed = make_tabletop({0.8, 0});
    exact.add(box(pose, Vec3(0.03, 0.02, 0.04), grey));
    const std::size_t index = meshed.add_mesh(box_mesh(Vec3(0.3, 0.2, 0.4)), pose, 0.1, grey, "block");
    meshed.build();
    CHECK((meshed.solids()[index].name == "block" && meshed.solids()[index].shape == Shape::Mesh));
    Pose eye = Pose::Identity();
    eye.translation() = Vec3(0.1, -0.2, 1.1);
    eye.linear() = Eigen::AngleAxisd(std::numbers::pi * 0.95, Vec3::UnitX()).toRotationMatrix();
    const Viewpoint a(exact, eye), b(meshed, eye);
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> spread(-0.1, 0.1);
    int on_block = 0, disagreements = 0, shadowed = 0;
    const Vec3 light(-0.2, 0.3, 1.2);
    Pose lamp = Pose::Identity();
    lamp.translation() = light;
    const Viewpoint from_lamp(meshed, lamp);
    for (int k = 0; k < 4000; ++k) {
        const Vec3 direction(spread(random), spread(random), 1.0);
        auto p = a.intersect(direction), q = b.intersect(direction);
        auto plain = meshed.intersect({eye.translation(), (eye.linear() * direction).normalized()});
        if (p.has_value() != q.has_value() || q.has_value() != plain.has_value()) {
            ++disagreements;
            continue;
        }
        if (!p) continue;
        if (p->solid != q->solid || q->solid != plain->solid || !near(p->point, q->point, 1e-6) ||
            !near(q->point, plain->point, 1e-6))
            ++disagreements;
        if (q->solid == index) {
            ++on_block;
            if (!near(p->normal, q->normal, 1e-6)) ++disagreements;
        }
        if (q->normal.dot(light - q->point) <= 0.0) continue;
        const bool exact_shadow = exact.occluded(p->point, p->normal, light);
        shadowed += exact_shadow;
        if (exact_shadow != meshed.occluded(q->point, q->normal, light) ||
            exact_shadow != from_lamp.blocked(from_lamp.frame_from_world() * q->point))
            ++disagreements;
    }
    CHECK(disagreements == 0);
    CHECK(on_block > 100);
    CHECK(shadowed > 20);

    // Two turned copies of one mesh, one twice as large.
    Scene copies;
    auto cube = box_mesh(Vec3(1, 1, 1));
    const std::size_t small = copies.add_mesh(cube, placed_at(Vec3(0, 0, 2), 0.3), 0.1, grey);
    const std::size_t large = copies.add_mesh(cube, placed_at(Vec3(1, 0, 2), 0.7), 0.2, grey);
    copies.build();
    auto hit = copies.intersect(ray_from(Vec3(0, 0, 0), Vec3(0, 0, 2)));
    CHECK((hit && hit->solid == small && near(hit->t, 1.9, 1e-6) && near(hit->normal, Vec3(0, 0, -1), 1e-6)));
    hit = copies.intersect(ray_from(Vec3(1, 0, 0), Vec3(1, 0, 2)));
    CHECK((hit && hit->solid == large && near(hit->t, 1.8, 1e-6)));
    CHECK(copies.meets_alone(large, ray_from(Vec3(1, 0, 0), Vec3(1, 0, 2))));
    CHECK(!copies.meets_alone(small, ray_from(Vec3(1, 0, 0), Vec3(1, 0, 2))));
    CHECK(!copies.intersect(ray_from(Vec3(0.5, 0, 0), Vec3(0.5, 0, 2))));
}

// Rays cast many at once (in packets, rows of any length, some reaching no mesh) get exactly the
// answers each gets alone, and those of the plain query, for a mesh whose vertices lie away from
// its frame's origin.
TEST_CASE("many rays at once answer as one at a time") {
    Scene scene = make_tabletop({0.8, 0});
    auto offset_box = [] {
        std::vector<double> v;
        for (int c = 0; c < 8; ++c)
            for (int k = 0; k < 3; ++k) v.push_back((c >> k & 1 ? 1.0 : -1.0) * 0.06 + (k == 0 ? 0.2 : 0.0));
        const std::vector<std::int64_t> t = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                             2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        return std::make_shared<const TriangleMesh>(v, t);
    }();
    scene.add_mesh(offset_box, placed_at(Vec3(-0.15, 0.0, 0.06), 0.3), 1.0, grey, "part");
    scene.add_mesh(box_mesh(Vec3(0.05, 0.05, 0.05)), placed_at(Vec3(0.0, -0.15, 0.05), 0.0), 1.0, grey, "cube");
    scene.build();
    Pose eye = Pose::Identity();
    eye.translation() = Vec3(0.05, -0.1, 0.9);
    eye.linear() = Eigen::AngleAxisd(std::numbers::pi * 0.97, Vec3::UnitX()).toRotationMatrix();
    const Viewpoint view(scene, eye);
    Pose lamp = eye;
    lamp.translation() = Vec3(-0.15, 0.1, 0.95);
    const Viewpoint from_lamp(scene, lamp);
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> spread(-0.3, 0.3);
    int on_mesh = 0, shadowed = 0, wrong = 0;
    for (std::size_t count : {1u, 7u, 8u, 9u, 64u, 203u}) {
        CAPTURE(count);
        std::vector<Vec3> directions(count), points;
        for (Vec3& d : directions) d = Vec3(spread(random), spread(random), 1.0);
        std::vector<std::optional<Hit>> hits(count);
        view.intersect_many(directions, hits);
        for (std::size_t i = 0; i < count; ++i) {
            const auto one = view.intersect(directions[i]);
            // The viewpoint skips the meshes where they cannot be: the plain query sees the same.
            const auto plain = scene.intersect({eye.translation(), (eye.linear() * directions[i]).normalized()});
            wrong += one.has_value() != hits[i].has_value() || one.has_value() != plain.has_value();
            if (!one || !hits[i] || !plain) continue;
            wrong += one->solid != plain->solid || !near(one->point, plain->point, 1e-6);
            wrong += one->solid != hits[i]->solid || one->t != hits[i]->t || one->point != hits[i]->point ||
                     one->normal != hits[i]->normal;
            on_mesh += scene.solids()[one->solid].shape == Shape::Mesh;
            points.push_back(from_lamp.frame_from_world() * one->point);
        }
        std::unique_ptr<bool[]> blocked(new bool[points.size() + 1]);
        from_lamp.blocked_many(points, {blocked.get(), points.size()});
        for (std::size_t i = 0; i < points.size(); ++i) {
            wrong += blocked[i] != from_lamp.blocked(points[i]);
            shadowed += blocked[i];
        }
    }
    CHECK(wrong == 0);
    CHECK(on_mesh > 10);
    CHECK(shadowed > 5);
}

TEST_CASE("malformed meshes are refused") {
    const std::vector<double> v = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    auto refused = [&](std::vector<double> vertices, std::vector<std::int64_t> triangles) {
        return throws_invalid_argument([&] { TriangleMesh mesh(vertices, triangles); });
    };
    CHECK(refused(v, {}));
    CHECK(refused(v, {0, 1, 4}));
    CHECK(refused(v, {0, 1, -1}));
    CHECK(refused({0, 0, std::nan(""), 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
    // Three triangles on one edge.
    CHECK(refused(v, {0, 1, 2, 0, 1, 3, 1, 0, 2}));
    // A tetrahedron is fine, and so is an open sheet.
    CHECK(!refused(v, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}));
    CHECK(!refused(v, {0, 1, 2}));
    Scene scene;
    CHECK(throws_invalid_argument([&] { scene.add_mesh(box_mesh(Vec3(1, 1, 1)), Pose::Identity(), 0.0, grey); }));
    CHECK(throws_invalid_argument([&] { scene.add_mesh(nullptr, Pose::Identity(), 1.0, grey); }));
}

}  // namespace
