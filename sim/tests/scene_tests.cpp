// Tests of the scene model: ray queries against solids whose answers are known in closed form,
// the viewpoint shortcut against the plain queries, and refusal of malformed solids.

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <utility>
#include <stdexcept>

#include "tests/check.hpp"
#include "scene/scene.hpp"
#include "scene/tabletop.hpp"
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
void closed_form_hits() {
    Scene scene;
    std::size_t ball = scene.add(sphere(Vec3(0, 0, 2), 0.5, grey));
    std::size_t block = scene.add(box(placed_at(Vec3(3, 0, 2), std::numbers::pi / 4), Vec3(0.5, 0.5, 0.25), grey));
    std::size_t post = scene.add(cylinder(placed_at(Vec3(-3, 0, 2)), 0.25, 1.0, grey));

    auto hit = scene.intersect(ray_from(Vec3(0, 0, 0), Vec3(0, 0, 2)));
    CHECK(hit && hit->solid == ball && near(hit->t, 1.5) && near(hit->normal, Vec3(0, 0, -1)));
    // From inside the ball the far wall is met, with its normal turned towards the origin.
    hit = scene.intersect(ray_from(Vec3(0, 0, 2), Vec3(0, 0, 3)));
    CHECK(hit && near(hit->t, 0.5) && near(hit->normal, Vec3(0, 0, -1)));
    // A ray grazing past the ball misses it.
    CHECK(!scene.intersect(ray_from(Vec3(0.51, 0, 0), Vec3(0.51, 0, 4))));

    // The block is turned 45 degrees: looking along x, its edge is nearest, at sqrt(2)/2.
    hit = scene.intersect(ray_from(Vec3(1.5, 0, 2), Vec3(3, 0, 2)));
    CHECK(hit && hit->solid == block && near(hit->t, 1.5 - std::sqrt(0.5), 1e-9));
    hit = scene.intersect(ray_from(Vec3(3, 0, 0), Vec3(3, 0, 2)));
    CHECK(hit && near(hit->t, 1.75) && near(hit->normal, Vec3(0, 0, -1)));

    // The post: its side seen from the side, its cap from below.
    hit = scene.intersect(ray_from(Vec3(-3, -2, 2.5), Vec3(-3, 0, 2.5)));
    CHECK(hit && hit->solid == post && near(hit->t, 1.75) && near(hit->normal, Vec3(0, -1, 0)));
    hit = scene.intersect(ray_from(Vec3(-3.1, 0, 0), Vec3(-3.1, 0, 5)));
    CHECK(hit && near(hit->t, 1.0) && near(hit->normal, Vec3(0, 0, -1)));
    CHECK(!scene.intersect(ray_from(Vec3(-3.26, 0, 0), Vec3(-3.26, 0, 5))));

    // Nothing behind the origin, and the range limits are respected.
    CHECK(!scene.intersect(ray_from(Vec3(0, 0, 0), Vec3(0, 0, -2))));
    CHECK(!scene.intersect(ray_from(Vec3(0, 0, 0), Vec3(0, 0, 2)), 1e-9, 1.4));
}

void planes_discs_and_patches() {
    Scene scene;
    std::size_t floor = scene.add(plane(Pose::Identity(), inf, inf, grey));
    std::size_t tile = scene.add(plane(placed_at(Vec3(0, 0, 1)), 0.5, 0.25, grey));
    std::size_t spot = scene.add(disc(placed_at(Vec3(5, 0, 1)), 0.3, grey));

    // Planes are two-sided: seen from below, the normal faces down.
    auto hit = scene.intersect(ray_from(Vec3(0.4, 0.2, 3), Vec3(0.4, 0.2, 0)));
    CHECK(hit && hit->solid == tile && near(hit->t, 2.0) && near(hit->normal, Vec3(0, 0, 1)));
    CHECK(near(hit->plane_xy.x(), 0.4) && near(hit->plane_xy.y(), 0.2));
    hit = scene.intersect(ray_from(Vec3(0.4, 0.2, 0.5), Vec3(0.4, 0.2, 3)));
    CHECK(hit && hit->solid == tile && near(hit->normal, Vec3(0, 0, -1)));
    // Just outside the tile the floor is met.
    hit = scene.intersect(ray_from(Vec3(0.4, 0.26, 3), Vec3(0.4, 0.26, 0)));
    CHECK(hit && hit->solid == floor && near(hit->t, 3.0));
    hit = scene.intersect(ray_from(Vec3(5.29, 0, 3), Vec3(5.29, 0, 0)));
    CHECK(hit && hit->solid == spot);
    hit = scene.intersect(ray_from(Vec3(5.22, 0.22, 3), Vec3(5.22, 0.22, 0)));
    CHECK(hit && hit->solid == floor);

    // A printed patch lying on a box top wins the tie with it, and its texture shows.
    Scene printed;
    printed.add(box(placed_at(Vec3(0, 0, 0.5)), Vec3(1, 1, 0.5), grey));
    auto checker = std::make_shared<Checkerboard>(0.1, Rgb{0.9, 0.9, 0.9}, Rgb{0.1, 0.1, 0.1});
    std::size_t label = printed.add(patch(plane(placed_at(Vec3(0, 0, 1)), 0.5, 0.5, grey), checker));
    for (auto [x, expected] : {std::pair{0.05, 0.9}, {0.15, 0.1}, {-0.05, 0.1}, {-0.15, 0.9}}) {
        hit = printed.intersect(ray_from(Vec3(x, 0.05, 3), Vec3(x, 0.05, 0)));
        CHECK(hit && hit->solid == label && near(hit->t, 2.0));
        CHECK(hit && near(printed.albedo(hit->solid, hit->plane_xy).r, expected));
    }
    // Light reaching the patch from above is not blocked by the box it lies on.
    CHECK(!printed.occluded(Vec3(0.05, 0.05, 1), Vec3(0, 0, 1), Vec3(0, 0, 3)));
}

void occlusion() {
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
void viewpoints_agree_with_plain_queries() {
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

void malformed_solids_are_refused() {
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

void textures() {
    Checkerboard checker(0.1, Rgb{1, 1, 1}, Rgb{0, 0, 0});
    CHECK(checker.albedo(0.05, 0.05).r == 1.0);
    CHECK(checker.albedo(0.15, 0.05).r == 0.0);
    CHECK(checker.albedo(-0.05, 0.05).r == 0.0);
    CHECK(checker.albedo(-0.05, -0.05).r == 1.0);
    // Far away and non-finite coordinates still give one of the two colours.
    for (double x : {1e300, -1e300, inf, std::nan("")}) {
        double r = checker.albedo(x, 0.0).r;
        CHECK(r == 0.0 || r == 1.0);
    }
    Scene scene;
    std::size_t wild = scene.add(patch(disc(Pose::Identity(), 1.0, grey), std::make_shared<Wild>()));
    Rgb a = scene.albedo(wild, Vec2(5.0, 0.0));
    CHECK(a.r == 1.0 && a.g == 0.0 && a.b == 0.0);
}

void tabletops() {
    Scene a = make_tabletop({0.8, 0});
    Scene b = make_tabletop({0.8, 1});
    CHECK(a.solids().size() == b.solids().size() && a.solids().size() >= 6);
    bool moved = false;
    for (std::size_t i = 1; i < a.solids().size(); ++i) {
        const Solid& s = a.solids()[i];
        Vec3 at = s.world_from_local.translation();
        // Every solid stands on the table inside the middle of the field.
        CHECK(at.z() > 0.0 && std::hypot(at.x(), at.y()) < 0.4);
        moved |= !near(at, b.solids()[i].world_from_local.translation(), 1e-6);
    }
    CHECK(moved);
    // Seen from straight above, the tallest solid is met first near the centre.
    auto hit = a.intersect(ray_from(Vec3(0.04, 0.10, 2.0), Vec3(0.04, 0.10, 0.0)));
    CHECK(hit && near(hit->point.z(), 0.18, 1e-9));
}

}  // namespace

int main() {
    closed_form_hits();
    planes_discs_and_patches();
    occlusion();
    viewpoints_agree_with_plain_queries();
    malformed_solids_are_refused();
    textures();
    tabletops();
    return zoxsim_tests::tests_finished("sim scene");
}
